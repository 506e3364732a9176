#include "cli/commands.h"

#include <unistd.h>

#include <string>
#include <system_error>

#include "cli/descriptor_io.h"
#include "cli/passphrase_file.h"
#include "cli/secret_text.h"
#include "cli/terminal_prompt.h"
#include "crypto/secure_wipe.h"
#include "vault/exceptions.h"
#include "vault/text_transform.h"
#include "vault/vault_document.h"
#include "vault/vault_file.h"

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
};

// A vault opened with its passphrase. Both are wiped when it goes out of scope; the passphrase is
// kept for sealing again under it.
struct OpenedVault {
    SecretText passphrase;
    std::string document;
    ScopedWipe wipeDocument{document};
};

StepResult LoadVault(const fs::path& vault, std::string& vaultText) {
    const FileResult result = ReadVaultFile(vault, vaultText);
    if (!result) {
        return Failure{ExitStatus::FileError, result.reason};
    }
    return std::nullopt;
}

StepResult SaveVault(const fs::path& vault, std::string_view vaultText) {
    const FileResult result = WriteVaultFile(vault, vaultText);
    if (!result) {
        return Failure{ExitStatus::FileError, result.reason};
    }
    return std::nullopt;
}

// The passphrase of an existing vault: the first line of the named file, or asked once.
StepResult GetPassphrase(const std::optional<fs::path>& file, SecretText& passphrase) {
    if (file) {
        return ReadPassphraseFile(*file, passphrase);
    }
    return AskOnTerminal("Passphrase: ", kPassphraseFileOption, passphrase);
}

// A passphrase to seal under: the first line of the named file, or asked twice on the terminal with
// both entries alike, so a typing slip cannot lock the document away.
StepResult GetNewPassphrase(const std::optional<fs::path>& file, std::string_view fileOption,
                            SecretText& passphrase) {
    if (file) {
        return ReadPassphraseFile(*file, passphrase);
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

StepResult TakeDocument(DecryptedDocument decrypted, std::string& document) {
    document = std::move(decrypted.document);
    // A short document moves by copy out of the string's inline buffer: wipe what stays there.
    SecureWipe(decrypted.document);
    if (decrypted.outcome == DecryptOutcome::WrongPassphrase) {
        return Failure{ExitStatus::WrongPassphrase, "wrong passphrase"};
    }
    return std::nullopt;
}

// Decrypts the vault text. A damaged text is reported with the codec's own message.
StepResult OpenDocument(std::string_view vaultText, const DerivedKey& key, std::string& document) {
    try {
        return TakeDocument(DecryptVaultText(vaultText, key.Bytes()), document);
    } catch (const Exception& error) {
        return Failure{ExitStatus::DamagedVault, error.Message()};
    }
}

// Reads the vault and decrypts it as it is read, so its text never exists whole. The file is
// opened, and its errors reported, before the passphrase is asked for.
StepResult ReadAndOpen(const Invocation& invocation, OpenedVault& opened) {
    VaultFileReader reader;
    if (const FileResult result = reader.Open(invocation.vault); !result) {
        return Failure{ExitStatus::FileError, result.reason};
    }
    if (auto failure = GetPassphrase(invocation.passphraseFile, opened.passphrase)) {
        return failure;
    }
    try {
        const DerivedKey key(opened.passphrase);
        TextOpener opener(key.Bytes().data(), kVaultKeySize, reader.Size());
        const FileResult result =
            reader.ReadPieces([&opener](std::string_view piece) { opener.Add(piece); });
        if (!result) {
            return Failure{ExitStatus::FileError, result.reason};
        }
        return TakeDocument(DocumentOfPlaintext(opener.Finish()), opened.document);
    } catch (const Exception& error) {
        return Failure{ExitStatus::DamagedVault, error.Message()};
    }
}

StepResult SealDocument(const fs::path& vault, std::string_view document,
                        const SecretText& passphrase) {
    return SaveVault(vault, EncryptDocumentText(document, DerivedKey(passphrase).Bytes()));
}

// Seals standard input as it is read: the document and its vault text pass through in pieces, so
// neither ever exists whole. A failed read gives the write up and leaves the vault as it was.
StepResult SealInput(const fs::path& vault, const SecretText& passphrase) {
    const DerivedKey key(passphrase);
    const FileResult result = WriteVaultFileInPieces(vault, [&](const VaultTextAppender& append) {
        FileResult written{true, {}};
        TextSealer sealer(key.Bytes().data(), kVaultKeySize, [&](std::string_view vaultText) {
            if (written) {
                written = append(vaultText);
            }
        });
        sealer.Add(HeaderLine());
        SecretText piece(kInputPiece);
        for (;;) {
            std::size_t got = 0;
            if (const std::error_code error =
                    ReadPiece(STDIN_FILENO, piece.data(), piece.size(), got)) {
                return FileResult{false, "cannot read standard input: " + error.message()};
            }
            if (got == 0) {
                break;
            }
            sealer.Add({piece.data(), got});
            if (!written) {
                return written;
            }
        }
        sealer.Finish();
        return written;
    });
    if (!result) {
        return Failure{ExitStatus::FileError, result.reason};
    }
    return std::nullopt;
}

StepResult WriteOutput(std::string_view data) {
    if (const std::error_code error = WriteToDescriptor(STDOUT_FILENO, data)) {
        return Failure{ExitStatus::FileError, "cannot write standard output: " + error.message()};
    }
    return std::nullopt;
}

StepResult RunOpen(const Invocation& invocation) {
    OpenedVault opened;
    if (auto failure = ReadAndOpen(invocation, opened)) {
        return failure;
    }
    return WriteOutput(opened.document);
}

StepResult RunSeal(const Invocation& invocation) {
    std::error_code statusError;
    const fs::file_status status = fs::status(invocation.vault, statusError);
    const bool exists = status.type() != fs::file_type::not_found;
    if (exists && statusError) {
        return Failure{ExitStatus::FileError, "cannot examine \"" + invocation.vault.string() +
                                                  "\": " + statusError.message()};
    }

    // Replacing a document needs the passphrase that opens it, so a mistyped one cannot re-key it.
    OpenedVault current;
    if (exists) {
        if (auto failure = ReadAndOpen(invocation, current)) {
            return failure;
        }
        SecureWipe(current.document);
    } else if (auto failure = GetNewPassphrase(invocation.passphraseFile, kPassphraseFileOption,
                                               current.passphrase)) {
        return failure;
    }
    return SealInput(invocation.vault, current.passphrase);
}

StepResult RunRekey(const Invocation& invocation) {
    OpenedVault opened;
    if (auto failure = ReadAndOpen(invocation, opened)) {
        return failure;
    }
    SecretText newPassphrase;
    if (auto failure = GetNewPassphrase(invocation.newPassphraseFile, kNewPassphraseFileOption,
                                        newPassphrase)) {
        return failure;
    }
    return SealDocument(invocation.vault, opened.document, newPassphrase);
}

// The Base64 and cipher layers decode under any key, failing only on a damaged layout, so a
// throwaway key checks the layout without the passphrase.
StepResult CheckLayout(std::string_view vaultText) {
    const VaultKeyBytes throwawayKey{};
    try {
        std::string meaningless = TransformText(vaultText, throwawayKey.data(), kVaultKeySize,
                                                /*encrypt=*/false);
        SecureWipe(meaningless);
        return std::nullopt;
    } catch (const Exception& error) {
        return Failure{ExitStatus::DamagedVault, error.Message()};
    }
}

StepResult RunCheck(const Invocation& invocation) {
    std::string vaultText;
    if (auto failure = LoadVault(invocation.vault, vaultText)) {
        return failure;
    }
    if (auto failure = CheckLayout(vaultText)) {
        return failure;
    }
    const std::string name = invocation.vault.string();
    if (auto failure = WriteOutput(name + ": well-formed vault of " +
                                   std::to_string(vaultText.size()) + " characters\n")) {
        return failure;
    }
    if (!invocation.passphraseFile && !invocation.askPassphrase) {
        return std::nullopt;
    }

    OpenedVault opened;
    if (auto failure = GetPassphrase(invocation.passphraseFile, opened.passphrase)) {
        return failure;
    }
    if (auto failure = OpenDocument(vaultText, DerivedKey(opened.passphrase), opened.document)) {
        return failure;
    }
    return WriteOutput(name + ": the passphrase opens it; the document holds " +
                       std::to_string(opened.document.size()) + " bytes\n");
}

}  // namespace

StepResult RunCommand(const Invocation& invocation) {
    switch (invocation.command) {
        case Command::Open:
            return RunOpen(invocation);
        case Command::Seal:
            return RunSeal(invocation);
        case Command::Rekey:
            return RunRekey(invocation);
        case Command::Check:
            return RunCheck(invocation);
    }
    return Failure{ExitStatus::UsageError, "unknown command"};
}

}  // namespace vorlix::cli
