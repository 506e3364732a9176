#pragma once

// Runs a test once on each AES implementation this processor offers: both must give the same
// bytes, so every test that reaches AES can check both.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "crypto/aes.h"

namespace vorlix {

inline void PrintTo(AesImplementation implementation, std::ostream* out) {
    *out << (implementation == AesImplementation::Hardware ? "Hardware" : "Portable");
}

namespace test {

// A fixture whose parameter is the implementation; the previous choice comes back afterwards.
class AesImplementationTest : public ::testing::TestWithParam<AesImplementation> {
protected:
    void SetUp() override {
        previous_ = CurrentAesImplementation();
        ASSERT_TRUE(SelectAesImplementation(GetParam()));
    }
    void TearDown() override { SelectAesImplementation(previous_); }

private:
    AesImplementation previous_ = AesImplementation::Portable;
};

inline std::vector<AesImplementation> AvailableAesImplementations() {
    std::vector<AesImplementation> implementations = {AesImplementation::Portable};
    if (AesHardwareAvailable()) {
        implementations.push_back(AesImplementation::Hardware);
    }
    return implementations;
}

inline std::string AesImplementationName(
    const ::testing::TestParamInfo<AesImplementation>& parameter) {
    return parameter.param == AesImplementation::Hardware ? "Hardware" : "Portable";
}

}  // namespace test
}  // namespace vorlix

// Instantiates the parameterised suite `suite` over every available implementation.
#define VORLIX_ON_EACH_AES_IMPLEMENTATION(suite)                                                 \
    INSTANTIATE_TEST_SUITE_P(Implementations, suite,                                             \
                             ::testing::ValuesIn(::vorlix::test::AvailableAesImplementations()), \
                             ::vorlix::test::AesImplementationName)
