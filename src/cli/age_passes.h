#pragma once

// The tool's passes over a strong vault (an age file with one scrypt recipient; format/age/age_vault.h),
// a piece at a time through VaultInput like those of a classic vault, so that memory stays
// scrypt's buffer plus a few pieces whatever the vault's size. Outcomes map onto the tool's exit
// statuses as for a classic vault: a passphrase that does not unlock the stanza is a wrong
// passphrase; a damaged file (armor, header, MAC, a changed or cut payload, other recipients) and a
// work factor above the bound are a damaged vault; a failure of the cryptographic library is a
// file error, as one of the random source is.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/outcome.h"
#include "cli/vault_passes.h"
#include "format/age/age_vault.h"

namespace vorlix::cli {

// What a look at a strong vault without its passphrase finds.
struct AgeLayout {
    bool armored = false;
    int workFactor = 0;
    std::uint64_t bytes = 0;  // the file's length
};

// Checks what can be checked of a strong vault without its passphrase: the armor from end to end
// (for an armored file) and the header's layout up to its MAC line, whose value only the
// passphrase can check. A work factor outside 1..kAgeMaxWorkFactor fails as it does when opening.
StepResult CheckAgeLayout(VaultInput& input, AgeLayout& layout);
// What check reports of it.
std::string StrongLayoutReport(const AgeLayout& layout);

// A strong vault opened with one passphrase, in as many passes as a command needs: the slow
// derivation runs in the first pass only (AgePassphrase remembers its key).
class AgeVaultOpening {
public:
    AgeVaultOpening(VaultInput& input, std::string_view passphrase);
    AgeVaultOpening(const AgeVaultOpening&) = delete;
    AgeVaultOpening& operator=(const AgeVaultOpening&) = delete;

    // Reads the whole vault and checks every byte of it, handing nothing on: nothing of a
    // document goes anywhere before the vault is known to be sound. keyed, if given, is called
    // once the passphrase has been tried on the stanza (the slow step is over), with whether it
    // unlocked it.
    StepResult Verify(const std::function<void(bool unlocked)>& keyed = {});
    // A further pass that hands the document to write a chunk at a time, each only once its tag
    // has been checked. For a vault that Verify passed: one changed in place since fails as
    // damaged, what was written left as it is.
    StepResult Decrypt(const std::function<void(std::string_view document)>& write);

    // What the passes found: the work factor the header asks for (once the stanza was tried), and
    // the document's size (after a pass that opened the vault).
    int WorkFactor() const noexcept { return workFactor_; }
    std::uint64_t DocumentSize() const noexcept { return documentSize_; }

private:
    StepResult Pass(const std::function<void(std::string_view document)>& write,
                    const std::function<void(bool unlocked)>& keyed);

    VaultInput& input_;
    AgePassphrase passphrase_;
    int workFactor_ = 0;
    std::uint64_t documentSize_ = 0;
};

// AgeVaultOpening::Verify as a BackgroundCheck, for a command that seals a new document while the
// strong vault it replaces is checked. input must outlive it.
class AgeVaultCheck {
public:
    AgeVaultCheck(VaultInput& input, std::string_view passphrase);
    AgeVaultCheck(const AgeVaultCheck&) = delete;
    AgeVaultCheck& operator=(const AgeVaultCheck&) = delete;

    // Waits until the passphrase has been tried on the stanza, or the check has ended before, so
    // that the next scrypt derivation does not run beside this one (each takes its whole buffer);
    // gives the work factor of the vault (0 when the check ended before the stanza).
    int WaitUntilKeyed();
    BackgroundCheck& Check() noexcept { return check_; }

private:
    void NoteKeyed();

    AgeVaultOpening opening_;
    std::mutex mutex_;
    std::condition_variable keyedChanged_;
    bool keyed_ = false;
    // Last, so that its thread starts once everything it uses is made.
    BackgroundCheck check_;
};

}  // namespace vorlix::cli
