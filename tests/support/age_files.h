#pragma once

// What the tests of strong vaults share: the age file inside an armor.

#include <string>
#include <string_view>

#include "format/age/age_armor.h"

namespace vorlix::test {

// The binary age file that an armored one holds.
inline std::string Unarmor(std::string_view armored) {
    age::ArmorDecoder decoder;
    std::string binary;
    decoder.Add(armored, binary);
    decoder.Finish(binary);
    return binary;
}

}  // namespace vorlix::test
