#include "cli/vault_passes.h"

#include <exception>
#include <limits>
#include <new>
#include <string>

#include "format/classic/text_transform.h"
#include "format/exceptions.h"

namespace vorlix::cli {

namespace {

// Runs a pass over the vault; a damaged vault met on the way fails with the codec's message.
StepResult Decoding(const std::function<StepResult()>& pass) {
    try {
        return pass();
    } catch (const Exception& error) {
        return Failure{ExitStatus::DamagedVault, error.Message()};
    }
}

// A vault text from this size on that may be read in ranges is checked in two halves at once;
// below it, starting a thread costs more than it saves.
constexpr std::uint64_t kHalvedCheckFrom = 4 * 1024 * 1024;

// Stops the reading of a second half whose outcome is no longer wanted.
struct CheckStopped {};

// The layout of the second half of a vault text, from offset from to the end of the file, checked
// on a thread of its own through the same descriptor. Its Base64 error is kept, to be raised in
// the order of the text: only once the first half has passed.
class SecondHalfCheck {
public:
    SecondHalfCheck(const VaultInput& input, std::uint64_t from)
        : thread_([this, &input, from] { Run(input, from); }) {}
    SecondHalfCheck(const SecondHalfCheck&) = delete;
    SecondHalfCheck& operator=(const SecondHalfCheck&) = delete;
    // Stops the reading when it is still going, as when the first half has failed.
    ~SecondHalfCheck() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Waits for the second half, then finishes the layout of the text joined, head having taken
    // the whole first half: raises what the second half or the joined text holds. characters
    // grows by the second half's length; lastBlocks receives the stream's last two blocks.
    StepResult FinishAfter(const LayoutChecker& head, std::size_t& characters,
                           LastCipherBlocks& lastBlocks) {
        thread_.join();
        if (readFailure_) {
            return readFailure_;
        }
        if (error_) {
            std::rethrow_exception(error_);
        }
        characters += characters_;
        layout_.FinishAfter(head);
        lastBlocks = layout_.LastBlocks();
        return std::nullopt;
    }

private:
    void Run(const VaultInput& input, std::uint64_t from) {
        try {
            bool ended = false;
            readFailure_ = input.ReadTextRange(
                from, std::numeric_limits<std::uint64_t>::max(),
                [this](std::string_view piece) {
                    if (stop_) {
                        throw CheckStopped{};
                    }
                    characters_ += piece.size();
                    layout_.Add(piece);
                },
                ended);
        } catch (const CheckStopped&) {
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    // Made before the thread starts, which is the last member.
    LayoutChecker layout_;
    std::size_t characters_ = 0;
    StepResult readFailure_;
    std::exception_ptr error_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Reads the whole vault text for a check pass, handing every piece to layout, which is finished
// here (raising what it finds), and to alsoTake; characters receives the text's length and
// lastBlocks the cipher stream's last two blocks. A text that ends at a NUL byte has its layout
// finished there, before the rest of the file is read for the fingerprint.
StepResult CheckText(VaultInput& input, std::size_t& characters, LastCipherBlocks& lastBlocks,
                     const std::function<void(std::string_view piece)>& alsoTake = {}) {
    LayoutChecker layout;
    characters = 0;
    const auto take = [&](std::string_view piece) {
        characters += piece.size();
        layout.Add(piece);
        if (alsoTake) {
            alsoTake(piece);
        }
    };
    const std::uint64_t size = input.OpenedSize();
    if (!input.MayReadInRanges() || size < kHalvedCheckFrom) {
        bool finished = false;
        const auto finish = [&] {
            if (!finished) {
                finished = true;
                layout.Finish();
                lastBlocks = layout.LastBlocks();
            }
        };
        if (auto failure = input.ReadPieces(take, finish)) {
            return failure;
        }
        finish();
        return std::nullopt;
    }
    // Split at a multiple of four, so that no group of the Base64 text spans the halves.
    const std::uint64_t half = size / 2 / 4 * 4;
    SecondHalfCheck second(input, half);
    bool ended = false;
    if (auto failure = input.ReadTextRange(0, half, take, ended)) {
        return failure;
    }
    if (ended || characters < half) {
        // The text ends in the first half (at a NUL byte, or the file is shorter now).
        layout.Finish();
        lastBlocks = layout.LastBlocks();
        return std::nullopt;
    }
    return second.FinishAfter(layout, characters, lastBlocks);
}

// The outcome once the whole plaintext has passed, given whether the stream ended in a true final
// block; a vault damaged there raises.
StepResult Judge(DocumentStream& document, bool trueFinalBlock) {
    if (document.Finish(trueFinalBlock) != OpenOutcome::Opened) {
        return Failure{ExitStatus::WrongPassphrase, "wrong passphrase"};
    }
    return std::nullopt;
}

}  // namespace

StepResult FileStep(const FileResult& result) {
    if (!result) {
        return Failure{ExitStatus::FileError, result.reason};
    }
    return std::nullopt;
}

StepResult VaultInput::Open(const std::filesystem::path& vault, Use use) {
    use_ = use;
    if (auto failure = FileStep(reader_.Open(vault))) {
        return failure;
    }
    // Before the first pass reads a byte, so that the guard covers everything it digests.
    if (use == Use::Replacing) {
        reader_.GuardAgainstWriters();
    }
    return std::nullopt;
}

StepResult VaultInput::ReadTextRange(std::uint64_t from, std::uint64_t to,
                                     const std::function<void(std::string_view piece)>& consume,
                                     bool& textEnded) const {
    return FileStep(reader_.ReadTextRange(from, to, consume, textEnded));
}

StepResult VaultInput::ReadPieces(const std::function<void(std::string_view piece)>& consume,
                                  const std::function<void()>& textEnded) {
    if (read_) {
        if (auto failure = FileStep(reader_.Rewind())) {
            return failure;
        }
    }
    const auto fingerprinting = !read_ && use_ == Use::Replacing
                                    ? VaultFileReader::Fingerprinting::Take
                                    : VaultFileReader::Fingerprinting::Skip;
    read_ = true;
    return FileStep(reader_.ReadPieces(consume, fingerprinting, textEnded));
}

StepResult CheckLayout(VaultInput& input, std::size_t& characters) {
    return Decoding([&]() -> StepResult {
        LastCipherBlocks lastBlocks{};
        return CheckText(input, characters, lastBlocks);
    });
}

StepResult CheckPassphrase(VaultInput& input, const VaultKeyBytes& key,
                           const std::function<void()>& whenWrong) {
    return Decoding([&]() -> StepResult {
        DocumentStream document([](std::string_view /*document*/) {});
        StreamOpener opener(key.data(), kVaultKeySize,
                            [&document](std::string_view plaintext) { document.Add(plaintext); });
        // The layout checker sees each piece first, so a Base64 error is its own, raised before
        // the opener could meet it. Only the first pieces are decrypted, up to the tag line.
        std::size_t characters = 0;
        LastCipherBlocks lastBlocks{};
        if (auto failure = CheckText(input, characters, lastBlocks, [&](std::string_view piece) {
                if (document.Current() == OpenOutcome::Undecided) {
                    opener.Add(piece);
                    if (document.Current() == OpenOutcome::WrongPassphrase && whenWrong) {
                        whenWrong();
                    }
                }
            })) {
            return failure;
        }
        if (document.Current() == OpenOutcome::Undecided) {
            // A plaintext shorter than a few blocks is judged only at its end. The opener has had
            // all of such a text: a second half read apart follows a first of megabytes.
            opener.Finish();
        }
        // The final block is judged from the last two blocks alone, so that the rest of the
        // vault needs no decrypting.
        return Judge(document, IsTrueFinalBlock(lastBlocks, key.data(), kVaultKeySize));
    });
}

StepResult DecryptDocument(VaultInput& input, const VaultKeyBytes& key,
                           const std::function<void(std::string_view document)>& write) {
    return Decoding([&]() -> StepResult {
        DocumentStream document(write);
        StreamOpener opener(key.data(), kVaultKeySize,
                            [&document](std::string_view plaintext) { document.Add(plaintext); });
        const auto wrong = [&document] {
            return document.Current() == OpenOutcome::WrongPassphrase;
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
        return Judge(document, opener.TrueFinalBlock());
    });
}

BackgroundCheck::BackgroundCheck(Check check) {
    thread_ = std::thread([this, check = std::move(check)] {
        try {
            result_ = check([this] { knownFailed_ = true; });
        } catch (const std::bad_alloc&) {
            result_ = Failure{ExitStatus::FileError, "out of memory"};
        }
        if (result_) {
            knownFailed_ = true;
        }
    });
}

BackgroundCheck::~BackgroundCheck() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

StepResult BackgroundCheck::Result() {
    if (thread_.joinable()) {
        thread_.join();
    }
    return result_;
}

BackgroundCheck::Check PassphraseCheck(VaultInput& input, const VaultKeyBytes& key) {
    return [&input, &key](const std::function<void()>& failing) {
        return CheckPassphrase(input, key, failing);
    };
}

}  // namespace vorlix::cli
