#include "vault/age_layout.h"

#include <algorithm>
#include <optional>
#include <string>

#include "vault/age_armor.h"
#include "vault/age_vault.h"

namespace vorlix {

// The header is read by an opener that may not derive anything: its bound of 0 makes it stop
// with AgeWorkFactorError as soon as the whole header has passed its grammar and the checks of
// the scrypt stanza, just before the derivation, so the stanza is judged by the same code that
// opens vaults.
struct AgeLayoutChecker::Work {
    enum class Form { Unknown, Binary, Armored } form = Form::Unknown;
    age::ArmorDecoder armor;
    std::string decoded;
    AgePassphrase noPassphrase{""};
    AgeOpener header{noPassphrase, [](std::string_view /*document*/) {}, /*maxWorkFactor=*/0};
    int workFactor = 0;

    // Hands bytes of the age file to the header reader until the header has come.
    void Header(std::string_view bytes, bool end) {
        if (workFactor != 0) {
            return;
        }
        try {
            header.Add(bytes);
            if (end) {
                header.Finish();
            }
        } catch (const AgeWorkFactorError& error) {
            workFactor = error.WorkFactor();
            if (workFactor > kAgeMaxWorkFactor) {
                throw AgeWorkFactorError(workFactor, kAgeMaxWorkFactor);
            }
        }
    }
};

AgeLayoutChecker::AgeLayoutChecker() : work_(std::make_unique<Work>()) {}

AgeLayoutChecker::~AgeLayoutChecker() = default;

void AgeLayoutChecker::Add(std::string_view fileBytes) {
    Work& work = *work_;
    if (work.form == Work::Form::Unknown && !fileBytes.empty()) {
        // Told apart as the opener tells them: anything but a binary file's version line is read
        // as armor.
        const char first = fileBytes.front();
        work.form = first == '-' || age::IsArmorWhitespace(first) ? Work::Form::Armored
                                                                  : Work::Form::Binary;
    }
    if (work.form != Work::Form::Armored) {
        work.Header(fileBytes, false);
        return;
    }
    // A slice at a time, so that a large piece is never held decoded whole.
    constexpr std::size_t kSlice = 64 * 1024;
    while (!fileBytes.empty()) {
        work.armor.Add(fileBytes.substr(0, kSlice), work.decoded);
        fileBytes.remove_prefix(std::min(fileBytes.size(), kSlice));
        work.Header(work.decoded, false);
        work.decoded.clear();
    }
}

void AgeLayoutChecker::Finish() {
    Work& work = *work_;
    if (work.form == Work::Form::Armored) {
        work.armor.Finish(work.decoded);
    }
    work.Header(work.decoded, true);
    work.decoded.clear();
}

bool AgeLayoutChecker::Armored() const noexcept {
    return work_->form == Work::Form::Armored;
}

int AgeLayoutChecker::WorkFactor() const noexcept {
    return work_->workFactor;
}

}  // namespace vorlix
