#include "cli/passphrase_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <string>
#include <system_error>

#include "cli/descriptor_io.h"

namespace vorlix::cli {

namespace {

// Whether fd is the file, pipe or terminal that standard input reads.
bool IsStandardInput(int fd) {
#if defined(_WIN32)
    // Windows numbers no inodes: the volume and file index tell a file; a pipe or console has none
    // and is never a file named on the command line.
    BY_HANDLE_FILE_INFORMATION opened{};
    BY_HANDLE_FILE_INFORMATION input{};
    return ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &opened) &&
           ::GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(STDIN_FILENO)),
                                        &input) &&
           opened.dwVolumeSerialNumber == input.dwVolumeSerialNumber &&
           opened.nFileIndexHigh == input.nFileIndexHigh &&
           opened.nFileIndexLow == input.nFileIndexLow;
#else
    struct stat opened {};
    struct stat input {};
    return ::fstat(fd, &opened) == 0 && ::fstat(STDIN_FILENO, &input) == 0 &&
           opened.st_dev == input.st_dev && opened.st_ino == input.st_ino;
#endif
}

// Closes the descriptor the passphrase file was opened on, unless it is standard input.
class OpenedFile {
public:
    explicit OpenedFile(int fd) : fd_(fd) {}
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() { Close(); }

    int Get() const { return fd_; }
    // Reads from standard input instead: opening /dev/stdin anew would start a regular file
    // over from its beginning.
    void UseStandardInput() {
        Close();
        fd_ = STDIN_FILENO;
    }

private:
    void Close() {
        if (fd_ > STDERR_FILENO) {
            ::close(fd_);
        }
        fd_ = -1;
    }

    int fd_;
};

}  // namespace

StepResult ReadPassphraseFile(const std::filesystem::path& file, PassphraseUse use,
                              const StandardStreams& streams, SecretText& passphrase) {
    const std::string name = "passphrase file \"" + file.string() + "\"";
    const auto failure = [&](const std::error_code& error) {
        return Failure{ExitStatus::FileError, "cannot read " + name + ": " + error.message()};
    };

    // A pipe or process substitution works too, so only the first line is waited for.
#if defined(_WIN32)
    OpenedFile opened(::_wopen(file.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
#else
    OpenedFile opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
#endif
    if (opened.Get() < 0) {
        return failure({errno, std::generic_category()});
    }
    if (IsStandardInput(opened.Get())) {
        if (streams.inputClosed) {
            return Failure{ExitStatus::FileError,
                           "cannot read " + name + ": the standard input is closed"};
        }
        opened.UseStandardInput();
    }
    SecretText line;
    LineEnd end = LineEnd::EndOfData;
    if (const std::error_code error = ReadLine(opened.Get(), kMaxPassphraseLine, line, end)) {
        return failure(error);
    }
    switch (end) {
        case LineEnd::TooLong:
            return Failure{
                ExitStatus::UsageError,
                name + ": no line feed within the first 1 MiB; a passphrase is one line"};
        case LineEnd::EndOfData:
            if (line.empty() && use == PassphraseUse::New) {
                return Failure{ExitStatus::UsageError,
                               name +
                                   ": no passphrase line; an empty line means the empty "
                                   "passphrase"};
            }
            break;
        case LineEnd::LineFeed:
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
                SecureWipe(line.data() + line.size(), 1);
            }
            break;
    }
    passphrase = std::move(line);
    return std::nullopt;
}

}  // namespace vorlix::cli
