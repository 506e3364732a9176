// The vault pipeline: the cipher stream alone and TransformText, both directions, from a short note
// to a large document. Throughput counts plaintext bytes in both directions, so the figures compare
// with the bare cipher.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_data.h"
#include "format/classic/byte_stream.h"
#include "format/classic/cipher_stream.h"
#include "format/classic/text_transform.h"

namespace vorlix::bench {
namespace {

// Built once on the first call and then shared, so the decrypt cases open their input with the
// same bytes that sealed it.
const std::vector<std::uint8_t>& Key() {
    static const std::vector<std::uint8_t> key = RandomBytes(32, 7);
    return key;
}

// The position goes back to 0 after the write, so that whoever reads the returned stream starts at
// its first byte.
ByteStream StreamOf(const std::string& bytes) {
    ByteStream stream;
    stream.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    stream.SetPosition(0);
    return stream;
}

std::string Sealed(const std::string& plaintext) {
    return TransformText(plaintext, Key().data(), 32, true);
}

// For decrypt, the source is swapped for its own ciphertext before the loop, which keeps that
// encryption out of the timing.
void BM_CipherStream(benchmark::State& state, bool encrypt) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string plaintext = RandomText(size, 13);
    ByteStream source = StreamOf(plaintext);
    if (!encrypt) {
        ByteStream cipherStream;
        EncryptStreamCbc(source, cipherStream, Key().data(), 32, true);
        source = cipherStream;
    }
    for (auto _ : state) {
        // Needed on every pass: the previous one has read the source, and the setup above may also
        // leave it away from the start.
        source.SetPosition(0);
        // A new stream for each pass, so the growth of its buffer is part of the measured time.
        ByteStream output;
        EncryptStreamCbc(source, output, Key().data(), 32, encrypt);
        benchmark::DoNotOptimize(output.Data());
    }
    // With an argument of 1024, 1000 iterations count as 1,024,000 bytes, whatever the
    // ciphertext's length.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK_CAPTURE(BM_CipherStream, encrypt, true)
    ->Arg(kKiB)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CipherStream, decrypt, false)
    ->Arg(kKiB)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_TransformText(benchmark::State& state, bool encrypt) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const std::string plaintext = RandomText(size, 17);
    // Sealing happens once, ahead of the loop, so decrypt runs time only the opening.
    const std::string input = encrypt ? plaintext : Sealed(plaintext);
    for (auto _ : state) {
        // The result is allocated and freed within the iteration, so both costs are counted.
        std::string output = TransformText(input, Key().data(), 32, encrypt);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK_CAPTURE(BM_TransformText, encrypt, true)
    ->Arg(kKiB)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_TransformText, decrypt, false)
    ->Arg(kKiB)
    ->Arg(kMiB)
    ->Arg(64 * kMiB)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace vorlix::bench
