#pragma once

// Reading a vault file in passes, a piece at a time, so that memory stays the same whatever the
// vault's size: nothing is held whole, neither the vault text nor the document.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <thread>

#include "cli/outcome.h"
#include "format/age/age_vault.h"
#include "format/classic/vault_document.h"
#include "storage/vault_file.h"

namespace vorlix::cli {

// No failure when result tells a success; otherwise a FileError with its reason.
StepResult FileStep(const FileResult& result);

// The vault file, opened once (its errors reported before any passphrase is asked for) and read
// from its start as often as a command needs, through the same descriptor: every pass sees the
// same file, even when another program puts a new vault in its place meanwhile.
class VaultInput {
public:
    // What the command does with the vault: only read it, or replace it, when the first pass also
    // takes the fingerprint that the replacing compares with the disk.
    enum class Use { Reading, Replacing };

    StepResult Open(const std::filesystem::path& vault, Use use);
    // Hands the vault text to consume piece by piece, from the start of the file to its end (or
    // its first NUL byte, where the vault text ends). A read failure is a FileError; an exception
    // of consume passes through. textEnded is called when the text ends at a NUL byte; an
    // exception from it passes through too, before the rest of the file is read for the
    // fingerprint.
    StepResult ReadPieces(const std::function<void(std::string_view piece)>& consume,
                          const std::function<void()>& textEnded = {});
    // Whether a pass may read the vault text in ranges (ReadTextRange), several at once: only a
    // classic vault that is only read, since a vault to be replaced needs the fingerprint of a
    // pass that reads the whole file in order.
    bool MayReadInRanges() const noexcept {
        return use_ == Use::Reading && reader_.Format() == VaultFormat::Classic;
    }
    // The size of the vault file when it was opened.
    std::uint64_t OpenedSize() const noexcept { return reader_.OpenedSize(); }
    // Hands the classic vault text from offset from up to offset to (or the end) to consume, as
    // VaultFileReader::ReadTextRange does; textEnded says whether a NUL byte ended the text there.
    StepResult ReadTextRange(std::uint64_t from, std::uint64_t to,
                             const std::function<void(std::string_view piece)>& consume,
                             bool& textEnded) const;
    // What the file held when the first pass read it, for Use::Replacing.
    VaultFingerprint Fingerprint() const noexcept { return reader_.Fingerprint(); }
    // The vault's format, told from its first bytes once it is open.
    VaultFormat Format() const noexcept { return reader_.Format(); }

private:
    VaultFileReader reader_;
    Use use_ = Use::Reading;
    bool read_ = false;
};

// Checks that the vault is well-formed from end to end: Base64 throughout, holding a whole cipher
// stream. characters receives the length of its text. A damaged vault is a DamagedVault failure
// with the codec's message. Reading and decoding the text is nearly all a check costs, so a large
// vault that is only read has the second half of its text checked on a thread of its own while the
// first half is.
StepResult CheckLayout(VaultInput& input, std::size_t& characters);

// Checks the layout from end to end as CheckLayout does, and the passphrase from the tag line at
// the start of the vault: only the first pieces are decrypted. A damaged vault comes before a
// wrong passphrase (WrongPassphrase), as when the whole vault is decrypted. whenWrong, if given,
// is called as soon as the tag line shows the passphrase wrong, before the rest is read. Decrypting
// the rest would find no further fault: the final block's count byte is taken as it comes (one
// above 16 gives all 16 bytes), so once the layout holds and the tag line is right, the whole
// decryption succeeds as well.
StepResult CheckPassphrase(VaultInput& input, const VaultKeyBytes& key,
                           const std::function<void()>& whenWrong = {});

// A check of the vault a command replaces, run on a thread of its own while the command has other
// work meanwhile (sealing the new document): the check decides, and the other work can stop as
// soon as the check is known to fail, since it would be thrown away.
class BackgroundCheck {
public:
    // Runs on the thread; calls failing when it knows, before it ends, that it will fail (the tag
    // line or the stanza has shown the passphrase wrong). What check uses must outlive it.
    using Check = std::function<StepResult(const std::function<void()>& failing)>;

    explicit BackgroundCheck(Check check);
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;
    ~BackgroundCheck();

    // Whether the check is known to fail already: it has said so, or it has ended in a failure (a
    // wrong passphrase judged only at the end of a short vault, a damaged vault, a read error).
    bool KnownFailed() const noexcept { return knownFailed_; }
    // Waits for the check and gives its outcome.
    StepResult Result();

private:
    std::atomic<bool> knownFailed_{false};
    StepResult result_;
    std::thread thread_;
};

// CheckPassphrase as a BackgroundCheck.
BackgroundCheck::Check PassphraseCheck(VaultInput& input, const VaultKeyBytes& key);

// Decrypts the vault and hands the document to write piece by piece, as it comes; nothing is
// written unless the tag line shows the passphrase right (else WrongPassphrase, and the rest is
// not decoded). For a vault whose layout was checked in an earlier pass: one that turns out
// damaged after part of the document was written (changed in place since) fails as DamagedVault,
// with what was written left as it is.
StepResult DecryptDocument(VaultInput& input, const VaultKeyBytes& key,
                           const std::function<void(std::string_view document)>& write);

}  // namespace vorlix::cli
