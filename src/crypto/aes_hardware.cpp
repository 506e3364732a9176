#include "crypto/aes_hardware.h"

#include "crypto/secure_wipe.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VORLIX_AES_HARDWARE 1
#include <immintrin.h>

#include <array>
#include <type_traits>
#endif

namespace vorlix::aes_hardware {

#if defined(VORLIX_AES_HARDWARE)

// Only the functions that carry this attribute may use AES-NI and SSE4.1 instructions; everything
// else in the program stays runnable on any x86-64 processor.
#define VORLIX_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

constexpr int kMaxRounds = 14;
// Decryption is parallel in CBC: this many blocks go through the rounds side by side, which hides
// the latency of each round instruction.
constexpr std::size_t kParallelBlocks = 8;

using Keys = __m128i[kMaxRounds + 1];

// Wipes a key schedule held in vector form on every way out of the function that owns it.
class KeyWipe {
public:
    explicit KeyWipe(Keys& keys) noexcept : keys_(keys) {}
    KeyWipe(const KeyWipe&) = delete;
    KeyWipe& operator=(const KeyWipe&) = delete;
    ~KeyWipe() { SecureWipe(keys_, sizeof keys_); }

private:
    Keys& keys_;
};

VORLIX_AES_TARGET inline __m128i Load(const void* bytes) {
    return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
}

VORLIX_AES_TARGET inline void Store(void* bytes, __m128i value) {
    _mm_storeu_si128(static_cast<__m128i*>(bytes), value);
}

// The round keys of the schedule, as AES-NI takes them for encryption.
VORLIX_AES_TARGET void LoadEncryptionKeys(const std::uint32_t* roundKeys, int rounds, Keys& keys) {
    for (int r = 0; r <= rounds; ++r) {
        keys[r] = Load(roundKeys + 4 * r);
    }
}

// AES-NI decrypts with the equivalent inverse cipher, whose inner round keys are the encryption
// ones passed through InvMixColumns, in reverse order. They exist only for the length of one call.
VORLIX_AES_TARGET void LoadDecryptionKeys(const std::uint32_t* roundKeys, int rounds, Keys& keys) {
    keys[0] = Load(roundKeys + 4 * rounds);
    for (int r = 1; r < rounds; ++r) {
        keys[r] = _mm_aesimc_si128(Load(roundKeys + 4 * (rounds - r)));
    }
    keys[rounds] = Load(roundKeys);
}

template <int Rounds>
VORLIX_AES_TARGET inline __m128i Encrypt(__m128i state, const Keys& keys) {
    state = _mm_xor_si128(state, keys[0]);
    for (int r = 1; r < Rounds; ++r) {
        state = _mm_aesenc_si128(state, keys[r]);
    }
    return _mm_aesenclast_si128(state, keys[Rounds]);
}

template <int Rounds>
VORLIX_AES_TARGET inline __m128i Decrypt(__m128i state, const Keys& keys) {
    state = _mm_xor_si128(state, keys[0]);
    for (int r = 1; r < Rounds; ++r) {
        state = _mm_aesdec_si128(state, keys[r]);
    }
    return _mm_aesdeclast_si128(state, keys[Rounds]);
}

template <int Rounds>
VORLIX_AES_TARGET void CbcEncryptRounds(const Keys& keys, std::uint8_t* chainValue,
                                        const std::uint8_t* input, std::uint8_t* output,
                                        std::size_t blockCount) {
    if (blockCount == 0) {
        return;
    }
    // The chain is one long dependency through every round of every block, so nothing else may
    // sit on it. The next block's plaintext and the first round key are folded into a copy of the
    // last round key: the last round of block i, which ends by adding its round key, then gives
    // both cipher block i and block i + 1 ready for its second round.
    const __m128i lastAndFirstKey = _mm_xor_si128(keys[Rounds], keys[0]);
    __m128i state = _mm_xor_si128(_mm_xor_si128(Load(input), keys[0]), Load(chainValue));
    __m128i cipher = state;
    for (std::size_t i = 0;; ++i) {
        for (int r = 1; r < Rounds; ++r) {
            state = _mm_aesenc_si128(state, keys[r]);
        }
        cipher = _mm_aesenclast_si128(state, keys[Rounds]);
        Store(output + 16 * i, cipher);
        if (i + 1 == blockCount) {
            break;
        }
        // Loaded after block i is stored: output may be input, block for block.
        state = _mm_aesenclast_si128(state,
                                     _mm_xor_si128(lastAndFirstKey, Load(input + 16 * (i + 1))));
    }
    Store(chainValue, cipher);
}

template <int Rounds>
VORLIX_AES_TARGET void CbcDecryptRounds(const Keys& keys, std::uint8_t* chainValue,
                                        const std::uint8_t* input, std::uint8_t* output,
                                        std::size_t blockCount) {
    __m128i chain = Load(chainValue);
    std::size_t i = 0;
    for (; i + kParallelBlocks <= blockCount; i += kParallelBlocks) {
        // Every cipher block is loaded before any output is stored, so output may be input.
        __m128i cipher[kParallelBlocks];
        __m128i state[kParallelBlocks];
        for (std::size_t k = 0; k < kParallelBlocks; ++k) {
            cipher[k] = Load(input + 16 * (i + k));
            state[k] = _mm_xor_si128(cipher[k], keys[0]);
        }
        for (int r = 1; r < Rounds; ++r) {
            for (std::size_t k = 0; k < kParallelBlocks; ++k) {
                state[k] = _mm_aesdec_si128(state[k], keys[r]);
            }
        }
        for (std::size_t k = 0; k < kParallelBlocks; ++k) {
            state[k] = _mm_aesdeclast_si128(state[k], keys[Rounds]);
        }
        state[0] = _mm_xor_si128(state[0], chain);
        for (std::size_t k = 1; k < kParallelBlocks; ++k) {
            state[k] = _mm_xor_si128(state[k], cipher[k - 1]);
        }
        chain = cipher[kParallelBlocks - 1];
        for (std::size_t k = 0; k < kParallelBlocks; ++k) {
            Store(output + 16 * (i + k), state[k]);
        }
    }
    for (; i < blockCount; ++i) {
        const __m128i cipher = Load(input + 16 * i);
        Store(output + 16 * i, _mm_xor_si128(Decrypt<Rounds>(cipher, keys), chain));
        chain = cipher;
    }
    Store(chainValue, chain);
}

// Calls body with the schedule's round count as a compile-time constant, so the rounds of each
// count are fully unrolled.
template <class Body>
VORLIX_AES_TARGET void ForRounds(int rounds, Body body) {
    switch (rounds) {
        case 10:
            body(std::integral_constant<int, 10>{});
            break;
        case 11:
            body(std::integral_constant<int, 11>{});
            break;
        case 12:
            body(std::integral_constant<int, 12>{});
            break;
        case 13:
            body(std::integral_constant<int, 13>{});
            break;
        default:
            body(std::integral_constant<int, 14>{});
            break;
    }
}

// The work of each exported call runs out of line in WithRoundKeys, and the call then overwrites
// the stack that work used: the compiler may spill round keys held in registers beside the wiped
// key array, where no wipe of the array reaches them. kWorkStackBytes is more than WithRoundKeys
// ever puts on the stack.
constexpr std::size_t kWorkStackBytes = 2048;

[[gnu::noinline]] void WipeWorkStack() noexcept {
    std::array<std::uint8_t, kWorkStackBytes> stack;
    SecureWipe(stack.data(), stack.size());
}

enum class Direction { Encrypt, Decrypt };

// Loads the round keys for the direction and hands them to work, with the round count as a
// compile-time constant; the keys are wiped on the way out.
template <class Work>
[[gnu::noinline]] VORLIX_AES_TARGET void WithRoundKeys(const std::uint32_t* roundKeys, int rounds,
                                                       Direction direction, Work work) noexcept {
    Keys keys;
    const KeyWipe wipe(keys);
    if (direction == Direction::Encrypt) {
        LoadEncryptionKeys(roundKeys, rounds, keys);
    } else {
        LoadDecryptionKeys(roundKeys, rounds, keys);
    }
    ForRounds(rounds, [&](auto nr) VORLIX_AES_TARGET { work(nr, keys); });
}

}  // namespace

bool Available() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

void EncryptBlock(const std::uint32_t* roundKeys, int rounds, std::uint8_t* block) noexcept {
    WithRoundKeys(roundKeys, rounds, Direction::Encrypt,
                  [&](auto nr, const Keys& keys) VORLIX_AES_TARGET {
                      Store(block, Encrypt<nr()>(Load(block), keys));
                  });
    WipeWorkStack();
}

void DecryptBlock(const std::uint32_t* roundKeys, int rounds, std::uint8_t* block) noexcept {
    WithRoundKeys(roundKeys, rounds, Direction::Decrypt,
                  [&](auto nr, const Keys& keys) VORLIX_AES_TARGET {
                      Store(block, Decrypt<nr()>(Load(block), keys));
                  });
    WipeWorkStack();
}

void CbcEncrypt(const std::uint32_t* roundKeys, int rounds, std::uint8_t* chainValue,
                const std::uint8_t* input, std::uint8_t* output, std::size_t blockCount) noexcept {
    WithRoundKeys(roundKeys, rounds, Direction::Encrypt,
                  [&](auto nr, const Keys& keys) VORLIX_AES_TARGET {
                      CbcEncryptRounds<nr()>(keys, chainValue, input, output, blockCount);
                  });
    WipeWorkStack();
}

void CbcDecrypt(const std::uint32_t* roundKeys, int rounds, std::uint8_t* chainValue,
                const std::uint8_t* input, std::uint8_t* output, std::size_t blockCount) noexcept {
    WithRoundKeys(roundKeys, rounds, Direction::Decrypt,
                  [&](auto nr, const Keys& keys) VORLIX_AES_TARGET {
                      CbcDecryptRounds<nr()>(keys, chainValue, input, output, blockCount);
                  });
    WipeWorkStack();
}

#else

// No AES instructions on this processor family: the portable code does all the work.
bool Available() noexcept {
    return false;
}
void EncryptBlock(const std::uint32_t*, int, std::uint8_t*) noexcept {}
void DecryptBlock(const std::uint32_t*, int, std::uint8_t*) noexcept {}
void CbcEncrypt(const std::uint32_t*, int, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                std::size_t) noexcept {}
void CbcDecrypt(const std::uint32_t*, int, std::uint8_t*, const std::uint8_t*, std::uint8_t*,
                std::size_t) noexcept {}

#endif

}  // namespace vorlix::aes_hardware
