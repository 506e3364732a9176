// Two writers racing for the vault: a save paused right before it puts its file in the vault's
// place while another writer runs to its end. Whatever the other writer is, the save that comes
// second must fail and leave the other writer's version whole, never report success over a
// version it did not read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/posix_file_system.h"
#include "storage/vault_file.h"
#include "storage/vault_fingerprint.h"
#include "support/test_support.h"
#include "support/vault_files.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using namespace test;

const std::string kOursVault = "b3VycyBpcyB0aGUgc2Vjb25k";
const std::string kOthersVault = "b3RoZXIgd3JpdGVy";

// The real file system, with a step run right before the file takes the vault's place (the
// first exchange, or a rename), once.
class PausingFileSystem : public PosixFileSystem {
public:
    explicit PausingFileSystem(std::function<void()> beforeReplace,
                               TemporaryFiles kind = TemporaryFiles::UnnamedWherePossible)
        : PosixFileSystem(kind), beforeReplace_(std::move(beforeReplace)) {}

    FileResult Exchange(TemporaryFile& file, const fs::path& target) override {
        if (!file.holdsPrevious) {
            Pause();
        }
        ++exchanges;
        if (exchangeUnsupported) {
            return FileResult{false, "no exchange here", false, true};
        }
        FileResult exchanged = PosixFileSystem::Exchange(file, target);
        if (afterExchange) {
            std::exchange(afterExchange, {})();
        }
        return exchanged;
    }
    FileResult Rename(TemporaryFile& file, const fs::path& target, bool replace) override {
        Pause();
        return PosixFileSystem::Rename(file, target, replace);
    }

    int exchanges = 0;
    bool exchangeUnsupported = false;
    // Run once right after the first exchange.
    std::function<void()> afterExchange;

private:
    void Pause() {
        if (beforeReplace_) {
            std::exchange(beforeReplace_, {})();
        }
    }

    std::function<void()> beforeReplace_;
};

class WriterRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(vault_, kOldVault);
        std::string vaultText;
        ASSERT_TRUE(ReadVaultFile(vault_, vaultText, known_));
    }

    // Our save of kOursVault over the vault last read, with other run at the pause.
    FileResult SaveWhile(const std::function<void()>& other, bool exchangeUnsupported = false) {
        PausingFileSystem fileSystem(other);
        fileSystem.exchangeUnsupported = exchangeUnsupported;
        return WriteVaultFile(vault_, WholeVaultText(kOursVault),
                              {.lastKnown = &known_, .fileSystem = &fileSystem});
    }

    TempFolder folder_;
    const fs::path vault_ = folder_ / "Vorlix.bin";
    VaultFingerprint known_;
};

// Each kind of other writer, run while our save waits right before its replacement. Ours holds
// the folder's lock then, so the writer of this program waits for it, gives up waiting, compares
// (the vault is still the old one) and replaces; ours then finds a version it never read.
TEST_F(WriterRaceTest, TheSecondWriterIsRefusedAndTheFirstWritersVersionStands) {
    struct OtherWriter {
        const char* name;
        std::function<void(const fs::path& vault)> write;
    };
    const OtherWriter writers[] = {
        {"a rename over the vault, as a sync tool does",
         [](const fs::path& vault) {
             WriteFileBytes(vault.parent_path() / "synced", kOthersVault);
             fs::rename(vault.parent_path() / "synced", vault);
         }},
        {"a write into the vault itself",
         [](const fs::path& vault) { WriteFileBytes(vault, kOthersVault); }},
        {"another save of this program",
         [](const fs::path& vault) {
             std::string vaultText;
             VaultFingerprint theirs;
             ASSERT_TRUE(ReadVaultFile(vault, vaultText, theirs));
             const FileResult saved =
                 WriteVaultFile(vault, WholeVaultText(kOthersVault), {.lastKnown = &theirs});
             ASSERT_TRUE(saved) << saved.reason;
         }},
    };
    for (const OtherWriter& other : writers) {
        SCOPED_TRACE(other.name);
        WriteFileBytes(vault_, kOldVault);
        std::string vaultText;
        ASSERT_TRUE(ReadVaultFile(vault_, vaultText, known_));
        const VaultFingerprint before = known_;

        const FileResult result = SaveWhile([&] { other.write(vault_); });
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.changedOnDisk) << result.reason;
        EXPECT_EQ(ReadFileBytes(vault_), kOthersVault);
        EXPECT_EQ(folder_.Names(), kOnlyTheVault);
        EXPECT_EQ(known_, before);  // still what was read: the next save asks again
    }
}

// Without another writer the exchange is the whole replacement: one exchange, nothing swapped
// back, and the previous vault gone.
TEST_F(WriterRaceTest, AloneTheSaveExchangesOnceAndLeavesOnlyTheNewVault) {
    PausingFileSystem fileSystem({});
    ASSERT_TRUE(WriteVaultFile(vault_, WholeVaultText(kOursVault),
                               {.lastKnown = &known_, .fileSystem = &fileSystem}));
    EXPECT_EQ(fileSystem.exchanges, 1);
    EXPECT_EQ(ReadFileBytes(vault_), kOursVault);
    EXPECT_EQ(folder_.Names(), kOnlyTheVault);
}

// Where the file system cannot exchange, the save looks at the vault once more and renames: a
// writer that came before that look is still seen.
TEST_F(WriterRaceTest, WithoutAnExchangeTheLastLookStillSeesAnEarlierWriter) {
    const FileResult result = SaveWhile(
        [&] {
            WriteFileBytes(folder_ / "synced", kOthersVault);
            fs::rename(folder_ / "synced", vault_);
        },
        /*exchangeUnsupported=*/true);
    EXPECT_TRUE(result.changedOnDisk) << result.reason;
    EXPECT_EQ(ReadFileBytes(vault_), kOthersVault);

    PausingFileSystem fileSystem({});
    fileSystem.exchangeUnsupported = true;
    std::string vaultText;
    ASSERT_TRUE(ReadVaultFile(vault_, vaultText, known_));
    ASSERT_TRUE(WriteVaultFile(vault_, WholeVaultText(kOursVault),
                               {.lastKnown = &known_, .fileSystem = &fileSystem}));
    EXPECT_EQ(ReadFileBytes(vault_), kOursVault);
    EXPECT_EQ(folder_.Names(), kOnlyTheVault);
}

// A third writer that replaces the vault between the exchange and the swap back (one that gave
// up waiting for the lock): its version stays, and the version the exchange took out is kept
// under a lasting name, never deleted as a leftover.
TEST_F(WriterRaceTest, AVersionThatCannotBePutBackIsKeptBesideTheVault) {
    const auto renameOver = [&](const std::string& bytes) {
        WriteFileBytes(folder_ / "incoming", bytes);
        fs::rename(folder_ / "incoming", vault_);
    };
    PausingFileSystem fileSystem([&] { renameOver(kOthersVault); });
    fileSystem.afterExchange = [&] { renameOver("dGhpcmQgd3JpdGVy"); };
    const FileResult result = WriteVaultFile(vault_, WholeVaultText(kOursVault),
                                             {.lastKnown = &known_, .fileSystem = &fileSystem});
    EXPECT_TRUE(result.changedOnDisk) << result.reason;
    EXPECT_EQ(ReadFileBytes(vault_), "dGhpcmQgd3JpdGVy");
    const std::vector<std::string> names = folder_.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[1].starts_with("Vorlix.bin.kept-")) << names[1];
    EXPECT_EQ(ReadFileBytes(folder_ / names[1]), kOthersVault);
    EXPECT_NE(result.reason.find(names[1]), std::string::npos) << result.reason;
    // The next save leaves it alone.
    std::string vaultText;
    ASSERT_TRUE(ReadVaultFile(vault_, vaultText, known_));
    ASSERT_TRUE(WriteVaultFile(vault_, WholeVaultText(kOursVault), {.lastKnown = &known_}));
    EXPECT_EQ(folder_.Names(), names);
}

// A vault removed at the last moment is a change too; the save does not create it anew.
TEST_F(WriterRaceTest, AVaultRemovedAtTheLastMomentIsNotCreatedAnew) {
    const FileResult result = SaveWhile([&] { fs::remove(vault_); });
    EXPECT_TRUE(result.changedOnDisk) << result.reason;
    EXPECT_TRUE(folder_.Names().empty());
}

// A lock that another writer holds for longer than the wait delays a save but does not stop it:
// the comparison and the exchange still guard the vault.
TEST_F(WriterRaceTest, ALockHeldTooLongIsWaitedForThenTheSaveGoesOn) {
    const int folder = ::open(folder_.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    // Under a temporary name: a leftover, or the previous vault of a writer in the middle of its
    // exchange. Only a save that holds the lock may tell them apart.
    const std::string leftover = TemporaryNamePrefix(vault_) + "AbCd1234";
    WriteFileBytes(folder_ / leftover, kOthersVault);
    const FileResult result =
        WriteVaultFile(vault_, WholeVaultText(kOursVault), {.lastKnown = &known_});
    ::close(folder);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(ReadFileBytes(vault_), kOursVault);
    EXPECT_EQ(folder_.Names(), (std::vector<std::string>{leftover, "Vorlix.bin"}));

    ASSERT_TRUE(WriteVaultFile(vault_, WholeVaultText(kOursVault), {.lastKnown = &known_}));
    EXPECT_EQ(folder_.Names(), kOnlyTheVault);
}

// The folder's lock is held by one writer at a time: while one holds it, another waits for it and
// then goes on without it; once it is released, the next one takes it.
TEST(FolderLockTest, OnlyOneWriterHoldsTheFolderLock) {
    TempFolder folder;
    PosixFileSystem fileSystem;
    FolderLock first;
    ASSERT_TRUE(fileSystem.LockFolder(folder.Path(), first));
    FolderLock second;
    EXPECT_FALSE(fileSystem.LockFolder(folder.Path(), second));
    EXPECT_EQ(second.handle, kNoHandle);
    fileSystem.UnlockFolder(first);
    EXPECT_TRUE(fileSystem.LockFolder(folder.Path(), second));
    fileSystem.UnlockFolder(second);
}

// The first save of a new vault, through a named temporary file (where the file system cannot
// make unnamed ones), never replaces a vault that appeared at the last moment.
TEST(NewVaultRaceTest, ANamedFirstSaveLeavesAVaultThatAppearedAlone) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    PausingFileSystem fileSystem([&] { WriteFileBytes(vault, kOthersVault); },
                                 PosixFileSystem::TemporaryFiles::Named);
    VaultFingerprint none;
    const FileResult result = WriteVaultFile(vault, WholeVaultText(kOursVault),
                                             {.lastKnown = &none, .fileSystem = &fileSystem});
    EXPECT_TRUE(result.changedOnDisk) << result.reason;
    EXPECT_EQ(ReadFileBytes(vault), kOthersVault);
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

}  // namespace
}  // namespace vorlix
