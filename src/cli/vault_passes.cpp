#include "cli/vault_passes.h"

#include <new>
#include <string>

#include "vault/exceptions.h"
#include "vault/text_transform.h"

namespace vorlix::cli {

namespace {

Failure FileFailure(const FileResult& result) {
    return Failure{ExitStatus::FileError, result.reason};
}

// Runs a pass over the vault; a damaged vault met on the way fails with the codec's message.
StepResult Decoding(const std::function<StepResult()>& pass) {
    try {
        return pass();
    } catch (const Exception& error) {
        return Failure{ExitStatus::DamagedVault, error.Message()};
    }
}

// The outcome once the whole plaintext has passed.
StepResult Judge(DocumentStream& document) {
    if (document.Finish() != DecryptOutcome::Opened) {
        return Failure{ExitStatus::WrongPassphrase, "wrong passphrase"};
    }
    return std::nullopt;
}

}  // namespace

StepResult VaultInput::Open(const std::filesystem::path& vault, Use use) {
    use_ = use;
    if (const FileResult result = reader_.Open(vault); !result) {
        return FileFailure(result);
    }
    return std::nullopt;
}

StepResult VaultInput::ReadPieces(const std::function<void(std::string_view piece)>& consume,
                                  const std::function<void()>& textEnded) {
    if (read_) {
        if (const FileResult result = reader_.Rewind(); !result) {
            return FileFailure(result);
        }
    }
    const auto fingerprinting = !read_ && use_ == Use::Replacing
                                    ? VaultFileReader::Fingerprinting::Take
                                    : VaultFileReader::Fingerprinting::Skip;
    read_ = true;
    if (const FileResult result = reader_.ReadPieces(consume, fingerprinting, textEnded); !result) {
        return FileFailure(result);
    }
    return std::nullopt;
}

StepResult CheckLayout(VaultInput& input, std::size_t& characters) {
    return Decoding([&]() -> StepResult {
        LayoutChecker layout;
        std::size_t count = 0;
        if (auto failure = input.ReadPieces([&](std::string_view piece) {
                count += piece.size();
                layout.Add(piece);
            })) {
            return failure;
        }
        layout.Finish();
        characters = count;
        return std::nullopt;
    });
}

StepResult CheckPassphrase(VaultInput& input, const VaultKeyBytes& key,
                           const std::function<void()>& whenWrong) {
    return Decoding([&]() -> StepResult {
        LayoutChecker layout;
        DocumentStream document([](std::string_view /*document*/) {});
        StreamOpener opener(key.data(), kVaultKeySize,
                            [&document](std::string_view plaintext) { document.Add(plaintext); });
        // The layout checker sees each piece first, so a Base64 error is its own, raised before
        // the opener could meet it. A text that ends at a NUL byte is judged there: a damaged
        // one needs no fingerprint of the rest of the file (of a sparse file, say).
        bool layoutFinished = false;
        const auto finishLayout = [&] {
            if (!layoutFinished) {
                layoutFinished = true;
                layout.Finish();
            }
        };
        if (auto failure = input.ReadPieces(
                [&](std::string_view piece) {
                    layout.Add(piece);
                    if (document.Current() == DocumentStream::State::Undecided) {
                        opener.Add(piece);
                        if (document.Current() == DocumentStream::State::WrongPassphrase &&
                            whenWrong) {
                            whenWrong();
                        }
                    }
                },
                finishLayout)) {
            return failure;
        }
        finishLayout();
        if (document.Current() == DocumentStream::State::Undecided) {
            // A plaintext shorter than a few blocks is judged only at its end.
            opener.Finish();
        }
        return Judge(document);
    });
}

StepResult DecryptDocument(VaultInput& input, const VaultKeyBytes& key,
                           const std::function<void(std::string_view document)>& write) {
    return Decoding([&]() -> StepResult {
        DocumentStream document(write);
        StreamOpener opener(key.data(), kVaultKeySize,
                            [&document](std::string_view plaintext) { document.Add(plaintext); });
        const auto wrong = [&document] {
            return document.Current() == DocumentStream::State::WrongPassphrase;
        };
        // A wrong passphrase shows in the first pieces; the rest needs no decrypting.
        if (auto failure = input.ReadPieces([&](std::string_view piece) {
                if (!wrong()) {
                    opener.Add(piece);
                }
            })) {
            return failure;
        }
        if (!wrong()) {
            opener.Finish();
        }
        return Judge(document);
    });
}

PassphraseCheck::PassphraseCheck(VaultInput& input, const VaultKeyBytes& key) {
    thread_ = std::thread([this, &input, &key] {
        try {
            result_ = CheckPassphrase(input, key, [this] { knownFailed_ = true; });
        } catch (const std::bad_alloc&) {
            result_ = Failure{ExitStatus::FileError, "out of memory"};
        }
        if (result_) {
            knownFailed_ = true;
        }
    });
}

PassphraseCheck::~PassphraseCheck() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

StepResult PassphraseCheck::Result() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return result_;
}

}  // namespace vorlix::cli
