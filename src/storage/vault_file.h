#pragma once

// Reading and writing the vault file as a whole. The editor always uses "Vorlix.bin" in the current
// directory; the command-line companion may name another file.
//
// A vault file holds one of two formats, told from its first bytes (DetectVaultFormat in
// vault_format.h). A classic vault is a text: reading it normalises its line breaks and ends it at
// its first NUL byte, as below. A strong vault is an age file, which is binary at heart (armored
// or not, every byte of it is authenticated): reading it hands every byte on unchanged, NUL bytes
// and line breaks included, so the opener sees exactly what is on disk.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "format/vault_format.h"
#include "storage/file_looks.h"
#include "storage/file_system.h"
#include "storage/vault_fingerprint.h"

namespace vorlix {

inline constexpr std::string_view kVaultFileName = "Vorlix.bin";

// How the temporary files of a save of vault begin: hidden, beside it, and marked as a save's
// own, so that cleaning up after a killed save never takes a file of the user's (a hidden
// ".Vorlix.bin.backup", say).
std::string TemporaryNamePrefix(const std::filesystem::path& vault);

// The vault text as a loaded file gives it: every CR not followed by LF and every LF not after a CR
// becomes CR LF, and the text ends before its first NUL byte.
std::string NormaliseLoadedText(std::string_view raw);

// Reads the whole file and, when it holds a classic vault, normalises it; an age file's bytes are
// kept as they are. On success vaultText holds the text; on any failure (no
// file, a folder or another file that is not a regular one, no permission, too large to hold, a
// symbolic link that WriteVaultFile would not follow either) it is left as it was. Never throws.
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
    // regular one, no permission, too large to hold, a link not to be followed). A FIFO or a
    // device is refused before it is opened, and never opened in a way that waits. Never throws.
    FileResult Open(const std::filesystem::path& path);
    // The size of the file when it was opened, to make room for what is made of it, or less when
    // a hole comes first (a hole reads as zeros, and a classic text ends at the first; an age
    // file's zeros are read all the same, so the room is then only a first guess); 0 when it is
    // not a regular file. Looked for when asked, since on some file systems (tmpfs) the look walks
    // the whole file, and a reader that holds nothing whole never asks. Fails only when the
    // reading position, which the look moves, cannot be had or put back.
    FileResult Size(std::size_t& size) const;
    // The format told from the file's first bytes when it was opened, for a caller that chooses
    // its passes by it (ReadPieces tells it again from what it reads).
    VaultFormat Format() const noexcept { return format_; }
    // Hands the file's bytes to consume in order, a piece at a time. The format is told from the
    // first kVaultFormatProbeLength bytes (held back until that many have come or the file
    // ends): an age file is handed on whole, every byte as it is; a classic one up to its first
    // NUL byte, where ReadVaultFile ends the text too. Line breaks are handed on as they are: a
    // classic vault text never holds one, and the Base64 decoder rejects them as it rejects their
    // normalised form.
    // Reads to the end rather than to Size(): the size of a file being written can change. A read
    // failure is the result; an exception of consume passes through. With Fingerprinting::Take
    // the bytes after a NUL are still digested, not handed on, for the fingerprint (the holes of
    // a sparse file without being read); a reader that will not replace the vault skips the
    // fingerprint and stops at the NUL. textEnded, if given, is called when a classic text ends
    // at a NUL, before the rest is read: an exception from it (the
    // text is damaged, so nothing will be replaced) passes through and ends the reading there.
    enum class Fingerprinting { Take, Skip };
    FileResult ReadPieces(const std::function<void(std::string_view piece)>& consume,
                          Fingerprinting fingerprinting = Fingerprinting::Take,
                          const std::function<void()>& textEnded = {});
    // The size of the file when it was opened.
    std::uint64_t OpenedSize() const noexcept { return size_; }
    // Hands the classic vault text that lies from offset from up to offset to (or to the end of
    // the file, if sooner) to consume, a piece at a time, up to the first NUL byte, where the text
    // ends: textEnded then says so. Reads at the offsets given, so that several threads may each
    // read a range at once and the position ReadPieces reads from stays where it is. A read
    // failure is the result; an exception of consume passes through. No fingerprint is taken.
    FileResult ReadTextRange(std::uint64_t from, std::uint64_t to,
                             const std::function<void(std::string_view piece)>& consume,
                             bool& textEnded) const;
    // What the file held, every byte of it, once ReadPieces has read it to the end taking the
    // fingerprint.
    VaultFingerprint Fingerprint() const noexcept { return fingerprint_; }
    // Goes back to the start of the file for another ReadPieces: the same file through the same
    // descriptor, even when another program has put a new vault in its place meanwhile.
    FileResult Rewind();

    // Asks the system to say when any program opens the open file for writing or cuts it, from now
    // until the reader is closed (a read lease, which Linux grants only while nobody has the file
    // open for writing, to its owner or a privileged user). Taken before the fingerprint is read,
    // it lets the last look before a save tell exactly that the file is still what was read
    // without reading it again (UnwrittenSince). Only one reader of the process holds it, and
    // only on a local file system, where no writer can bypass it; elsewhere, or when the system
    // refuses, the reader goes on without it. A writer that comes is let go on at once, and the
    // guard is then lost.
    void GuardAgainstWriters();
    // Whether the file that there describes (another look at the vault's place) is the very file
    // this reader read taking its fingerprint, its guard still unbroken: no program has had it
    // open for writing since before the first byte was read, so every byte is as read. Never on
    // Windows, which has no such guard.
    bool UnwrittenSince(const looks::FileLook& there) const;

private:
    std::filesystem::path path_;
    looks::ReadHandle handle_;
    std::size_t size_ = 0;
    VaultFormat format_ = VaultFormat::Classic;
    VaultFingerprint fingerprint_;
};

// Appends a piece of the vault text to the file being written.
using VaultTextAppender = std::function<FileResult(std::string_view piece)>;
// Makes the vault text and hands it to append piece by piece; fails with its own reason to give
// the write up (append's failures included).
using VaultTextProducer = std::function<FileResult(const VaultTextAppender& append)>;

// A producer that hands over text, whole. The text must outlive the write.
VaultTextProducer WholeVaultText(std::string_view text);

// What a save does when the vault on disk no longer holds what was last read or written.
enum class OnChangedVault {
    Refuse,     // write nothing; the result says changedOnDisk
    Overwrite,  // replace it all the same (the user said so)
};

// Which permissions and owner the new file gets.
enum class NewFileAttributes {
    // Those of the file it replaces (owner-only for a new one); the save fails when they cannot
    // be kept.
    KeepExisting,
    // Readable and writable by the writing user only, whatever stood there before: for a file of
    // the program's own, such as the recovery copy.
    OwnerOnly,
};

struct WriteOptions {
    // What the vault held when it was last read or written here (a default VaultFingerprint:
    // there was no vault). With it, the file on disk is compared with it, byte for byte through
    // the fingerprint, before the new file replaces it; and on success it becomes what was
    // written. Without it, whatever stands at the path is replaced unlooked.
    VaultFingerprint* lastKnown = nullptr;
    // What to do when the comparison finds that another program has changed, removed or created
    // the vault meanwhile.
    OnChangedVault onChanged = OnChangedVault::Refuse;
    NewFileAttributes attributes = NewFileAttributes::KeepExisting;
    // The steps of the write, for a test to make one fail or pause; the operating system's files
    // when none is given.
    FileSystem* fileSystem = nullptr;
    // The reader, still open, through which lastKnown was read, if any: when its guard vouches
    // that the vault in place is the file it read and that nothing has written to it since
    // (VaultFileReader::UnwrittenSince), the comparison with lastKnown needs no second reading.
    const VaultFileReader* readFrom = nullptr;
};

// Writes the vault text that produce makes, as it makes it, as the whole file at path, so the text
// never needs to exist whole. Atomic: a temporary file in the same folder (unnamed until it is
// complete, where the file system allows) is written, flushed to disk and put in the vault's
// place in one step, so a failure, a producer that fails or throws, or a program killed part-way,
// leaves the previous vault intact and no temporary file behind; the result says why. A newly
// created vault is readable and writable by its owner only; an existing vault keeps its
// permissions, owner and group (when they cannot be kept, the save fails). When path is a symbolic
// link, the file it leads to is replaced and the link stays; other hard links of the vault keep
// the previous version. A link is followed only where the kernel's own rule for links
// (protected_symlinks) would follow it: in a sticky folder that everyone may write to, only a link
// of the writing user's own or of the folder's owner; reading follows the same rule. A vault
// that is not a regular file (a folder, a FIFO, a device) is refused.
//
// With options.lastKnown and OnChangedVault::Refuse, a save never replaces a version of the vault
// it did not read. Writers of this program take the folder's lock (FileSystem::LockFolder) from
// the comparison through the replacement, so they replace the vault one at a time. A writer that
// ignores the lock is caught too: the new file and the vault are exchanged in one step, and when
// what came out is not the version that was compared, they are exchanged back at once, so the
// other writer's version stands, and the result says changedOnDisk. Where the file system cannot
// exchange, the vault is looked at once more right before an ordinary rename. A vault that did not
// exist is created without ever replacing a file that appeared meanwhile. Never throws.
FileResult WriteVaultFile(const std::filesystem::path& path, const VaultTextProducer& produce,
                          const WriteOptions& options = {});

}  // namespace vorlix
