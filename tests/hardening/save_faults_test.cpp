// Saving the vault with a fault injected at each step of the write, through the vault library's
// file-system seam: whatever fails, the previous vault stays byte for byte, nothing else is left in
// the folder, no file handle is lost, and the next save works.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/posix_file_system.h"
#include "storage/vault_file.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using namespace test;

enum class Step { Create, Write, FlushOpen, FlushClosed, Name, Rename };

struct Fault {
    const char* name;
    Step step;
    // For a write fault: how many bytes reach the file before the write fails, as on a disk that
    // fills up part-way; kAllButLast stands for one byte short of the whole text.
    std::size_t bytesWritten = 0;
};

constexpr std::size_t kAllButLast = static_cast<std::size_t>(-1);

// The real file system with one fault.
class FaultyFileSystem : public FileSystem {
public:
    explicit FaultyFileSystem(const Fault& fault) : fault_(fault) {}

    FileResult CreateTemporary(const fs::path& folder, std::string_view namePrefix,
                               const FileAttributes& attributes, TemporaryFile& file) override {
        if (fault_.step == Step::Create) {
            return {false, "injected: no space for a new file"};
        }
        return real_.CreateTemporary(folder, namePrefix, attributes, file);
    }

    FileResult Write(TemporaryFile& file, std::string_view bytes) override {
        if (fault_.step != Step::Write) {
            return real_.Write(file, bytes);
        }
        const std::size_t reach =
            fault_.bytesWritten == kAllButLast ? bytes.size() - 1 : fault_.bytesWritten;
        const FileResult partial = real_.Write(file, bytes.substr(0, reach));
        EXPECT_TRUE(partial) << partial.reason;
        return {false, "injected: disk full"};
    }

    FileResult Flush(TemporaryFile& file) override {
        if (fault_.step == Step::FlushOpen) {
            return {false, "injected: the disk refused to synchronise"};
        }
        if (fault_.step == Step::FlushClosed) {
            // The handle is gone, as after a close that reports a delayed write error.
            const FileResult flushed = real_.Flush(file);
            EXPECT_TRUE(flushed) << flushed.reason;
            return {false, "injected: error reported at close"};
        }
        return real_.Flush(file);
    }

    FileResult Name(TemporaryFile& file, std::string_view namePrefix) override {
        if (fault_.step == Step::Name) {
            return {false, "injected: cannot name the temporary file"};
        }
        return real_.Name(file, namePrefix);
    }

    FileResult Rename(TemporaryFile& file, const fs::path& target, bool replace) override {
        if (fault_.step == Step::Rename) {
            return {false, "injected: cannot replace the vault"};
        }
        return real_.Rename(file, target, replace);
    }

    FileResult Exchange(TemporaryFile& file, const fs::path& target) override {
        return real_.Exchange(file, target);
    }
    FileResult FinishExchange(TemporaryFile& file, const fs::path& target) override {
        return real_.FinishExchange(file, target);
    }
    FileResult RemoveTemporary(TemporaryFile& file) override { return real_.RemoveTemporary(file); }
    bool LockFolder(const fs::path& folder, FolderLock& lock) override {
        return real_.LockFolder(folder, lock);
    }
    void UnlockFolder(FolderLock& lock) override { real_.UnlockFolder(lock); }

private:
    Fault fault_;
    PosixFileSystem real_;
};

const Fault kFaults[] = {
    {"cannot create the temporary file", Step::Create},
    {"write fails before the first byte", Step::Write, 0},
    {"write fails after one byte", Step::Write, 1},
    {"write fails mid-file", Step::Write, 3000},
    {"write fails one byte short", Step::Write, kAllButLast},
    {"flush fails with the file open", Step::FlushOpen},
    {"flush fails after the file was closed", Step::FlushClosed},
    {"naming the temporary file fails", Step::Name},
    {"rename fails", Step::Rename},
};

std::size_t OpenHandleCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// A vault text longer than any partial write of the table, so every write fault cuts it short.
const std::string kNewVault(6000, 'N');
const std::string kOldVault = "b2xkIHZhdWx0IHRleHQ=";
const std::vector<std::string> kOnlyTheVault{std::string(kVaultFileName)};

TEST(SaveFaultTest, EveryFailedStepKeepsTheOldVaultAndLeavesNothingBehind) {
    const fs::perms oldPermissions =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder folder;
        const fs::path vault = folder / std::string(kVaultFileName);
        WriteFileBytes(vault, kOldVault);
        fs::permissions(vault, oldPermissions);
        const std::size_t handles = OpenHandleCount();

        FaultyFileSystem fileSystem(fault);
        const FileResult result =
            WriteVaultFile(vault, WholeVaultText(kNewVault), {.fileSystem = &fileSystem});

        EXPECT_FALSE(result);
        EXPECT_NE(result.reason.find("injected"), std::string::npos) << result.reason;
        EXPECT_EQ(ReadFileBytes(vault), kOldVault);
        EXPECT_EQ(fs::status(vault).permissions() & fs::perms::mask, oldPermissions);
        EXPECT_EQ(folder.Names(), kOnlyTheVault);
        EXPECT_EQ(OpenHandleCount(), handles);

        // Nothing of the failed attempt stands in the way of the next save.
        const FileResult retried = WriteVaultFile(vault, WholeVaultText(kNewVault));
        ASSERT_TRUE(retried) << retried.reason;
        EXPECT_EQ(ReadFileBytes(vault), kNewVault);
        EXPECT_EQ(folder.Names(), kOnlyTheVault);
    }
}

TEST(SaveFaultTest, AFailedFirstSaveLeavesNoVaultAtAll) {
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        TempFolder folder;
        FaultyFileSystem fileSystem(fault);
        EXPECT_FALSE(WriteVaultFile(folder / std::string(kVaultFileName), WholeVaultText(kNewVault),
                                    {.fileSystem = &fileSystem}));
        EXPECT_TRUE(folder.Names().empty());
    }
}

}  // namespace
}  // namespace vorlix
