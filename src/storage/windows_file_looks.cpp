#include <windows.h>

#include <ctime>

#include "storage/file_looks.h"
#include "storage/windows_file_system.h"
#include "storage/windows_paths.h"

namespace vorlix::looks {

namespace {

namespace fs = std::filesystem;

std::error_code LastError() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

HANDLE Handle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Windows counts hundreds of nanoseconds from 1601; the looks count nanoseconds from 1970.
std::int64_t Nanoseconds(const LARGE_INTEGER& time) {
    constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;
    return (time.QuadPart - kFrom1601To1970) * 100;
}

std::error_code Fill(HANDLE handle, FileLook& look) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return LastError();
    }
    const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    look.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileLook::Kind::Folder
                : (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || !disk
                    ? FileLook::Kind::Other
                    : FileLook::Kind::Regular;
    look.device = info.dwVolumeSerialNumber;
    look.fileLow = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    look.fileHigh = 0;
    look.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    look.modified = Nanoseconds(basic.LastWriteTime);
    look.changed = Nanoseconds(basic.ChangeTime);
    return {};
}

}  // namespace

std::error_code LookAt(const fs::path& path, bool followLink, FileLook& look) {
    look = FileLook{};
    // Only the attributes are asked for, which no sharing mode of another handle keeps out.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return {};
        }
        return {static_cast<int>(error), std::system_category()};
    }
    const std::error_code error = Fill(handle, look);
    ::CloseHandle(handle);
    return error;
}

std::error_code LookAtOpen(NativeHandle handle, FileLook& look) {
    return Fill(Handle(handle), look);
}

FileResult MayFollow(const fs::path&) {
    return {true, {}};  // Windows has no folders shared the way a sticky one is
}

ReadHandle::~ReadHandle() {
    if (handle_ != kNoHandle) {
        ::CloseHandle(Handle(handle_));
    }
}

std::error_code ReadHandle::Open(const fs::path& path) {
    // Shared for everything, as a POSIX reader is: a writer may still replace or remove the vault
    // while it is read.
    const HANDLE handle = ::CreateFileW(
        WidePath(path).c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    handle_ = reinterpret_cast<NativeHandle>(handle);
    position_ = 0;
    return {};
}

std::error_code ReadHandle::Look(FileLook& look) const {
    return LookAtOpen(handle_, look);
}

// Every read names its offset: a read at an offset moves Windows' own position of the handle, so
// the reading position is kept here.
std::error_code ReadHandle::ReadAt(std::uint64_t offset, char* data, std::size_t size,
                                   std::size_t& got) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!::ReadFile(Handle(handle_), data, want, &count, &at)) {
        const DWORD error = ::GetLastError();
        got = 0;
        if (error == ERROR_HANDLE_EOF) {
            return {};
        }
        return {static_cast<int>(error), std::system_category()};
    }
    got = count;
    return {};
}

std::error_code ReadHandle::ReadNext(char* data, std::size_t size, std::size_t& got) const {
    const std::error_code error = ReadAt(position_, data, size, got);
    position_ += got;
    return error;
}

std::error_code ReadHandle::Position(std::uint64_t& at) const {
    at = position_;
    return {};
}

std::error_code ReadHandle::SetPosition(std::uint64_t at) const {
    position_ = at;
    return {};
}

std::error_code ReadHandle::NextData(std::uint64_t from, bool& found, std::uint64_t& dataStart,
                                     std::uint64_t& dataEnd) const {
    // The holes of a sparse file are not looked for: the rest of the file is data.
    FileLook look;
    if (const std::error_code error = Look(look)) {
        return error;
    }
    found = from < look.size;
    dataStart = from;
    dataEnd = look.size;
    return {};
}

bool ReadHandle::FirstHole(std::uint64_t&) const {
    return false;
}

// Windows has no read lease: the last look before a save always reads the vault again.
bool ReadHandle::Guard() {
    return false;
}

bool ReadHandle::GuardHolds() const {
    return false;
}

std::error_code RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (!::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    return {};
}

bool LocalTime(std::time_t when, std::tm& local) {
    return ::localtime_s(&local, &when) == 0;
}

std::unique_ptr<FileSystem> OperatingSystemFiles() {
    return std::make_unique<WindowsFileSystem>();
}

}  // namespace vorlix::looks
