#include "cli/age_passes.h"

#include <new>
#include <string>
#include <utility>

#include "format/age/age_layout.h"

namespace vorlix::cli {

namespace {

const std::string kWrongPassphraseMessage = "wrong passphrase";

// Runs a pass over a strong vault, turning what the age layer throws into the tool's failures.
StepResult AgeFailures(const std::function<StepResult()>& pass) {
    try {
        return pass();
    } catch (const AgeFormatError& error) {
        return Failure{ExitStatus::DamagedVault, error.Message() + ": " + error.Reason()};
    } catch (const AgeWorkFactorError& error) {
        return Failure{ExitStatus::DamagedVault, error.Message()};
    } catch (const CryptoLibraryError& error) {
        return Failure{ExitStatus::FileError, error.Message()};
    }
}
}  // namespace

StepResult CheckAgeLayout(VaultInput& input, AgeLayout& layout) {
    return AgeFailures([&]() -> StepResult {
        AgeLayoutChecker checker;
        std::uint64_t bytes = 0;
        if (auto failure = input.ReadPieces([&](std::string_view piece) {
                bytes += piece.size();
                checker.Add(piece);
            })) {
            return failure;
        }
        checker.Finish();
        layout = {checker.Armored(), checker.WorkFactor(), bytes};
        return std::nullopt;
    });
}

std::string StrongLayoutReport(const AgeLayout& layout) {
    return std::string("strong vault (age format, ") + (layout.armored ? "armored" : "binary") +
           ") of " + std::to_string(layout.bytes) + " bytes, scrypt work factor " +
           std::to_string(layout.workFactor) + ": " +
           (layout.armored ? "armor and header well-formed" : "header well-formed");
}

AgeVaultOpening::AgeVaultOpening(VaultInput& input, std::string_view passphrase)
    : input_(input), passphrase_(passphrase) {}

StepResult AgeVaultOpening::Verify(const std::function<void(bool unlocked)>& keyed) {
    return Pass([](std::string_view /*document*/) {}, keyed);
}

StepResult AgeVaultOpening::Decrypt(const std::function<void(std::string_view document)>& write) {
    return Pass(write, {});
}

StepResult AgeVaultOpening::Pass(const std::function<void(std::string_view document)>& write,
                                 const std::function<void(bool unlocked)>& keyed) {
    return AgeFailures([&]() -> StepResult {
        std::uint64_t size = 0;
        AgeOpener opener(passphrase_, [&](std::string_view document) {
            size += document.size();
            write(document);
        });
        bool tried = false;
        const auto noteTried = [&] {
            if (!tried && opener.Current() != OpenOutcome::Undecided) {
                tried = true;
                workFactor_ = opener.WorkFactor();
                if (keyed) {
                    keyed(opener.Current() == OpenOutcome::Opened);
                }
            }
        };
        // After a wrong passphrase the rest is not looked at; it is still read for the
        // fingerprint, which a replacing command takes in its first pass.
        if (auto failure = input_.ReadPieces([&](std::string_view piece) {
                if (opener.Current() != OpenOutcome::WrongPassphrase) {
                    opener.Add(piece);
                    noteTried();
                }
            })) {
            return failure;
        }
        const OpenOutcome outcome = opener.Finish();
        noteTried();
        if (outcome != OpenOutcome::Opened) {
            return Failure{ExitStatus::WrongPassphrase, kWrongPassphraseMessage};
        }
        documentSize_ = size;
        return std::nullopt;
    });
}

AgeVaultCheck::AgeVaultCheck(VaultInput& input, std::string_view passphrase)
    : opening_(input, passphrase), check_([this](const std::function<void()>& failing) {
          // A check that ends in a failure, before the stanza is tried or after, says so before
          // it counts as keyed, so that a waiter neither waits for ever nor derives in vain.
          StepResult result;
          try {
              result = opening_.Verify([&](bool unlocked) {
                  // A wrong passphrase is known here; the rest of the file is only read.
                  if (!unlocked) {
                      failing();
                  }
                  NoteKeyed();
              });
          } catch (const std::bad_alloc&) {
              failing();
              NoteKeyed();
              throw;
          }
          if (result) {
              failing();
          }
          NoteKeyed();
          return result;
      }) {}

void AgeVaultCheck::NoteKeyed() {
    const std::lock_guard lock(mutex_);
    keyed_ = true;
    keyedChanged_.notify_all();
}

int AgeVaultCheck::WaitUntilKeyed() {
    std::unique_lock lock(mutex_);
    keyedChanged_.wait(lock, [this] { return keyed_; });
    return opening_.WorkFactor();
}

}  // namespace vorlix::cli
