#include "format/classic/text_transform.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "crypto/crypto_memory.h"
#include "crypto/secure_wipe.h"
#include "format/classic/base64.h"
#include "format/classic/byte_stream.h"
#include "format/classic/cipher_stream.h"
#include "format/classic/cipher_stream_framing.h"

namespace vorlix {

namespace {

// The three layers run a piece at a time, each piece staying in the cache from one layer to the
// next, so a large document never exists as a whole cipher stream: the only large buffer is the
// result. The pieces are whole Base64 groups, whole cipher blocks and, when decoding, whole
// decoder chunks, so the bytes are exactly those of the cipher stream and the Base64 codec run one
// after the other on whole streams, errors included.
constexpr std::size_t kTextPiece = 4 * 46 * 88;            // whole groups and 88-character chunks
constexpr std::size_t kDecodedPiece = kTextPiece / 4 * 3;  // at most what a text piece gives

std::string_view AsText(const std::uint8_t* bytes, std::size_t count) {
    return {reinterpret_cast<const char*>(bytes), count};
}

const std::uint8_t* AsBytes(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Plaintext to vault text in one string made to hold it.
std::string Seal(std::span<const std::string_view> plaintext, const std::uint8_t* key,
                 std::int32_t keyLength) {
    const std::size_t plaintextSize =
        std::accumulate(plaintext.begin(), plaintext.end(), std::size_t{0},
                        [](std::size_t sum, std::string_view piece) { return sum + piece.size(); });
    const std::size_t streamSize = framing::kBlock * (plaintextSize / framing::kBlock + 2);
    std::string text;
    text.reserve((streamSize + 2) / 3 * 4);
    PreferLargePages(text.data(), text.capacity());

    TextSealer sealer(key, keyLength, [&text](std::string_view piece) { text.append(piece); });
    for (const std::string_view piece : plaintext) {
        sealer.Add(piece);
    }
    sealer.Finish();
    return text;
}

}  // namespace

// Each piece of the cipher stream is encoded as soon as the chain hands it over; only its last
// piece may end in a short Base64 group.
struct TextSealer::Work {
    framing::EncryptingChain chain;
    std::array<std::uint8_t, framing::kFramingPiece / 3 * 4> characters;
    Writer write;

    Work(const std::uint8_t* key, std::int32_t keyLength, Writer writer)
        : chain(key, keyLength), write(std::move(writer)) {}

    void operator()(const std::uint8_t* bytes, std::size_t count) {
        write(AsText(characters.data(), EncodeBase64(bytes, count, characters.data())));
    }
};

TextSealer::TextSealer(const std::uint8_t* key, std::int32_t keyLength, Writer write)
    : work_(std::make_unique<Work>(key, keyLength, std::move(write))) {
    work_->chain.Start(MakeStartValue());
}

TextSealer::~TextSealer() = default;

void TextSealer::Add(std::string_view plaintext) {
    work_->chain.Add(AsBytes(plaintext), plaintext.size(), *work_);
}

void TextSealer::Finish() {
    work_->chain.Finish(*work_);
}

namespace {

// Base64 text in pieces of any length to the bytes it stands for, handed on a decoder chunk at a
// time. A group split between two pieces waits for the rest of it.
class PieceDecoder {
public:
    PieceDecoder() { decoded_.Reserve(kDecodedPiece); }

    // Raises "Invalid Base64 Character" just as decoding the whole text would.
    template <class Consume>
    void Add(std::string_view text, Consume&& consume) {
        if (grouped_ > 0) {
            const std::size_t take = std::min(text.size(), group_.size() - grouped_);
            std::copy_n(text.begin(), take, group_.begin() + grouped_);
            grouped_ += take;
            text.remove_prefix(take);
            if (grouped_ < group_.size()) {
                return;
            }
            grouped_ = 0;
            Decode({group_.data(), group_.size()}, consume);
        }
        const std::size_t whole = text.size() / 4 * 4;
        Decode(text.substr(0, whole), consume);
        grouped_ = text.size() - whole;
        std::copy_n(text.begin() + whole, grouped_, group_.begin());
    }

    // Characters of a group not yet whole, waiting for the rest of it.
    std::size_t Pending() const noexcept { return grouped_; }

    // A short last group fails as it would at the end of the whole text.
    template <class Consume>
    void Finish(Consume&& consume) {
        Decode({group_.data(), grouped_}, consume);
        grouped_ = 0;
    }

private:
    template <class Consume>
    void Decode(std::string_view text, Consume& consume) {
        for (std::size_t done = 0; done < text.size(); done += kTextPiece) {
            ByteStream input = ByteStream::Borrowing(text.substr(done, kTextPiece));
            decoded_.SetPosition(0);
            DecodeBase64Stream(input, decoded_);
            consume(decoded_.Data(), decoded_.Position());
        }
    }

    ByteStream decoded_;
    std::array<char, 4> group_{};  // the start of a group split between two pieces
    std::size_t grouped_ = 0;
};

}  // namespace

// The decoded bytes flow through the chain in pieces, and the plaintext out of it.
struct StreamOpener::Work {
    framing::DecryptingChain chain;
    PieceDecoder decoder;
    Writer write;

    Work(const std::uint8_t* key, std::int32_t keyLength, Writer writer)
        : chain(key, keyLength), write(std::move(writer)) {}

    void operator()(const std::uint8_t* bytes, std::size_t count) { write(AsText(bytes, count)); }
};

StreamOpener::StreamOpener(const std::uint8_t* key, std::int32_t keyLength, Writer write)
    : work_(std::make_unique<Work>(key, keyLength, std::move(write))) {}

StreamOpener::~StreamOpener() = default;

void StreamOpener::Add(std::string_view vaultText) {
    Work& work = *work_;
    work.decoder.Add(vaultText, [&work](const std::uint8_t* bytes, std::size_t count) {
        work.chain.Add(bytes, count, work);
    });
}

void StreamOpener::Finish() {
    Work& work = *work_;
    // Every Base64 error comes before a stream too short.
    work.decoder.Finish([&work](const std::uint8_t* bytes, std::size_t count) {
        work.chain.Add(bytes, count, work);
    });
    work.chain.Finish(work);
}

struct TextOpener::Work {
    std::string plaintext;
    ScopedWipe wipePlaintext{plaintext};
    StreamOpener opener;

    Work(const std::uint8_t* key, std::int32_t keyLength)
        : opener(key, keyLength, [this](std::string_view piece) { plaintext.append(piece); }) {}
};

TextOpener::TextOpener(const std::uint8_t* key, std::int32_t keyLength, std::size_t sizeHint)
    : work_(std::make_unique<Work>(key, keyLength)) {
    work_->plaintext.reserve(sizeHint / 4 * 3);
    PreferLargePages(work_->plaintext.data(), work_->plaintext.capacity());
}

TextOpener::~TextOpener() = default;

void TextOpener::Add(std::string_view vaultText) {
    work_->opener.Add(vaultText);
}

std::string TextOpener::Finish() {
    work_->opener.Finish();
    // What moving leaves behind in the member is wiped with it.
    return std::move(work_->plaintext);
}

// Counts what the decoder gives; the cipher stream's layout needs nothing else.
struct LayoutChecker::Work {
    PieceDecoder decoder;
    std::size_t streamSize = 0;

    void operator()(const std::uint8_t* /*bytes*/, std::size_t count) { streamSize += count; }
};

LayoutChecker::LayoutChecker() : work_(std::make_unique<Work>()) {}

LayoutChecker::~LayoutChecker() = default;

void LayoutChecker::Add(std::string_view vaultText) {
    work_->decoder.Add(vaultText, *work_);
}

std::size_t LayoutChecker::Finish() {
    Work& work = *work_;
    work.decoder.Finish(work);
    // The start block and the final block: what the decrypting chain needs before anything else.
    if (work.streamSize < 2 * framing::kBlock) {
        throw ECipherException(kInvalidFileFormatMessage);
    }
    return work.streamSize;
}

std::size_t LayoutChecker::FinishAfter(const LayoutChecker& head) {
    if (head.work_->decoder.Pending() != 0) {
        throw std::logic_error("LayoutChecker::FinishAfter: the first part ends inside a group");
    }
    // Groups never span the parts, so the second decodes exactly as it would after the first.
    work_->streamSize += head.work_->streamSize;
    return Finish();
}

std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt) {
    if (encrypt) {
        return Seal({&text, 1}, key, keyLength);
    }
    TextOpener opener(key, keyLength, text.size());
    opener.Add(text);
    return opener.Finish();
}

std::string EncryptTextPieces(std::span<const std::string_view> plaintext, const std::uint8_t* key,
                              std::int32_t keyLength) {
    return Seal(plaintext, key, keyLength);
}

}  // namespace vorlix
