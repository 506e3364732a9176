#pragma once

// Reading and writing the vault file as a whole. The editor always uses "Vorlix.bin" in the current
// directory; the command-line companion may name another file.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "vault/file_system.h"
#include "vault/vault_fingerprint.h"

namespace vorlix {

inline constexpr std::string_view kVaultFileName = "Vorlix.bin";

// How the temporary files of a save of vault begin: hidden, beside it, and marked as a save's
// own, so that cleaning up after a killed save never takes a file of the user's (a hidden
// ".Vorlix.bin.backup", say).
std::string TemporaryNamePrefix(const std::filesystem::path& vault);

// The vault text as a loaded file gives it: every CR not followed by LF and every LF not after a CR
// becomes CR LF, and the text ends before its first NUL byte.
std::string NormaliseLoadedText(std::string_view raw);

// Reads the whole file and normalises it. On success vaultText holds the text; on any failure (no
// file, a folder or another file that is not a regular one, no permission, too large to hold) it
// is left as it was. Never throws.
FileResult ReadVaultFile(const std::filesystem::path& path, std::string& vaultText);
// The same, and on success fingerprint receives what the file held, every byte of it, for a later
// save to compare with the disk.
FileResult ReadVaultFile(const std::filesystem::path& path, std::string& vaultText,
                         VaultFingerprint& fingerprint);

// A vault file read a piece at a time, for a caller that decodes it as it comes, so the vault text
// never needs to exist whole: Open, then ReadPieces. The file is closed with the reader.
class VaultFileReader {
public:
    VaultFileReader() = default;
    VaultFileReader(const VaultFileReader&) = delete;
    VaultFileReader& operator=(const VaultFileReader&) = delete;
    ~VaultFileReader();

    // Opens the file; fails as ReadVaultFile does (no file, a folder or another file that is not a
    // regular one, no permission, too large to hold). A FIFO or a device is refused before it is
    // opened, and never opened in a way that waits. Never throws.
    FileResult Open(const std::filesystem::path& path);
    // The size of the file when it was opened, to make room for what is made of it; 0 when it is
    // not a regular file.
    std::size_t Size() const noexcept { return size_; }
    // Hands the file's bytes to consume in order, a piece at a time, up to its first NUL byte,
    // where ReadVaultFile ends the text too. Line breaks are handed on as they are: a vault text
    // never holds one, and the Base64 decoder rejects them as it rejects their normalised form.
    // Reads to the end rather than to Size(): the size of a file being written can change. A read
    // failure is the result; an exception of consume passes through. With Fingerprinting::Take
    // the bytes after a NUL are still read, not handed on, for the fingerprint; a reader that
    // will not replace the vault skips the fingerprint and stops at the NUL. textEnded, if given,
    // is called when the text ends at a NUL, before the rest is read: an exception from it (the
    // text is damaged, so nothing will be replaced) passes through and ends the reading there.
    enum class Fingerprinting { Take, Skip };
    FileResult ReadPieces(const std::function<void(std::string_view piece)>& consume,
                          Fingerprinting fingerprinting = Fingerprinting::Take,
                          const std::function<void()>& textEnded = {});
    // What the file held, every byte of it, once ReadPieces has read it to the end taking the
    // fingerprint.
    VaultFingerprint Fingerprint() const noexcept { return fingerprint_; }
    // Goes back to the start of the file for another ReadPieces: the same file through the same
    // descriptor, even when another program has put a new vault in its place meanwhile.
    FileResult Rewind();

private:
    std::filesystem::path path_;
    int handle_ = -1;
    std::size_t size_ = 0;
    VaultFingerprint fingerprint_;
};

// Writes vaultText as the whole file, nothing added, replacing whatever vault stands there. Atomic:
// a temporary file in the same folder (unnamed until it is complete, where the file system allows)
// is written, flushed to disk and renamed over the vault, so a failure, or a program killed
// part-way, leaves the previous vault intact and no temporary file behind. A newly created vault is
// readable and writable by its owner only; an existing vault keeps its permissions, owner and group
// (when they cannot be kept, the save fails). When path is a symbolic link, the file it leads to is
// replaced and the link stays; other hard links of the vault keep the previous version. A vault
// that is not a regular file (a folder, a FIFO, a device) is refused. Never throws.
FileResult WriteVaultFile(const std::filesystem::path& path, std::string_view vaultText);

// The same through the given file system: the seam for making single steps fail.
FileResult WriteVaultFile(const std::filesystem::path& path, std::string_view vaultText,
                          FileSystem& fileSystem);

// Appends a piece of the vault text to the file being written.
using VaultTextAppender = std::function<FileResult(std::string_view piece)>;
// Makes the vault text and hands it to append piece by piece; fails with its own reason to give
// the write up (append's failures included).
using VaultTextProducer = std::function<FileResult(const VaultTextAppender& append)>;

// Writes the vault text that produce makes, as it makes it, so the text never needs to exist
// whole. Atomic as WriteVaultFile: when produce fails or throws, or a step of the write fails, the
// previous vault stays intact, no temporary file is left, and the result says why. Never throws.
FileResult WriteVaultFileInPieces(const std::filesystem::path& path,
                                  const VaultTextProducer& produce);
FileResult WriteVaultFileInPieces(const std::filesystem::path& path,
                                  const VaultTextProducer& produce, FileSystem& fileSystem);

// What a save does when the vault on disk no longer holds what was last read or written.
enum class OnChangedVault {
    Refuse,     // write nothing; the result says changedOnDisk
    Overwrite,  // replace it all the same (the user said so)
};

// The saves above, guarded against other writers. lastKnown says what the vault held when it was
// last read or written here (a default VaultFingerprint: there was no vault). Just before the new
// file replaces the vault, the file on disk is compared with it, byte for byte through the
// fingerprint; when another program has changed, removed or created the vault meanwhile, Refuse
// leaves it alone. A vault that did not exist is created without ever replacing a file that
// appeared meanwhile. On success lastKnown becomes what was written.
FileResult WriteVaultFile(const std::filesystem::path& path, std::string_view vaultText,
                          VaultFingerprint& lastKnown,
                          OnChangedVault onChanged = OnChangedVault::Refuse);
FileResult WriteVaultFileInPieces(const std::filesystem::path& path,
                                  const VaultTextProducer& produce, VaultFingerprint& lastKnown,
                                  OnChangedVault onChanged = OnChangedVault::Refuse);
FileResult WriteVaultFileInPieces(const std::filesystem::path& path,
                                  const VaultTextProducer& produce, VaultFingerprint& lastKnown,
                                  OnChangedVault onChanged, FileSystem& fileSystem);

}  // namespace vorlix
