#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/program_runner.h"

namespace vorlix::cli::test {

inline std::string AllByteValues() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// By default larger than one read of standard input, many cipher blocks and several age chunks
// long.
inline std::string LargeDocument(std::size_t size = 200'000) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    }
    return bytes;
}

// Each test gets a folder of its own, the current directory of every run of the program.
class VaultToolTest : public ::testing::Test {
protected:
    const fs::path& Folder() const { return folder_.Path(); }
    fs::path DefaultVault() const { return Folder() / "Vorlix.bin"; }

    // Writes a passphrase file into the folder and gives its name for --passphrase-file.
    std::string PassphraseFile(const std::string& name, std::string_view bytes) const {
        WriteBytes(Folder() / name, bytes);
        return name;
    }

    ProgramRun Tool(const std::vector<std::string>& arguments, std::string_view input = {},
                    Output output = Output::Captured) const {
        return RunProgram(Folder(), arguments, input, output);
    }

    // Seals document into the default vault under passphrase (given as a file's first line).
    void Seal(std::string_view document, std::string_view passphrase) const {
        const std::string file = PassphraseFile("seal.pass", std::string(passphrase) + "\n");
        const ProgramRun run = Tool({"seal", "--passphrase-file", file}, document);
        ASSERT_EQ(run.ending.exitStatus, 0) << run.err;
    }

private:
    TempFolder folder_;
};

}  // namespace vorlix::cli::test
