// Writes the recovery copy of the vault in the current folder as the editor does when typing
// pauses, for the tests that kill a save at each of its system calls:
//
//   recovery_copy_writer PASSPHRASE_FILE DOCUMENT_FILE
//
// The passphrase is the file's first line; the document is the whole second file.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "format/classic/vault_document.h"
#include "storage/recovery_copy.h"
#include "storage/vault_file.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: recovery_copy_writer PASSPHRASE_FILE DOCUMENT_FILE\n";
        return 2;
    }
    std::string passphrase;
    std::getline(std::ifstream(argv[1], std::ios::binary), passphrase);
    std::ifstream input(argv[2], std::ios::binary);
    const std::string document{std::istreambuf_iterator<char>(input), {}};
    vorlix::VaultKeyBytes key{};
    vorlix::DeriveVaultKey(passphrase, key);
    const vorlix::FileResult written = vorlix::WriteRecoveryCopy(
        vorlix::kVaultFileName, vorlix::EncryptDocumentText(document, key));
    if (!written) {
        std::cerr << written.reason << '\n';
        return 4;
    }
    return 0;
}
