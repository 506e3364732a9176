#include "vault/text_transform.h"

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

// Vault text to plaintext: the decoded bytes flow through the chain in pieces.
std::string Open(std::string_view vaultText, const std::uint8_t* key, std::int32_t keyLength) {
    framing::DecryptingChain chain(key, keyLength);
    std::string plaintext;
    ScopedWipe wipe(plaintext);
    plaintext.reserve(vaultText.size() / 4 * 3);
    PreferLargePages(plaintext.data(), plaintext.capacity());
    ByteStream decoded;
    decoded.Reserve(kDecodedPiece);
    const auto append = [&plaintext](const std::uint8_t* bytes, std::size_t count) {
        plaintext.append(AsText(bytes, count));
    };

    for (std::size_t done = 0; done < vaultText.size(); done += kTextPiece) {
        ByteStream text = ByteStream::Borrowing(vaultText.substr(done, kTextPiece));
        decoded.SetPosition(0);
        // Raises "Invalid Base64 Character" just as decoding the whole text would.
        DecodeBase64Stream(text, decoded);
        chain.Add(decoded.Data(), decoded.Position(), append);
    }
    // The whole text was decoded first, so a Base64 error always comes before a stream too short.
    chain.Finish(append);
    wipe.Keep();
    return plaintext;
}

}  // namespace

// Each piece of the cipher stream is encoded as soon as the chain hands it over; only its last
// piece may end in a short Base64 group.
struct TextSealer::Work {
    framing::EncryptingChain chain;
    ByteStream characters;
    Writer write;

    Work(const std::uint8_t* key, std::int32_t keyLength, Writer writer)
        : chain(key, keyLength), write(std::move(writer)) {
        characters.Reserve(framing::kFramingPiece / 3 * 4);
    }

    void operator()(const std::uint8_t* bytes, std::size_t count) {
        ByteStream input = ByteStream::Borrowing(AsText(bytes, count));
        characters.SetPosition(0);
        EncodeBase64Stream(input, characters);
        write(AsText(characters.Data(), characters.Position()));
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

std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt) {
    return encrypt ? Seal({&text, 1}, key, keyLength) : Open(text, key, keyLength);
}

std::string EncryptTextPieces(std::span<const std::string_view> plaintext, const std::uint8_t* key,
                              std::int32_t keyLength) {
    return Seal(plaintext, key, keyLength);
}

}  // namespace vorlix
