#include "storage/windows_file_system.h"

#include "storage/windows_paths.h"

#include <windows.h>
// windows.h first: these need its types.
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace vorlix {

namespace {

namespace fs = std::filesystem;

// How often a fresh name is tried before giving up.
constexpr int kNameAttempts = 100;
// How often a held lock is tried again while waiting for it.
constexpr std::chrono::milliseconds kLockRetry{10};

// The named temporary file of the save in progress, for RemovePendingTemporaryFile: a fixed buffer
// and a flag, which a console control handler may read. Only one save runs at a time.
wchar_t gPendingName[32768];
volatile std::sig_atomic_t gPending = 0;

void NotePending(const std::wstring& name) {
    gPending = 0;
    if (name.size() < std::size(gPendingName)) {
        std::copy(name.c_str(), name.c_str() + name.size() + 1, gPendingName);
        gPending = 1;
    }
}

void ForgetPending() { gPending = 0; }

FileResult Failure(std::string_view what, const fs::path& path, DWORD error) {
    std::string reason(what);
    reason += " \"";
    const std::u8string name = path.u8string();
    reason.append(reinterpret_cast<const char*>(name.data()), name.size());
    reason += "\": ";
    reason += std::system_category().message(static_cast<int>(error));
    return {false, std::move(reason)};
}

FileResult Success() { return {true, {}}; }

FileResult TargetExists(const fs::path& target) {
    FileResult result = Failure("cannot create", target, ERROR_FILE_EXISTS);
    result.changedOnDisk = true;
    return result;
}

HANDLE Handle(NativeHandle handle) { return reinterpret_cast<HANDLE>(handle); }

NativeHandle Native(HANDLE handle) { return reinterpret_cast<NativeHandle>(handle); }

void CloseQuietly(TemporaryFile& file) {
    if (file.handle != kNoHandle) {
        ::CloseHandle(Handle(file.handle));
        file.handle = kNoHandle;
    }
}

struct LocalFree_ {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// A security descriptor that lets the current user and SYSTEM do everything and nobody else
// anything, inheriting nothing from the folder; empty with the error when it cannot be made.
std::unique_ptr<void, LocalFree_> OwnerOnlyDescriptor(DWORD& error) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        error = ::GetLastError();
        return nullptr;
    }
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<std::uint8_t[]> user(new std::uint8_t[size]);
    const bool got = ::GetTokenInformation(token, TokenUser, user.get(), size, &size);
    error = ::GetLastError();
    ::CloseHandle(token);
    if (!got) {
        return nullptr;
    }
    wchar_t* sidText = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sidText)) {
        error = ::GetLastError();
        return nullptr;
    }
    // D:P is a protected access list (nothing inherited); FA is all access to a file.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sidText) + L")(A;;FA;;;SY)";
    ::LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        error = ::GetLastError();
        return nullptr;
    }
    return std::unique_ptr<void, LocalFree_>(descriptor);
}

}  // namespace

std::wstring WidePath(const std::filesystem::path& path) {
    if (path.native().starts_with(L"\\\\?\\")) {
        return path.native();  // already in that form, which absolute() would not keep
    }
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    if (absolute.empty()) {
        absolute = path;
    }
    // The long form is taken literally: "." and ".." must be gone from it.
    absolute = absolute.lexically_normal();
    std::wstring text = absolute.make_preferred().native();
    if (!absolute.is_absolute()) {
        return text;
    }
    if (text.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + text.substr(2);
    }
    return L"\\\\?\\" + text;
}

void RemovePendingTemporaryFile() noexcept {
    if (gPending) {
        ::DeleteFileW(gPendingName);
    }
}

FileResult WindowsFileSystem::CreateTemporary(const fs::path& folder, std::string_view namePrefix,
                                              const FileAttributes& attributes,
                                              TemporaryFile& file) {
    file = TemporaryFile{folder, {}, kNoHandle, false};
    // A vault that replaces another takes that one's security descriptor through ReplaceFileW; a
    // new one is the owner's alone from its first moment.
    std::unique_ptr<void, LocalFree_> descriptor;
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    if (attributes.original.empty()) {
        DWORD error = 0;
        descriptor = OwnerOnlyDescriptor(error);
        if (!descriptor) {
            return Failure("cannot make an owner-only temporary file in", folder, error);
        }
        security.lpSecurityDescriptor = descriptor.get();
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path name = FreshTemporaryName(folder, namePrefix);
        const std::wstring wide = WidePath(name);
        // Shared only for deletion while it is open: RemovePendingTemporaryFile may delete it
        // from the console control handler while the save still holds it, but RemoveAbandoned's
        // own open, which shares nothing, fails on it: the mark of a save in progress.
        const HANDLE handle =
            ::CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, &security,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            return Failure("cannot create a temporary file in", folder, error);
        }
        file.path = name;
        file.handle = Native(handle);
        NotePending(wide);
        return Success();
    }
    return Failure("cannot create a temporary file in", folder, ERROR_FILE_EXISTS);
}

FileResult WindowsFileSystem::Write(TemporaryFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(Handle(file.handle), bytes.data(), piece, &written, nullptr)) {
            return Failure("cannot write a temporary file in", file.folder, ::GetLastError());
        }
        bytes.remove_prefix(written);
    }
    return Success();
}

FileResult WindowsFileSystem::Flush(TemporaryFile& file) {
    if (!::FlushFileBuffers(Handle(file.handle))) {
        return Failure("cannot flush a temporary file in", file.folder, ::GetLastError());
    }
    return Success();
}

FileResult WindowsFileSystem::Name(TemporaryFile&, std::string_view) {
    return Success();  // named from the start
}

FileResult WindowsFileSystem::Rename(TemporaryFile& file, const fs::path& target,
                                     bool replaceExisting) {
    const std::wstring source = WidePath(file.path);
    const std::wstring destination = WidePath(target);
    // The handle is closed first: the replace opens the file itself for reading, which the handle
    // does not share. The writers' lock still keeps other saves of this program away meanwhile.
    CloseQuietly(file);
    if (replaceExisting) {
        if (!::ReplaceFileW(destination.c_str(), source.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            const DWORD error = ::GetLastError();
            // The vault went away meanwhile: the file takes its place as a new one would.
            if (error != ERROR_FILE_NOT_FOUND ||
                !::MoveFileExW(source.c_str(), destination.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                return Failure("cannot replace", target,
                               error == ERROR_FILE_NOT_FOUND ? ::GetLastError() : error);
            }
        }
    } else if (!::MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return TargetExists(target);
        }
        return Failure("cannot create", target, error);
    }
    file.path.clear();
    ForgetPending();
    return Success();
}

FileResult WindowsFileSystem::Exchange(TemporaryFile&, const fs::path& target) {
    FileResult result = Failure("cannot exchange a file with", target, ERROR_NOT_SUPPORTED);
    result.unsupported = true;
    return result;
}

FileResult WindowsFileSystem::FinishExchange(TemporaryFile&, const fs::path& target) {
    return Failure("cannot exchange a file with", target, ERROR_NOT_SUPPORTED);
}

FileResult WindowsFileSystem::RemoveTemporary(TemporaryFile& file) {
    CloseQuietly(file);
    FileResult result = Success();
    if (!file.path.empty()) {
        if (!::DeleteFileW(WidePath(file.path).c_str()) &&
            ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            result = Failure("cannot remove the temporary file", file.path, ::GetLastError());
        }
        file.path.clear();
    }
    ForgetPending();
    return result;
}

bool WindowsFileSystem::LockFolder(const fs::path& folder, FolderLock& lock) {
    lock.handle = kNoHandle;
    const std::wstring name = WidePath(folder / fs::path(std::wstring(kWritersLockName)));
    const auto deadline = std::chrono::steady_clock::now() + kFolderLockWait;
    for (;;) {
        // Every writer opens it shared and delete-on-close: the last one to close it removes it,
        // and a writer that dies closes it with its other handles.
        const HANDLE handle = ::CreateFileW(
            name.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            OVERLAPPED whole{};
            if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                             MAXDWORD, MAXDWORD, &whole)) {
                lock.handle = Native(handle);
                return true;
            }
            const DWORD error = ::GetLastError();
            ::CloseHandle(handle);
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                return false;
            }
        } else if (const DWORD error = ::GetLastError();
                   error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            // Access denied also while the last holder's close is removing the file.
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

void WindowsFileSystem::UnlockFolder(FolderLock& lock) {
    if (lock.handle != kNoHandle) {
        OVERLAPPED whole{};
        ::UnlockFileEx(Handle(lock.handle), 0, MAXDWORD, MAXDWORD, &whole);
        ::CloseHandle(Handle(lock.handle));
        lock.handle = kNoHandle;
    }
}

void WindowsFileSystem::RemoveAbandoned(const fs::path& folder, std::string_view namePrefix) {
    std::u8string prefix(namePrefix.begin(), namePrefix.end());
    const std::wstring pattern = WidePath(folder / fs::path(prefix + u8"*"));
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        // Windows' wildcards are loose ("Vorlix.bin.*" matches "Vorlix.bin" itself, and short
        // names match too): only a name that really begins with the prefix and goes on after it.
        const fs::path foundName(found.cFileName);
        const std::wstring wideName = foundName.native();
        const std::wstring widePrefix = fs::path(prefix).native();
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            wideName.size() <= widePrefix.size() || !wideName.starts_with(widePrefix)) {
            continue;
        }
        // This open shares nothing, so it fails on the file of a running save, which is open for
        // writing; an abandoned file opens and goes when the handle closes.
        const std::wstring name = WidePath(folder / foundName);
        const HANDLE handle = ::CreateFileW(name.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace vorlix
