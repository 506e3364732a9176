#include "vault/text_transform.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "crypto/secure_wipe.h"
#include "vault/base64.h"
#include "vault/byte_stream.h"
#include "vault/cipher_stream.h"
#include "vault/cipher_stream_framing.h"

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

// The decoded bytes flow through the chain in pieces. The Base64 groups are decoded in whole
// decoder chunks; a group split between two pieces waits for the rest of it.
struct TextOpener::Work {
    framing::DecryptingChain chain;
    ByteStream decoded;
    std::string plaintext;
    ScopedWipe wipePlaintext{plaintext};
    std::array<char, 4> group{};  // the start of a group split between two pieces
    std::size_t grouped = 0;

    Work(const std::uint8_t* key, std::int32_t keyLength) : chain(key, keyLength) {
        decoded.Reserve(kDecodedPiece);
    }

    void operator()(const std::uint8_t* bytes, std::size_t count) {
        plaintext.append(AsText(bytes, count));
    }

    // Raises "Invalid Base64 Character" just as decoding the whole text would.
    void Decode(std::string_view text) {
        for (std::size_t done = 0; done < text.size(); done += kTextPiece) {
            ByteStream input = ByteStream::Borrowing(text.substr(done, kTextPiece));
            decoded.SetPosition(0);
            DecodeBase64Stream(input, decoded);
            chain.Add(decoded.Data(), decoded.Position(), *this);
        }
    }
};

TextOpener::TextOpener(const std::uint8_t* key, std::int32_t keyLength, std::size_t sizeHint)
    : work_(std::make_unique<Work>(key, keyLength)) {
    work_->plaintext.reserve(sizeHint / 4 * 3);
    PreferLargePages(work_->plaintext.data(), work_->plaintext.capacity());
}

TextOpener::~TextOpener() = default;

void TextOpener::Add(std::string_view vaultText) {
    Work& work = *work_;
    if (work.grouped > 0) {
        const std::size_t take = std::min(vaultText.size(), work.group.size() - work.grouped);
        std::copy_n(vaultText.begin(), take, work.group.begin() + work.grouped);
        work.grouped += take;
        vaultText.remove_prefix(take);
        if (work.grouped < work.group.size()) {
            return;
        }
        work.grouped = 0;
        work.Decode({work.group.data(), work.group.size()});
    }
    const std::size_t whole = vaultText.size() / 4 * 4;
    work.Decode(vaultText.substr(0, whole));
    work.grouped = vaultText.size() - whole;
    std::copy_n(vaultText.begin() + whole, work.grouped, work.group.begin());
}

std::string TextOpener::Finish() {
    Work& work = *work_;
    // A short last group fails as it would at the end of the whole text; every Base64 error comes
    // before a stream too short.
    work.Decode({work.group.data(), work.grouped});
    work.grouped = 0;
    work.chain.Finish(work);
    // What moving leaves behind in the member is wiped with it.
    return std::move(work.plaintext);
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
