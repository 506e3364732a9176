#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vorlix {

// Text to text through the cipher stream and Base64. Encrypting: plaintext -> cipher stream ->
// Base64 vault text; raises nothing but memory exhaustion. Decrypting: vault text -> bytes ->
// plaintext; lets through Exception("Invalid Base64 Character") and ECipherException("Invalid file
// format"). Working buffers that held plaintext are wiped before the call returns, also on an
// exception.
std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt);

// Encrypting a plaintext given as consecutive pieces (the tag line and the document, say): the
// vault text that TransformText makes of the pieces joined, without joining them.
std::string EncryptTextPieces(std::span<const std::string_view> plaintext, const std::uint8_t* key,
                              std::int32_t keyLength);

// Encrypting a plaintext that arrives piece by piece, the vault text leaving piece by piece, so
// that neither exists whole: Add the pieces in order, then Finish. The pieces handed to write,
// joined, are the vault text that TransformText makes of the plaintext pieces joined. Each sealer
// draws a fresh start value; its working state is wiped when it is destroyed.
class TextSealer {
public:
    using Writer = std::function<void(std::string_view vaultText)>;

    TextSealer(const std::uint8_t* key, std::int32_t keyLength, Writer write);
    TextSealer(const TextSealer&) = delete;
    TextSealer& operator=(const TextSealer&) = delete;
    ~TextSealer();

    void Add(std::string_view plaintext);
    // Writes the rest of the vault text; nothing may be added afterwards.
    void Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace vorlix
