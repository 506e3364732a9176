#include "format/classic/base64.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "format/exceptions.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VORLIX_BASE64_X86_VECTORS 1
#include <immintrin.h>
#endif

namespace vorlix {

namespace {

constexpr std::uint8_t kOther = 127;  // a character inside "+".."z" that is not in the alphabet
constexpr std::uint8_t kFirstCharacter = '+';
constexpr std::uint8_t kLastCharacter = 'z';
constexpr std::uint8_t kPad = '=';
constexpr std::uint8_t kOutOfRange = 0xFF;  // no value: the character is rejected

constexpr std::size_t kDecodeChunkCharacters = 88;  // 22 groups of four characters

// Large texts are worked in pieces that fit the first-level cache: whole groups on both sides, and
// for decoding whole chunks, so an error found in a piece can be reported chunk by chunk.
constexpr std::size_t kEncodePieceBytes = 12288;  // 4096 groups
constexpr std::size_t kEncodePieceCharacters = kEncodePieceBytes / 3 * 4;
constexpr std::size_t kDecodePieceCharacters = 46 * 4 * kDecodeChunkCharacters;  // 16192
constexpr std::size_t kDecodePieceBytes = kDecodePieceCharacters / 4 * 3;
// The vector decoder stores 32 bytes for every 24 it decodes.
constexpr std::size_t kDecodeSlack = 8;

constexpr std::array<std::uint8_t, 80> MakeDecodeTable() {
    std::array<std::uint8_t, 80> table{};
    for (auto& value : table) {
        value = kOther;
    }
    for (std::size_t i = 0; i < Base64Alphabet.size(); ++i) {
        table[static_cast<std::uint8_t>(Base64Alphabet[i]) - kFirstCharacter] =
            static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 80> kDecodeTable = MakeDecodeTable();

// The decode table widened to every byte, kOutOfRange outside "+".."z", so that one lookup both
// checks and translates a character.
constexpr std::array<std::uint8_t, 256> MakeCharacterValues() {
    std::array<std::uint8_t, 256> values{};
    for (std::size_t c = 0; c < values.size(); ++c) {
        values[c] = c >= kFirstCharacter && c <= kLastCharacter ? kDecodeTable[c - kFirstCharacter]
                                                                : kOutOfRange;
    }
    return values;
}

constexpr std::array<std::uint8_t, 256> kCharacterValues = MakeCharacterValues();

[[noreturn]] void RaiseInvalidCharacter() {
    throw Exception(kInvalidBase64CharacterMessage);
}

// ---- Encoding
// ------------------------------------------------------------------------------------

void EncodeGroupsScalar(const std::uint8_t* in, std::size_t groups, std::uint8_t* out) {
    for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
        const unsigned triple = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
        out[0] = static_cast<std::uint8_t>(Base64Alphabet[triple >> 18]);
        out[1] = static_cast<std::uint8_t>(Base64Alphabet[(triple >> 12) & 0x3F]);
        out[2] = static_cast<std::uint8_t>(Base64Alphabet[(triple >> 6) & 0x3F]);
        out[3] = static_cast<std::uint8_t>(Base64Alphabet[triple & 0x3F]);
    }
}

// The last one or two bytes of the input, with their padding.
void EncodeTail(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    const unsigned a = in[0];
    const unsigned b = count == 2 ? in[1] : 0;
    out[0] = static_cast<std::uint8_t>(Base64Alphabet[a >> 2]);
    out[1] = static_cast<std::uint8_t>(Base64Alphabet[((a & 0x03) << 4) | (b >> 4)]);
    out[2] = count == 2 ? static_cast<std::uint8_t>(Base64Alphabet[(b & 0x0F) << 2]) : kPad;
    out[3] = kPad;
}

// ---- Decoding
// ------------------------------------------------------------------------------------

struct ExactResult {
    std::size_t bytes = 0;       // bytes of the chunks decoded whole
    bool failed = false;         // a character outside the range, or a short last group
    std::size_t characters = 0;  // when failed: the end of the failing chunk
};

// The decoder's own rules, chunk by chunk, for text that starts at a chunk boundary: an "=" is
// tested only as third and fourth character, the 16 other characters inside the range decode as
// 127 (or-ed in and cut to 8 bits), and a chunk with a bad character gives nothing.
ExactResult DecodeExactly(const std::uint8_t* text, std::size_t count, std::uint8_t* out) {
    ExactResult result;
    for (std::size_t chunk = 0; chunk < count; chunk += kDecodeChunkCharacters) {
        const std::size_t chunkEnd = std::min(count, chunk + kDecodeChunkCharacters);
        std::size_t written = result.bytes;
        for (std::size_t group = chunk; group < chunkEnd; group += 4) {
            // A short last group comes only from a damaged text; it is rejected like a bad
            // character rather than completed from whatever a buffer held before.
            if (chunkEnd - group < 4) {
                result.failed = true;
                break;
            }
            const std::uint8_t* characters = text + group;
            const unsigned s1 = kCharacterValues[characters[0]];
            const unsigned s2 = kCharacterValues[characters[1]];
            const unsigned s3 = kCharacterValues[characters[2]];
            const unsigned s4 = kCharacterValues[characters[3]];
            if (((s1 | s2 | s3 | s4) & 0x80) != 0) {
                result.failed = true;
                break;
            }
            out[written++] = static_cast<std::uint8_t>((s1 << 2) | (s2 >> 4));
            if (characters[2] == kPad) {
                continue;
            }
            out[written++] = static_cast<std::uint8_t>((s2 << 4) | (s3 >> 2));
            if (characters[3] == kPad) {
                continue;
            }
            out[written++] = static_cast<std::uint8_t>((s3 << 6) | s4);
        }
        if (result.failed) {
            result.characters = chunkEnd;
            return result;
        }
        result.bytes = written;
    }
    return result;
}

#if defined(VORLIX_BASE64_X86_VECTORS)

#define VORLIX_AVX2_TARGET __attribute__((target("avx2")))

bool Avx2Available() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// 24 bytes to 32 characters per step. Each step reads 28 bytes, so the loop stops while at least
// 4 bytes of the input remain unread; returns the number of groups encoded.
VORLIX_AVX2_TARGET std::size_t EncodeGroupsAvx2(const std::uint8_t* in, std::size_t groups,
                                                std::uint8_t* out) {
    // Each 32-bit lane gets the three bytes of one group, in the order the shifts below need.
    const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0,
                                            2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    // Added to a class index below, turns each 6-bit value into its character.
    const __m256i offsets =
        _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0, 71, -4, -4,
                         -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    std::size_t done = 0;
    for (; (groups - done) * 3 >= 28; done += 8, in += 24, out += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12));
        __m256i bytes = _mm256_shuffle_epi8(_mm256_set_m128i(high, low), spread);
        // Four 6-bit values per lane, each in a byte of its own.
        const __m256i ac = _mm256_mulhi_epu16(
            _mm256_and_si256(bytes, _mm256_set1_epi32(0x0FC0FC00)), _mm256_set1_epi32(0x04000040));
        const __m256i bd = _mm256_mullo_epi16(
            _mm256_and_si256(bytes, _mm256_set1_epi32(0x003F03F0)), _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(ac, bd);
        // Class 0 for a..z, 1..10 for 0..9, 11 for "+", 12 for "/", 13 for A..Z.
        __m256i classes = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
        classes = _mm256_or_si256(classes, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        bytes = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, classes), values);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    }
    return done;
}

#define VORLIX_AVX512_VBMI_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

bool Avx512VbmiAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}

// 48 bytes to 64 characters per step, with byte permutes and a multishift: reads exactly its 48
// bytes; returns the number of groups encoded (a multiple of 16).
VORLIX_AVX512_VBMI_TARGET std::size_t EncodeGroupsAvx512Vbmi(const std::uint8_t* in,
                                                             std::size_t groups,
                                                             std::uint8_t* out) {
    // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its group (lowest first).
    const __m512i spread =
        _mm512_setr_epi32(0x01020001, 0x04050304, 0x07080607, 0x0A0B090A, 0x0D0E0C0D, 0x10110F10,
                          0x13141213, 0x16171516, 0x191A1819, 0x1C1D1B1C, 0x1F201E1F, 0x22232122,
                          0x25262425, 0x28292728, 0x2B2C2A2B, 0x2E2F2D2E);
    // Where each character's six bits start in its 64-bit lane: 10, 4, 22 and 16 for the first
    // group of the lane, 32 more for the second.
    const __m512i shifts = _mm512_set1_epi64(0x3036242A1016040A);
    const __m512i alphabet = _mm512_loadu_si512(Base64Alphabet.data());
    constexpr __mmask64 kFortyEightBytes = (__mmask64{1} << 48) - 1;
    // The zero-masking forms with every lane on: GCC 12 warns wrongly about the plain ones.
    constexpr __mmask64 kAll = ~__mmask64{0};
    std::size_t done = 0;
    for (; groups - done >= 16; done += 16, in += 48, out += 64) {
        const __m512i bytes = _mm512_maskz_loadu_epi8(kFortyEightBytes, in);
        const __m512i values = _mm512_maskz_multishift_epi64_epi8(
            kAll, shifts, _mm512_maskz_permutexvar_epi8(kAll, spread, bytes));
        // The permute looks at the low six bits of each value only.
        _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(kAll, values, alphabet));
    }
    return done;
}

// The 6-bit value of each ASCII character in the alphabet; 0x80 for every other one.
constexpr std::array<std::uint8_t, 128> MakeStrictValues() {
    std::array<std::uint8_t, 128> values{};
    for (auto& value : values) {
        value = 0x80;
    }
    for (std::size_t i = 0; i < Base64Alphabet.size(); ++i) {
        values[static_cast<std::uint8_t>(Base64Alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}
constexpr std::array<std::uint8_t, 128> kStrictValues = MakeStrictValues();

// After the multiply-adds below, each 32-bit lane holds its group's 24 bits, the first byte in
// bits 16 to 23: this order takes the three bytes of every lane, first byte first, to the front.
constexpr std::array<std::uint8_t, 64> MakeStrictPackOrder() {
    std::array<std::uint8_t, 64> order{};
    for (std::size_t lane = 0; lane < 16; ++lane) {
        for (std::size_t byte = 0; byte < 3; ++byte) {
            order[3 * lane + byte] = static_cast<std::uint8_t>(4 * lane + 2 - byte);
        }
    }
    return order;
}
constexpr std::array<std::uint8_t, 64> kStrictPackOrder = MakeStrictPackOrder();

// The strict decoding below, 64 characters to 48 bytes a step, for count a multiple of 64; writes
// exactly count / 4 * 3 bytes when it returns true.
VORLIX_AVX512_VBMI_TARGET bool DecodeStrictAvx512Vbmi(const std::uint8_t* text, std::size_t count,
                                                      std::uint8_t* out) {
    constexpr __mmask64 kAll = ~__mmask64{0};
    constexpr __mmask64 kFortyEightBytes = (__mmask64{1} << 48) - 1;
    const __m512i valuesLow = _mm512_loadu_si512(kStrictValues.data());
    const __m512i valuesHigh = _mm512_loadu_si512(kStrictValues.data() + 64);
    const __m512i pack = _mm512_loadu_si512(kStrictPackOrder.data());
    for (std::size_t i = 0; i < count; i += 64, out += 48) {
        const __m512i characters = _mm512_loadu_si512(text + i);
        // Bit 7 of the index chooses the high table: characters above 127 are caught by their own
        // top bit.
        const __m512i values =
            _mm512_maskz_permutex2var_epi8(kAll, valuesLow, characters, valuesHigh);
        if (_mm512_movepi8_mask(_mm512_or_si512(values, characters)) != 0) {
            return false;
        }
        const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
        const __m512i triples = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
        _mm512_mask_storeu_epi8(out, kFortyEightBytes,
                                _mm512_maskz_permutexvar_epi8(kAll, pack, triples));
    }
    return true;
}

// Decodes count characters (a multiple of 32) if every one is in the alphabet, with no "=" and
// none of the characters that decode as 127; returns false, having written an unspecified part of
// out, as soon as a block of 32 holds another character. out needs room for count / 4 * 3 + 8.
VORLIX_AVX2_TARGET bool DecodeStrictAvx2(const std::uint8_t* text, std::size_t count,
                                         std::uint8_t* out) {
    // A character is in the alphabet when the bit sets chosen by its low and its high nibble do not
    // meet; the high nibble (with "/" moved aside) then picks the offset to its 6-bit value.
    const __m256i lowNibbleBits =
        _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                         0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                         0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i highNibbleBits =
        _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i offsets =
        _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                         -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibbleMask = _mm256_set1_epi8(0x0F);
    const __m256i slash = _mm256_set1_epi8('/');
    // Packs four 6-bit values into three bytes per lane, then the 24 bytes to the front.
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                          1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i gather = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    for (std::size_t i = 0; i < count; i += 32, out += 24) {
        const __m256i characters = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(characters, 4), nibbleMask);
        const __m256i low = _mm256_and_si256(characters, nibbleMask);
        const __m256i lowBits = _mm256_shuffle_epi8(lowNibbleBits, low);
        const __m256i highBits = _mm256_shuffle_epi8(highNibbleBits, high);
        if (!_mm256_testz_si256(lowBits, highBits)) {
            return false;
        }
        const __m256i isSlash = _mm256_cmpeq_epi8(characters, slash);
        const __m256i roll = _mm256_shuffle_epi8(offsets, _mm256_add_epi8(isSlash, high));
        const __m256i values = _mm256_add_epi8(characters, roll);
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i triples = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(triples, pack), gather);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
    return true;
}

#endif

bool Available(Base64Implementation implementation) {
#if defined(VORLIX_BASE64_X86_VECTORS)
    static const bool avx2 = Avx2Available();
    // The AVX-512 code leaves its last groups to the AVX2 code.
    static const bool avx512Vbmi = avx2 && Avx512VbmiAvailable();
    switch (implementation) {
        case Base64Implementation::Scalar:
            return true;
        case Base64Implementation::Avx2:
            return avx2;
        case Base64Implementation::Avx512Vbmi:
            return avx512Vbmi;
    }
    return false;
#else
    return implementation == Base64Implementation::Scalar;
#endif
}

Base64Implementation WidestAvailable() {
    for (const Base64Implementation implementation :
         {Base64Implementation::Avx512Vbmi, Base64Implementation::Avx2}) {
        if (Available(implementation)) {
            return implementation;
        }
    }
    return Base64Implementation::Scalar;
}

// Chosen once from the processor, changed only by SelectBase64Implementation.
std::atomic<Base64Implementation>& Selected() {
    static std::atomic<Base64Implementation> selected{WidestAvailable()};
    return selected;
}

// The vector code the selected implementation allows; groups it leaves are done one by one.
void EncodeGroups(const std::uint8_t* in, std::size_t groups, std::uint8_t* out) {
    std::size_t done = 0;
#if defined(VORLIX_BASE64_X86_VECTORS)
    const Base64Implementation use = Selected().load(std::memory_order_relaxed);
    if (use == Base64Implementation::Avx512Vbmi) {
        done = EncodeGroupsAvx512Vbmi(in, groups, out);
    }
    if (use != Base64Implementation::Scalar) {
        done += EncodeGroupsAvx2(in + 3 * done, groups - done, out + 4 * done);
    }
#endif
    EncodeGroupsScalar(in + 3 * done, groups - done, out + 4 * done);
}

// Decodes a piece of strict alphabet characters (a multiple of 32) in one go where the selected
// implementation allows it; false means the piece must take the exact path.
bool DecodeStrict(const std::uint8_t* text, std::size_t count, std::uint8_t* out) {
#if defined(VORLIX_BASE64_X86_VECTORS)
    const Base64Implementation use = Selected().load(std::memory_order_relaxed);
    if (use == Base64Implementation::Avx512Vbmi) {
        const std::size_t whole = count / 64 * 64;
        if (!DecodeStrictAvx512Vbmi(text, whole, out)) {
            return false;
        }
        text += whole;
        out += whole / 4 * 3;
        count -= whole;
        if (count == 0) {
            return true;
        }
    }
    if (use != Base64Implementation::Scalar && count % 32 == 0) {
        return DecodeStrictAvx2(text, count, out);
    }
#endif
    (void)text;
    (void)count;
    (void)out;
    return false;
}

}  // namespace

const std::array<std::uint8_t, 80> Base64DecodeTable = kDecodeTable;

std::size_t EncodeBase64(const std::uint8_t* bytes, std::size_t count, std::uint8_t* text) {
    const std::size_t groups = count / 3;
    EncodeGroups(bytes, groups, text);
    std::size_t characters = 4 * groups;
    if (count % 3 != 0) {
        EncodeTail(bytes + 3 * groups, count % 3, text + characters);
        characters += 4;
    }
    return characters;
}

void EncodeBase64Stream(ByteStream& input, ByteStream& output) {
    const std::uint8_t* in = input.Data() + input.Position();
    const std::size_t count = input.Size() - input.Position();
    if (count == 0) {
        return;
    }
    output.Reserve(output.Position() + (count + 2) / 3 * 4);
    // Any run of whole groups encodes the same however the input is cut, so the output does not
    // depend on the piece size.
    std::array<std::uint8_t, kEncodePieceCharacters> text;
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(kEncodePieceBytes, count - done);
        output.Write(text.data(), EncodeBase64(in + done, piece, text.data()));
        done += piece;
    }
    input.SetPosition(input.Size());
}

void DecodeBase64Stream(ByteStream& input, ByteStream& output) {
    const std::size_t start = input.Position();
    const std::uint8_t* text = input.Data() + start;
    const std::size_t count = input.Size() - start;
    if (count == 0) {
        return;
    }
    output.Reserve(output.Position() + count / 4 * 3);
    std::array<std::uint8_t, kDecodePieceBytes + kDecodeSlack> bytes;
    for (std::size_t done = 0; done < count;) {
        const std::size_t piece = std::min(kDecodePieceCharacters, count - done);
        std::size_t written = piece / 4 * 3;
        // Vault texts are the alphabet throughout but for the padding at the end: nearly every
        // piece takes the fast path, and any other piece is decoded again by the exact rules.
        if (!DecodeStrict(text + done, piece, bytes.data())) {
            const ExactResult result = DecodeExactly(text + done, piece, bytes.data());
            if (result.failed) {
                output.Write(bytes.data(), result.bytes);
                input.SetPosition(start + done + result.characters);
                RaiseInvalidCharacter();
            }
            written = result.bytes;
        }
        output.Write(bytes.data(), written);
        done += piece;
    }
    input.SetPosition(input.Size());
}

bool Base64ImplementationAvailable(Base64Implementation implementation) noexcept {
    return Available(implementation);
}

Base64Implementation CurrentBase64Implementation() noexcept {
    return Selected().load(std::memory_order_relaxed);
}

bool SelectBase64Implementation(Base64Implementation implementation) noexcept {
    if (!Available(implementation)) {
        return false;
    }
    Selected().store(implementation, std::memory_order_relaxed);
    return true;
}

}  // namespace vorlix
