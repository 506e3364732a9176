#pragma once

#include <cstdint>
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

}  // namespace vorlix
