#pragma once

// The oracle library's AES for the cipher stream tests.

#include <gtest/gtest.h>

#include "support/library_oracle.h"
#include "support/test_support.h"

namespace vorlix::test {

// AES in ECB mode (no iv) or CBC mode, no padding, in either direction.
inline Bytes OpenSslAes(const Bytes& key, const Bytes* iv, const Bytes& input, bool encrypt) {
    return OracleAes(key, iv ? *iv : Bytes{}, encrypt, input);
}

}  // namespace vorlix::test
