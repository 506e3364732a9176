/*
 * Gives the strong vault errors their messages: a format error shows the shared text and keeps its
 * reason apart.
 */
#include "format/exceptions.h"

#include <string>

namespace vorlix {

AgeFormatError::AgeFormatError(std::string_view reason)
    : ECipherException(kInvalidFileFormatMessage), reason_(reason) {}

namespace {

// With 25 and 20 the message ends "25; only 1 to 20 are opened".
std::string WorkFactorMessage(int workFactor, int bound) {
    return "The vault asks for scrypt work factor " + std::to_string(workFactor) + "; only 1 to " +
           std::to_string(bound) + " are opened";
}

}  // namespace

AgeWorkFactorError::AgeWorkFactorError(int workFactor, int bound)
    : Exception(WorkFactorMessage(workFactor, bound)), workFactor_(workFactor) {}

}  // namespace vorlix
