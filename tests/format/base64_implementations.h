#pragma once

// Runs a test once on each Base64 implementation this processor offers: all must give the same
// bytes and the same errors, so every codec test can check each of them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "format/classic/base64.h"

namespace vorlix {

inline std::string Base64ImplementationName(Base64Implementation implementation) {
    switch (implementation) {
        case Base64Implementation::Scalar:
            return "Scalar";
        case Base64Implementation::Avx2:
            return "Avx2";
        case Base64Implementation::Avx512Vbmi:
            return "Avx512Vbmi";
    }
    return "Unknown";
}

inline void PrintTo(Base64Implementation implementation, std::ostream* out) {
    *out << Base64ImplementationName(implementation);
}

namespace test {

// A fixture whose parameter is the implementation; the previous choice comes back afterwards.
class Base64ImplementationTest : public ::testing::TestWithParam<Base64Implementation> {
protected:
    void SetUp() override {
        previous_ = CurrentBase64Implementation();
        ASSERT_TRUE(SelectBase64Implementation(GetParam()));
    }
    void TearDown() override { SelectBase64Implementation(previous_); }

private:
    Base64Implementation previous_ = Base64Implementation::Scalar;
};

inline std::vector<Base64Implementation> AvailableBase64Implementations() {
    std::vector<Base64Implementation> available;
    for (const Base64Implementation implementation :
         {Base64Implementation::Scalar, Base64Implementation::Avx2,
          Base64Implementation::Avx512Vbmi}) {
        if (Base64ImplementationAvailable(implementation)) {
            available.push_back(implementation);
        }
    }
    return available;
}

}  // namespace test
}  // namespace vorlix

// Instantiates the parameterised suite `suite` over every available implementation.
#define VORLIX_ON_EACH_BASE64_IMPLEMENTATION(suite)                                     \
    INSTANTIATE_TEST_SUITE_P(                                                           \
        Implementations, suite,                                                         \
        ::testing::ValuesIn(::vorlix::test::AvailableBase64Implementations()),          \
        [](const ::testing::TestParamInfo<::vorlix::Base64Implementation>& parameter) { \
            return ::vorlix::Base64ImplementationName(parameter.param);                 \
        })
