#include "format/age/age_layout.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "format/age/age_armor.h"
#include "format/age/age_header.h"
#include "format/age/age_vault.h"

namespace vorlix {

// The header is read by the same grammar and the same judgement of its scrypt stanza as opening
// a vault uses; what follows it is payload, of which only the length can be judged without the
// key.
struct AgeLayoutChecker::Work {
    enum class Form { Unknown, Binary, Armored } form = Form::Unknown;
    age::ArmorDecoder armor;
    std::string decoded;
    age::HeaderReader header;
    int workFactor = 0;
    std::uint64_t payload = 0;  // the bytes after the header, counted

    // Hands bytes of the age file to the header reader until the header has come, then judges
    // its stanza; the rest is counted as payload.
    void Header(std::string_view bytes) {
        if (header.Complete()) {
            payload += bytes.size();
            return;
        }
        const std::size_t taken = header.Add(bytes);
        if (!header.Complete()) {
            return;
        }
        payload += bytes.size() - taken;
        workFactor = age::ReadScryptStanza(header.Result()).workFactor;
        if (workFactor > kAgeMaxWorkFactor) {
            throw AgeWorkFactorError(workFactor, kAgeMaxWorkFactor);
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
        work.Header(fileBytes);
        return;
    }
    // A slice at a time, so that a large piece is never held decoded whole.
    constexpr std::size_t kSlice = 64 * 1024;
    while (!fileBytes.empty()) {
        work.armor.Add(fileBytes.substr(0, kSlice), work.decoded);
        fileBytes.remove_prefix(std::min(fileBytes.size(), kSlice));
        work.Header(work.decoded);
        work.decoded.clear();
    }
}

void AgeLayoutChecker::Finish() {
    Work& work = *work_;
    if (work.form == Work::Form::Armored) {
        work.armor.Finish(work.decoded);
    }
    work.Header(work.decoded);
    work.decoded.clear();
    if (work.form == Work::Form::Unknown) {
        throw AgeFormatError("empty file");
    }
    if (!work.header.Complete()) {
        throw AgeFormatError("the file ends inside its header");
    }
    CheckAgePayloadLength(work.payload);
}

bool AgeLayoutChecker::Armored() const noexcept {
    return work_->form == Work::Form::Armored;
}

int AgeLayoutChecker::WorkFactor() const noexcept {
    return work_->workFactor;
}

}  // namespace vorlix
