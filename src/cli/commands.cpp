#include "cli/commands.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <system_error>

#include "cli/age_passes.h"
#include "cli/background_writer.h"
#include "cli/descriptor_io.h"
#include "cli/passphrase_file.h"
#include "cli/secret_text.h"
#include "cli/terminal_prompt.h"
#include "cli/vault_passes.h"
#include "crypto/secure_wipe.h"
#include "format/classic/vault_document.h"
#include "format/vault_text.h"
#include "storage/vault_file.h"
#include "storage/vault_fingerprint.h"

namespace vorlix::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPassphraseFileOption = "--passphrase-file";
constexpr std::string_view kNewPassphraseFileOption = "--new-passphrase-file";
// What one read of standard input takes in while sealing.
constexpr std::size_t kInputPiece = 256 * 1024;

// The vault key of a passphrase, wiped when it goes out of scope.
class DerivedKey {
public:
    explicit DerivedKey(const SecretText& passphrase) { DeriveVaultKey(View(passphrase), key_); }
    DerivedKey(const DerivedKey&) = delete;
    DerivedKey& operator=(const DerivedKey&) = delete;
    ~DerivedKey() { SecureWipe(key_.data(), key_.size()); }

    const VaultKeyBytes& Bytes() const { return key_; }

private:
    VaultKeyBytes key_{};
    const SecretMemoryLock keyLock_{key_.data(), key_.size()};  // out of swap
};

// Writes bytes to standard output, whole; the reason of a failure names it.
FileResult WriteStandardOutput(std::string_view bytes) {
    if (const std::error_code error = WriteToDescriptor(STDOUT_FILENO, bytes)) {
        return {false, "cannot write standard output: " + error.message()};
    }
    return {true, {}};
}

StepResult NeedOutput(const StandardStreams& streams) {
    if (streams.outputClosed) {
        return Failure{ExitStatus::FileError,
                       "cannot write standard output: the program was started without one"};
    }
    return std::nullopt;
}

StepResult NeedInput(const StandardStreams& streams) {
    if (streams.inputClosed) {
        return Failure{ExitStatus::FileError,
                       "cannot read standard input: the program was started without one; the "
                       "document to seal comes from standard input"};
    }
    return std::nullopt;
}

// The passphrase of an existing vault: the first line of the named file, or asked once.
StepResult GetPassphrase(const Invocation& invocation, const StandardStreams& streams,
                         SecretText& passphrase) {
    if (invocation.passphraseFile) {
        return ReadPassphraseFile(*invocation.passphraseFile, PassphraseUse::Current, streams,
                                  passphrase);
    }
    return AskOnTerminal("Passphrase: ", kPassphraseFileOption, passphrase);
}

// A passphrase to seal under: the first line of the named file, or asked twice on the terminal with
// both entries alike, so a typing slip cannot lock the document away.
StepResult GetNewPassphrase(const std::optional<fs::path>& file, std::string_view fileOption,
                            const StandardStreams& streams, SecretText& passphrase) {
    if (file) {
        return ReadPassphraseFile(*file, PassphraseUse::New, streams, passphrase);
    }
    SecretText first;
    if (auto failure = AskOnTerminal("New passphrase: ", fileOption, first)) {
        return failure;
    }
    SecretText second;
    if (auto failure = AskOnTerminal("Repeat new passphrase: ", fileOption, second)) {
        return failure;
    }
    if (first != second) {
        return Failure{ExitStatus::UsageError, "the new passphrases do not match; nothing changed"};
    }
    passphrase = std::move(first);
    return std::nullopt;
}

// The format of the vault a command writes: the one asked for, else that of the vault it
// replaces.
VaultFormat WrittenFormat(const Invocation& invocation, VaultFormat replaced) {
    return invocation.format.value_or(replaced);
}

StepResult WorkFactorApplies(const Invocation& invocation, VaultFormat written) {
    if (invocation.workFactor && written != VaultFormat::Age) {
        return Failure{ExitStatus::UsageError, std::string(kWorkFactorOnlyStrong)};
    }
    return std::nullopt;
}

// The work factor of a strong vault written: the one asked for, else the default, or the higher
// one of the strong vault replaced (replacedWorkFactor, 0 for none), so that no rewrite makes a
// vault cheaper to guess.
int WrittenWorkFactor(const Invocation& invocation, int replacedWorkFactor) {
    return invocation.workFactor.value_or(std::max(kAgeWorkFactor, replacedWorkFactor));
}

// Opens the vault file (its errors come before any question), then asks for its passphrase and
// checks it: a classic vault against the tag line, the layout of the whole vault with it; a strong
// vault (then strong holds its opening, for the passes that follow) every byte of it.
StepResult OpenVault(const Invocation& invocation, const StandardStreams& streams,
                     VaultInput::Use use, VaultInput& input, SecretText& passphrase,
                     std::optional<AgeVaultOpening>& strong) {
    if (auto failure = input.Open(invocation.vault, use)) {
        return failure;
    }
    if (auto failure = WorkFactorApplies(invocation, WrittenFormat(invocation, input.Format()))) {
        return failure;
    }
    if (auto failure = GetPassphrase(invocation, streams, passphrase)) {
        return failure;
    }
    if (input.Format() == VaultFormat::Age) {
        strong.emplace(input, View(passphrase));
        return strong->Verify();
    }
    return CheckPassphrase(input, DerivedKey(passphrase).Bytes());
}

// Adds a piece of the document to the vault being written; false once the write has failed, when
// the rest need not be made.
using DocumentAdder = std::function<bool(std::string_view document)>;

// Writes the vault of the document that fill hands to add, sealing it as it comes while the
// sealed text is written on a thread of its own. fill's failure gives the write up, the previous
// vault intact, and is the result. The vault is replaced only while it still holds what
// lastKnown says (absent: there was no vault); otherwise nothing changes and the result is a
// FileError. readFrom, the input through which lastKnown was read, if any, may vouch for it. key
// is spent by the one vault text written.
StepResult WriteSealed(const fs::path& vault, SealingKey& key, VaultFingerprint& lastKnown,
                       const VaultInput* readFrom,
                       const std::function<StepResult(const DocumentAdder& add)>& fill) {
    StepResult filled;
    const auto produce = [&](const VaultTextAppender& append) {
        BackgroundWriter writer(append);
        bool writing = true;
        const std::unique_ptr<DocumentSealer> sealer = MakeDocumentSealer(
            std::move(key), [&](std::string_view vaultText) { writing = writer.Add(vaultText); });
        filled = fill([&](std::string_view document) {
            if (writing) {
                sealer->Add(document);
            }
            return writing;
        });
        if (filled) {
            return FileResult{false, filled->message};
        }
        if (writing) {
            sealer->Finish();
        }
        return writer.Finish();
    };
    const FileResult result = WriteVaultFile(
        vault, produce,
        {.lastKnown = &lastKnown, .readFrom = readFrom != nullptr ? &readFrom->Reader() : nullptr});
    if (filled) {
        return filled;
    }
    return FileStep(result);
}

// WriteSealed with the key of a vault in format under passphrase, derived first (a strong vault's
// at workFactor: the slow step, done once for the file); a failure of the cryptographic library is
// a file error, as one of the random source is.
StepResult SealVault(const fs::path& vault, VaultFormat format, int workFactor,
                     const SecretText& passphrase, VaultFingerprint& lastKnown,
                     const VaultInput* readFrom,
                     const std::function<StepResult(const DocumentAdder& add)>& fill) {
    std::optional<SealingKey> key;
    try {
        key.emplace(SealingKey::Derive(View(passphrase), format, workFactor));
    } catch (const CryptoLibraryError& error) {
        return Failure{ExitStatus::FileError, error.Message()};
    }
    return WriteSealed(vault, *key, lastKnown, readFrom, fill);
}

// Hands standard input to add as it is read. With a check of the vault being replaced running
// meanwhile, its known failure (a wrong passphrase, a damaged vault) stops the reading early, so
// that an input that never ends (as from `yes |`) cannot keep the tool going.
StepResult ReadDocument(const DocumentAdder& add, const BackgroundCheck* check) {
    SecretText piece(kInputPiece);
    StepResult readFailure;
    for (;;) {
        if (check != nullptr && check->KnownFailed()) {
            break;
        }
        std::size_t got = 0;
        if (const std::error_code error =
                ReadPiece(STDIN_FILENO, piece.data(), piece.size(), got)) {
            readFailure =
                Failure{ExitStatus::FileError, "cannot read standard input: " + error.message()};
            break;
        }
        if (got == 0 || !add({piece.data(), got})) {
            break;
        }
    }
    return readFailure;
}

// Seals standard input as it is read, a piece at a time, into a new vault.
StepResult SealInput(const Invocation& invocation, const SecretText& passphrase) {
    VaultFingerprint noVault;
    return SealVault(invocation.vault, WrittenFormat(invocation, VaultFormat::Classic),
                     WrittenWorkFactor(invocation, 0), passphrase, noVault, nullptr,
                     [](const DocumentAdder& add) { return ReadDocument(add, nullptr); });
}

// Seals standard input in place of the vault that input reads, while a check of that vault runs
// beside it: the check decides, and its fingerprint is what the disk must still hold when the new
// vault takes its place.
StepResult SealInputOver(const Invocation& invocation, const SecretText& passphrase,
                         VaultInput& input) {
    const DerivedKey key(passphrase);
    const VaultFormat format = WrittenFormat(invocation, input.Format());
    std::optional<BackgroundCheck> classicCheck;
    std::optional<AgeVaultCheck> strongCheck;
    int replacedWorkFactor = 0;
    if (input.Format() == VaultFormat::Age) {
        strongCheck.emplace(input, View(passphrase));
        // One scrypt derivation at a time, each needing its whole buffer: a new strong vault's
        // waits for the old vault's, which also tells whether the passphrase is right.
        if (format == VaultFormat::Age) {
            replacedWorkFactor = strongCheck->WaitUntilKeyed();
            if (strongCheck->Check().KnownFailed()) {
                return strongCheck->Check().Result();
            }
        }
    } else {
        classicCheck.emplace(PassphraseCheck(input, key.Bytes()));
    }
    BackgroundCheck& check = strongCheck ? strongCheck->Check() : *classicCheck;
    // Known only once the check has read the vault; until then a fingerprint that says "a vault
    // was there" stands for it, so that the write expects the vault it replaces.
    VaultFingerprint lastKnown = FingerprintBuilder().Finish();
    const auto fill = [&](const DocumentAdder& add) {
        const StepResult readFailure = ReadDocument(add, &check);
        if (auto failure = check.Result()) {
            return failure;
        }
        if (readFailure) {
            return readFailure;
        }
        lastKnown = input.Fingerprint();
        return StepResult{};
    };
    return SealVault(invocation.vault, format, WrittenWorkFactor(invocation, replacedWorkFactor),
                     passphrase, lastKnown, &input, fill);
}

StepResult RunOpen(const Invocation& invocation, const StandardStreams& streams) {
    if (auto failure = NeedOutput(streams)) {
        return failure;
    }
    VaultInput input;
    SecretText passphrase;
    std::optional<AgeVaultOpening> strong;
    if (auto failure = OpenVault(invocation, streams, VaultInput::Use::Reading, input, passphrase,
                                 strong)) {
        return failure;
    }
    // The whole vault is known to be sound and the passphrase right before the first byte goes
    // out, so a failure can only be the output's own. The document goes out in large writes made
    // on a thread of their own, so that the system's copying of one stretch overlaps the
    // decrypting of the next; the stretch being gathered when a pass fails is not written.
    BackgroundWriter output(WriteStandardOutput);
    const auto write = [&output](std::string_view document) { output.Add(document); };
    if (auto failure = strong ? strong->Decrypt(write)
                              : DecryptDocument(input, DerivedKey(passphrase).Bytes(), write)) {
        return failure;
    }
    return FileStep(output.Finish());
}

StepResult RunSeal(const Invocation& invocation, const StandardStreams& streams) {
    if (auto failure = NeedInput(streams)) {
        return failure;
    }
    std::error_code statusError;
    const fs::file_status status = fs::status(invocation.vault, statusError);
    const bool exists = status.type() != fs::file_type::not_found;
    if (exists && statusError) {
        return Failure{ExitStatus::FileError, "cannot examine \"" + invocation.vault.string() +
                                                  "\": " + statusError.message()};
    }

    SecretText passphrase;
    if (!exists) {
        if (auto failure = WorkFactorApplies(
                invocation, WrittenFormat(invocation, VaultFormat::Classic))) {
            return failure;
        }
        if (auto failure = GetNewPassphrase(invocation.passphraseFile, kPassphraseFileOption,
                                            streams, passphrase)) {
            return failure;
        }
        return SealInput(invocation, passphrase);
    }
    // Replacing a document needs the passphrase that opens it, so a mistyped one cannot re-key it;
    // a damaged vault is left alone, never replaced unseen. The old vault is checked while the new
    // one is sealed, and nothing replaces it before the check has passed.
    VaultInput input;
    if (auto failure = input.Open(invocation.vault, VaultInput::Use::Replacing)) {
        return failure;
    }
    if (auto failure = WorkFactorApplies(invocation, WrittenFormat(invocation, input.Format()))) {
        return failure;
    }
    if (auto failure = GetPassphrase(invocation, streams, passphrase)) {
        return failure;
    }
    return SealInputOver(invocation, passphrase, input);
}

// The document passes from the old encryption into the new one a piece at a time.
StepResult RunRekey(const Invocation& invocation, const StandardStreams& streams) {
    VaultInput input;
    SecretText passphrase;
    std::optional<AgeVaultOpening> strong;
    if (auto failure = OpenVault(invocation, streams, VaultInput::Use::Replacing, input,
                                 passphrase, strong)) {
        return failure;
    }
    SecretText newPassphrase;
    if (auto failure = GetNewPassphrase(invocation.newPassphraseFile, kNewPassphraseFileOption,
                                        streams, newPassphrase)) {
        return failure;
    }
    const DerivedKey key(passphrase);
    VaultFingerprint lastKnown = input.Fingerprint();
    const auto fill = [&](const DocumentAdder& add) {
        const auto pass = [&add](std::string_view document) { add(document); };
        return strong ? strong->Decrypt(pass) : DecryptDocument(input, key.Bytes(), pass);
    };
    return SealVault(invocation.vault, WrittenFormat(invocation, input.Format()),
                     WrittenWorkFactor(invocation, strong ? strong->WorkFactor() : 0),
                     newPassphrase, lastKnown, &input, fill);
}

StepResult RunCheck(const Invocation& invocation, const StandardStreams& streams) {
    if (auto failure = NeedOutput(streams)) {
        return failure;
    }
    VaultInput input;
    if (auto failure = input.Open(invocation.vault, VaultInput::Use::Reading)) {
        return failure;
    }
    const bool isStrong = input.Format() == VaultFormat::Age;
    std::size_t characters = 0;
    AgeLayout layout;
    if (auto failure = isStrong ? CheckAgeLayout(input, layout) : CheckLayout(input, characters)) {
        return failure;
    }
    const std::string name = invocation.vault.string();
    std::string report =
        name + ": " +
        (isStrong ? StrongLayoutReport(layout)
                  : "well-formed vault of " + std::to_string(characters) + " characters") +
        "\n";
    if (invocation.passphraseFile || invocation.askPassphrase) {
        SecretText passphrase;
        if (auto failure = GetPassphrase(invocation, streams, passphrase)) {
            return failure;
        }
        std::uint64_t documentSize = 0;
        if (isStrong) {
            AgeVaultOpening strong(input, View(passphrase));
            if (auto failure = strong.Verify()) {
                return failure;
            }
            documentSize = strong.DocumentSize();
        } else if (auto failure = DecryptDocument(
                       input, DerivedKey(passphrase).Bytes(),
                       [&documentSize](std::string_view document) {
                           documentSize += document.size();
                       })) {
            return failure;
        }
        report += name + ": the passphrase opens it" +
                  (isStrong ? ", and every byte is authentic" : "") + "; the document holds " +
                  std::to_string(documentSize) + " bytes\n";
    }
    // Reported only once everything asked for is known, so a failure shows nothing here.
    return FileStep(WriteStandardOutput(report));
}

}  // namespace

StepResult RunCommand(const Invocation& invocation, const StandardStreams& streams) {
    switch (invocation.command) {
        case Command::Open:
            return RunOpen(invocation, streams);
        case Command::Seal:
            return RunSeal(invocation, streams);
        case Command::Rekey:
            return RunRekey(invocation, streams);
        case Command::Check:
            return RunCheck(invocation, streams);
    }
    return Failure{ExitStatus::UsageError, "unknown command"};
}

}  // namespace vorlix::cli
