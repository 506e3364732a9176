#include "vault/text_transform.h"

#include <algorithm>

#include "crypto/aes.h"
#include "vault/base64.h"
#include "vault/byte_stream.h"
#include "vault/cipher_stream.h"

namespace vorlix {

namespace {

// The cipher stream is encoded this many bytes at a time (whole groups of three), so each piece of
// text is appended to the result while it is still in the cache.
constexpr std::size_t kEncodePieceBytes = 3 * 16384;

std::string EncodeToText(ByteStream& cipherStream) {
    const std::uint8_t* bytes = cipherStream.Data();
    const std::size_t size = cipherStream.Size();
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    PreferLargePages(text.data(), text.capacity());
    ByteStream characters;
    characters.Reserve(kEncodePieceBytes / 3 * 4);
    for (std::size_t done = 0; done < size; done += kEncodePieceBytes) {
        const std::size_t piece = std::min(kEncodePieceBytes, size - done);
        ByteStream pieceBytes = ByteStream::Borrowing(
            std::string_view(reinterpret_cast<const char*>(bytes) + done, piece));
        characters.SetPosition(0);
        EncodeBase64Stream(pieceBytes, characters);
        text.append(reinterpret_cast<const char*>(characters.Data()), characters.Position());
    }
    return text;
}

}  // namespace

std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt) {
    // The input is read where it lies. Each stage sizes its output up front, and every stream that
    // held plaintext wipes itself when it goes, an exception included.
    ByteStream input = ByteStream::Borrowing(text);
    ByteStream middle;
    if (encrypt) {
        EncryptStreamCbc(input, middle, key, keyLength, true);
        middle.SetPosition(0);
        return EncodeToText(middle);
    }
    DecodeBase64Stream(input, middle);
    middle.SetPosition(0);
    ByteStream output;
    EncryptStreamCbc(middle, output, key, keyLength, false);
    // The decoded cipher stream goes before the plaintext is copied into the result.
    middle = ByteStream();
    std::string plaintext;
    plaintext.reserve(output.Size());
    PreferLargePages(plaintext.data(), plaintext.capacity());
    plaintext.assign(reinterpret_cast<const char*>(output.Data()), output.Size());
    return plaintext;
}

}  // namespace vorlix
