// A save puts the new vault in place with a rename, or a link for a vault it creates, and then
// synchronises the vault's folder, so that the new name, not only the new bytes, is on the disk
// once the program has reported success. The real vorlix-vault seal, traced by strace.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/vault_file.h"
#include "support/test_support.h"
#include "traced_program.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPlacingCalls = {"rename", "renameat", "renameat2", "link",
                                                "linkat"};
const std::vector<std::string> kOpeningCalls = {"open", "openat"};
const std::vector<std::string> kSyncingCalls = {"fsync", "fdatasync"};

bool IsOneOf(const std::string& name, const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether path, as the program in folder named it, is wanted.
bool Names(const fs::path& folder, const std::string& path, const fs::path& wanted) {
    return fs::weakly_canonical(folder / path) == fs::weakly_canonical(wanted);
}

// What is missing after the last call that put the vault in place: an open of the vault's folder
// as a folder, and a synchronisation of that descriptor. Paths are relative to folder, the
// program's current directory.
std::string FolderSyncProblem(const std::vector<SystemCall>& calls, const fs::path& folder,
                              const fs::path& vault) {
    const auto placed = std::find_if(calls.rbegin(), calls.rend(), [&](const SystemCall& call) {
        const std::vector<std::string> paths = QuotedArguments(call.arguments);
        return IsOneOf(call.name, kPlacingCalls) && call.result == "0" && !paths.empty() &&
               Names(folder, paths.back(), vault);
    });
    if (placed == calls.rend()) {
        return "no rename or link put the vault in place";
    }
    for (auto open = placed.base(); open != calls.end(); ++open) {
        const std::vector<std::string> paths = QuotedArguments(open->arguments);
        if (!IsOneOf(open->name, kOpeningCalls) ||
            open->arguments.find("O_DIRECTORY") == std::string::npos || paths.empty() ||
            !Names(folder, paths.front(), vault.parent_path()) || open->result.empty() ||
            open->result.front() == '-') {
            continue;
        }
        const bool synced = std::any_of(open + 1, calls.end(), [&](const SystemCall& call) {
            return IsOneOf(call.name, kSyncingCalls) && call.arguments == open->result &&
                   call.result == "0";
        });
        if (synced) {
            return {};
        }
    }
    return "after \"" + placed->name + "(" + placed->arguments +
           ")\" the vault's folder was not opened as a folder and synchronised";
}

TEST(FolderSyncTest, ASaveSynchronisesTheVaultsFolderAfterPuttingTheVaultInPlace) {
    test::TempFolder scratch;
    const fs::path passphrase = scratch / "pw.pass";
    const fs::path document = scratch / "document.txt";
    test::WriteFileBytes(passphrase, "pw\n");
    test::WriteFileBytes(document, "a document\n");
    const fs::path folder = scratch / "current";
    fs::create_directory(folder);
    fs::create_directory(scratch / "elsewhere");

    struct Case {
        const char* name;
        fs::path vault;  // relative to folder, or absolute
        bool vaultBefore;
    };
    const Case cases[] = {
        {"a new vault", kVaultFileName, false},
        {"over a vault", kVaultFileName, true},
        {"a new vault in another folder", scratch / "elsewhere" / kVaultFileName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path vault = folder / c.vault;
        fs::remove(vault);
        const std::vector<std::string> seal = {VORLIX_VAULT_PROGRAM, "seal", "--passphrase-file",
                                               passphrase.string(), c.vault.string()};
        if (c.vaultBefore) {
            const RunEnding ending = RunBounded({seal, folder, document});
            ASSERT_EQ(ending.exitStatus, 0);
        }
        const fs::path trace = scratch / "trace";
        std::vector<std::string> line = StraceCommand(
            trace.string(),
            {"-e", "trace=open,openat,rename,renameat,renameat2,link,linkat,fsync,fdatasync"});
        line.insert(line.end(), seal.begin(), seal.end());
        const fs::path log = scratch / "log";
        const RunEnding ending = RunBounded({line, folder, document, log});
        ASSERT_EQ(ending.exitStatus, 0) << test::ReadFileBytes(log);
        EXPECT_EQ(FolderSyncProblem(ReadTrace(trace), folder, vault), "");
    }
}

}  // namespace
}  // namespace vorlix::testing
