// Prints, in hex, the classic vault's key for the passphrase given as the one argument: what the
// search of a locked editor's core (locked_core.sh) looks for.

#include <cstdio>
#include <string_view>

#include "crypto/secure_wipe.h"
#include "format/classic/vault_document.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_vault_key PASSPHRASE\n");
        return 2;
    }
    vorlix::VaultKeyBytes key{};
    vorlix::DeriveVaultKey(std::string_view(argv[1]), key);
    for (const auto byte : key) {
        std::printf("%02x", static_cast<unsigned>(byte));
    }
    std::printf("\n");
    vorlix::SecureWipe(key.data(), key.size());
    return 0;
}
