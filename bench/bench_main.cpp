// The entry point of every benchmark program: Google Benchmark's own, after one switch.
//
// VORLIX_AES=portable runs the whole program on the portable AES code, to see what the processor's
// AES instructions buy end to end.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "crypto/aes.h"
#include "crypto/crypto_memory.h"

int main(int argc, char** argv) {
    // As the programs do, so that scrypt is timed as they run it.
    vorlix::UseHugePagesForLargeCryptoBuffers();
    if (const char* choice = std::getenv("VORLIX_AES"); choice != nullptr) {
        if (std::strcmp(choice, "portable") == 0) {
            vorlix::SelectAesImplementation(vorlix::AesImplementation::Portable);
        } else if (std::strcmp(choice, "hardware") == 0) {
            if (!vorlix::SelectAesImplementation(vorlix::AesImplementation::Hardware)) {
                std::cerr << "VORLIX_AES=hardware: this processor has no AES instructions\n";
                return 2;
            }
        } else {
            std::cerr << "VORLIX_AES must be portable or hardware\n";
            return 2;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::AddCustomContext(
        "aes", vorlix::CurrentAesImplementation() == vorlix::AesImplementation::Hardware
                   ? "hardware"
                   : "portable");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
