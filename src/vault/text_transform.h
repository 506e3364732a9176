#pragma once

#include <cstdint>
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

}  // namespace vorlix
