#include "vault/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace vorlix {

namespace {

FileResult Failure(std::string_view what, const std::filesystem::path& path, int error) {
    std::string reason(what);
    reason += " \"";
    reason += path.string();
    reason += "\": ";
    reason += std::generic_category().message(error);
    return {false, std::move(reason)};
}

void CloseQuietly(TemporaryFile& file) {
    if (file.handle >= 0) {
        ::close(file.handle);
        file.handle = -1;
    }
}

}  // namespace

FileResult PosixFileSystem::CreateTemporary(const std::filesystem::path& folder,
                                            std::string_view namePrefix,
                                            std::filesystem::perms permissions,
                                            TemporaryFile& file) {
    const std::string pattern = (folder / (std::string(namePrefix) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp creates the file exclusively (O_CREAT | O_EXCL) under a fresh name, owner-only.
    const int handle = ::mkstemp(name.data());
    if (handle < 0) {
        return Failure("cannot create a temporary file in", folder, errno);
    }
    file.path = name.data();
    file.handle = handle;
    // fchmod is not subject to the umask, so the permissions come out exactly as asked.
    if (::fchmod(handle, static_cast<mode_t>(permissions)) != 0) {
        const int error = errno;
        RemoveTemporary(file);
        return Failure("cannot set the permissions of", file.path, error);
    }
    return {true, {}};
}

FileResult PosixFileSystem::Write(TemporaryFile& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.handle, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failure("cannot write", file.path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {true, {}};
}

FileResult PosixFileSystem::Flush(TemporaryFile& file) {
    if (::fsync(file.handle) != 0) {
        return Failure("cannot flush", file.path, errno);
    }
    // Some file systems report a failed write only at close; the handle is gone either way.
    const int closed = ::close(file.handle);
    file.handle = -1;
    if (closed != 0) {
        return Failure("cannot close", file.path, errno);
    }
    return {true, {}};
}

FileResult PosixFileSystem::Rename(const TemporaryFile& file, const std::filesystem::path& target) {
    if (std::rename(file.path.c_str(), target.c_str()) != 0) {
        return Failure("cannot replace", target, errno);
    }
    // Synchronising the folder puts the new name on the disk. The vault is already in place, so a
    // folder that cannot be opened or synchronised does not undo the save.
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
    return {true, {}};
}

FileResult PosixFileSystem::RemoveTemporary(TemporaryFile& file) {
    CloseQuietly(file);
    if (::unlink(file.path.c_str()) != 0 && errno != ENOENT) {
        return Failure("cannot remove the temporary file", file.path, errno);
    }
    return {true, {}};
}

}  // namespace vorlix
