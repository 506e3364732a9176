// The primitives alone: the passphrase digest, one AES block on each implementation, and CBC over a
// whole buffer beside OpenSSL's AES-256-CBC on the same data, as the yardstick for the vault
// stream.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_data.h"
#include "crypto/aes.h"
#include "crypto/pi_digest.h"

namespace vorlix::bench {
namespace {

// Selects an implementation for one benchmark and restores the previous choice afterwards.
class ImplementationScope {
public:
    ImplementationScope(benchmark::State& state, AesImplementation implementation)
        : previous_(CurrentAesImplementation()) {
        // A skip set before the timed loop makes that loop run zero times, so the benchmark
        // reports an error instead of a figure taken on the wrong implementation.
        if (!SelectAesImplementation(implementation)) {
            state.SkipWithError("this processor has no AES instructions");
        }
    }
    ImplementationScope(const ImplementationScope&) = delete;
    ImplementationScope& operator=(const ImplementationScope&) = delete;
    // Runs after a skip too, so the benchmarks that follow start from the choice made at program
    // start.
    ~ImplementationScope() { SelectAesImplementation(previous_); }

private:
    AesImplementation previous_;
};

// Built on the first call and then shared, so every cipher here, OpenSSL's included, works under
// the same 32 bytes.
const std::vector<std::uint8_t>& Key() {
    static const std::vector<std::uint8_t> key = RandomBytes(32, 7);
    return key;
}

void BM_PiDigest(benchmark::State& state) {
    const std::vector<std::uint8_t> passphrase = RandomBytes(16, 3);
    std::uint8_t digest[32];
    for (auto _ : state) {
        PiDigest(digest, 32, passphrase.data(), 16);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_PiDigest);

// The scope comes before InitAes, so the key setup and the timed calls run under the same
// selection. Key setup stays outside the loop and is not timed.
void BM_AesBlock(benchmark::State& state, AesImplementation implementation, bool encrypt) {
    const ImplementationScope scope(state, implementation);
    AesContext context;
    InitAes(Key().data(), 32, context, encrypt);
    std::vector<std::uint8_t> block = RandomBytes(kAesBlockSize, 5);
    for (auto _ : state) {
        // The block is transformed in place: each pass takes the previous result as its input, so
        // successive calls cannot overlap and the time is that of one block after another.
        AesBlock(context, block.data());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(state.iterations() * kAesBlockSize);
}
BENCHMARK_CAPTURE(BM_AesBlock, portable_encrypt, AesImplementation::Portable, true);
BENCHMARK_CAPTURE(BM_AesBlock, portable_decrypt, AesImplementation::Portable, false);
BENCHMARK_CAPTURE(BM_AesBlock, hardware_encrypt, AesImplementation::Hardware, true);
BENCHMARK_CAPTURE(BM_AesBlock, hardware_decrypt, AesImplementation::Hardware, false);

// Seeds 9 and 11 are also those of BM_OpenSslAes256Cbc, which gives both the same input and
// starting chain value.
void BM_AesCbcBlocks(benchmark::State& state, AesImplementation implementation, bool encrypt) {
    const ImplementationScope scope(state, implementation);
    const auto size = static_cast<std::size_t>(state.range(0));
    AesContext context;
    InitAes(Key().data(), 32, context, encrypt);
    const std::vector<std::uint8_t> input = RandomBytes(size, 9);
    std::vector<std::uint8_t> output(size);
    std::vector<std::uint8_t> chain = RandomBytes(kAesBlockSize, 11);
    for (auto _ : state) {
        // The length is counted in blocks: 1 MiB is 65536 blocks of 16 bytes. Sizes must be
        // multiples of 16, or the tail would be counted as processed without being touched.
        AesCbcBlocks(context, chain.data(), input.data(), output.data(), size / kAesBlockSize);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
// Wall-clock time throughout: on a shared machine it is what a user waits, and what the vault
// benchmarks are compared with.
BENCHMARK_CAPTURE(BM_AesCbcBlocks, portable_encrypt, AesImplementation::Portable, true)
    ->Arg(kMiB)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AesCbcBlocks, portable_decrypt, AesImplementation::Portable, false)
    ->Arg(kMiB)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AesCbcBlocks, hardware_encrypt, AesImplementation::Hardware, true)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AesCbcBlocks, hardware_decrypt, AesImplementation::Hardware, false)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->UseRealTime();

// OpenSSL's AES-256-CBC without padding over the same buffers: the bare cipher at its best.
void BM_OpenSslAes256Cbc(benchmark::State& state, bool encrypt) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> input = RandomBytes(size, 9);
    const std::vector<std::uint8_t> iv = RandomBytes(kAesBlockSize, 11);
    // EVP_CipherUpdate may write up to one block more than it is given, hence the spare room.
    std::vector<std::uint8_t> output(size + kAesBlockSize);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    for (auto _ : state) {
        int written = 0;
        // The null test must come first, as the later calls use the context. Each pass initialises
        // again to restart from the same IV, so key setup is timed here. With padding off and
        // whole blocks, the update delivers all the output and no final call is needed. The length
        // is passed as an int, which 64 MiB fits.
        if (context == nullptr ||
            EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, Key().data(), iv.data(),
                              encrypt ? 1 : 0) != 1 ||
            EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
            EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                             static_cast<int>(size)) != 1) {
            // Inside the loop a skip does not end the iteration by itself; the break does.
            state.SkipWithError("OpenSSL refused the operation");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
// Same sizes and wall clock as the hardware CBC runs, so the rates compare directly.
BENCHMARK_CAPTURE(BM_OpenSslAes256Cbc, encrypt, true)->Arg(kMiB)->Arg(64 * kMiB)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenSslAes256Cbc, decrypt, false)->Arg(kMiB)->Arg(64 * kMiB)->UseRealTime();

}  // namespace
}  // namespace vorlix::bench
