#include "vault/text_transform.h"

#include "crypto/aes.h"
#include "vault/base64.h"
#include "vault/byte_stream.h"
#include "vault/cipher_stream.h"

namespace vorlix {

std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt) {
    // All three streams wipe themselves when they go, so no copy of the plaintext outlives the
    // call.
    ByteStream input;
    ByteStream middle;
    ByteStream output;

    input.Reserve(text.size());
    input.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    input.SetPosition(0);

    if (encrypt) {
        // Reserving the known sizes up front spares the streams their growing copies.
        const std::size_t streamSize = kAesBlockSize * (text.size() / kAesBlockSize + 2);
        middle.Reserve(streamSize);
        EncryptStreamCbc(input, middle, key, keyLength, true);
        middle.SetPosition(0);
        output.Reserve(4 * ((streamSize + 2) / 3));
        EncodeBase64Stream(middle, output);
    } else {
        middle.Reserve(text.size() / 4 * 3);
        DecodeBase64Stream(input, middle);
        middle.SetPosition(0);
        output.Reserve(middle.Size());
        EncryptStreamCbc(middle, output, key, keyLength, false);
    }

    output.SetPosition(0);
    return std::string(reinterpret_cast<const char*>(output.Data()), output.Size());
}

}  // namespace vorlix
