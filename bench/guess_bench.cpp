// What one guess at a passphrase costs an attacker who holds a copy of the vault, on one core:
// for a classic vault the fast digest of the candidate and the decryption of the first blocks to
// test the tag line; for a strong vault one scrypt derivation at the work factor of new vaults and
// the ChaCha20-Poly1305 unwrap of the file key. Guesses per second is the items_per_second counter.

#include <benchmark/benchmark.h>

#include <string>

#include "format/age/age_vault.h"
#include "format/classic/vault_document.h"

namespace vorlix::bench {
namespace {

// The passphrase guessed is never the vault's: every guess runs to its rejection.
std::string Candidate(std::int64_t guess) {
    return "candidate " + std::to_string(guess);
}

void BM_GuessClassic(benchmark::State& state) {
    VaultKeyBytes key{};
    DeriveVaultKey("the real passphrase", key);
    // The vault of an empty document: the tag line in the first blocks is all there is to test.
    const std::string vaultText = EncryptDocumentText("", key);
    std::int64_t guess = 0;
    for (auto _ : state) {
        DeriveVaultKey(Candidate(++guess), key);
        const DecryptedDocument outcome = DecryptVaultText(vaultText, key);
        if (outcome.outcome == OpenOutcome::Opened) {
            state.SkipWithError("a candidate opened the vault");
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuessClassic)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GuessStrong(benchmark::State& state) {
    const std::string vault =
        EncryptAgeDocument("", AgeFileWrap::Derive("the real passphrase", kAgeWorkFactor));
    std::int64_t guess = 0;
    for (auto _ : state) {
        // A fresh passphrase each time, so that no derivation is remembered between guesses.
        AgePassphrase passphrase(Candidate(++guess));
        AgeOpener opener(passphrase, [](std::string_view /*document*/) {});
        opener.Add(vault);
        if (opener.Finish() != OpenOutcome::WrongPassphrase) {
            state.SkipWithError("a candidate opened the vault");
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("work factor " + std::to_string(kAgeWorkFactor));
}
BENCHMARK(BM_GuessStrong)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorlix::bench
