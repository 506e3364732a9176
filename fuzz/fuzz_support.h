#pragma once

// What the fuzz targets share: a failed invariant aborts with its name (so the fuzzer keeps the
// input and a corpus replay fails), a decoding step is run with only the two decoding errors
// allowed out, and the shape of a vault text is judged without the decoder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "format/classic/byte_stream.h"
#include "format/exceptions.h"

namespace vorlix::fuzz {

[[noreturn]] inline void Fail(const char* invariant) {
    std::fprintf(stderr, "invariant broken: %s\n", invariant);
    std::abort();
}

inline void Check(bool holds, const char* invariant) {
    if (!holds) {
        Fail(invariant);
    }
}

enum class DecodeError { None, InvalidBase64Character, InvalidFileFormat };

// Runs step and names the decoding error it raised. The Base64 error is the base class itself and
// the format error is ECipherException, each with its one message; any other exception is a
// finding.
template <typename Step>
DecodeError RunDecoding(Step&& step) {
    try {
        step();
        return DecodeError::None;
    } catch (const ECipherException& error) {
        Check(error.Message() == kInvalidFileFormatMessage, "ECipherException has its message");
        return DecodeError::InvalidFileFormat;
    } catch (const Exception& error) {
        Check(typeid(error) == typeid(Exception), "the Base64 error is Exception itself");
        Check(error.Message() == kInvalidBase64CharacterMessage,
              "the Base64 error has its message");
        return DecodeError::InvalidBase64Character;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected exception: %s\n", error.what());
        Fail("only the two decoding errors leave a decoder");
    }
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline ByteStream StreamOf(std::string_view bytes) {
    ByteStream stream;
    stream.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    stream.SetPosition(0);
    return stream;
}

inline std::string BytesOf(const ByteStream& stream) {
    return {reinterpret_cast<const char*>(stream.Data()), stream.Size()};
}

inline constexpr std::size_t kNoBadGroup = std::string::npos;

// The offset of the first group of four characters that the decoder must reject: one that is cut
// short by the end of the text or holds a byte outside "+" to "z". kNoBadGroup when there is none.
inline std::size_t FirstBadGroup(std::string_view text) {
    for (std::size_t group = 0; group < text.size(); group += 4) {
        if (text.size() - group < 4) {
            return group;
        }
        for (std::size_t k = group; k < group + 4; ++k) {
            if (text[k] < '+' || text[k] > 'z') {
                return group;
            }
        }
    }
    return kNoBadGroup;
}

// How many bytes a text of whole, in-range groups decodes to: a group gives one byte when its third
// character is "=", two when only its fourth is, three otherwise.
inline std::size_t DecodedSize(std::string_view text) {
    std::size_t size = 0;
    for (std::size_t group = 0; group + 4 <= text.size(); group += 4) {
        size += text[group + 2] == '=' ? 1 : text[group + 3] == '=' ? 2 : 3;
    }
    return size;
}

// The length of the vault text for a plaintext of plaintextSize bytes: the cipher stream has a
// start block, the whole blocks and a final block, and Base64 gives four characters per three
// bytes begun.
inline std::size_t VaultTextSize(std::size_t plaintextSize) {
    const std::size_t streamSize = 16 * (plaintextSize / 16 + 2);
    return 4 * ((streamSize + 2) / 3);
}

}  // namespace vorlix::fuzz
