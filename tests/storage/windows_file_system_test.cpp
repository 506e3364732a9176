// The Windows file layer on a real folder: a new vault placed and never put over another, an
// existing one replaced, no exchange, the clean-up of abandoned temporary files that spares the
// vault and a running save, the writers' lock, and the pending file removed for an ending process;
// in a plain folder and in one whose name no ANSI code page holds.

#include "storage/windows_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace vorlix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "Vorlix.bin.";
// Every byte that a text mode would change or stop at.
const std::string kDocument("one\0\x1a\r\n\r\xff two\n", 14);

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::wstring> Names(const fs::path& folder) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class WindowsFileSystemTest : public ::testing::TestWithParam<std::wstring> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  (L"vorlix-files-" + std::to_wstring(std::random_device{}())) / GetParam();
        fs::create_directories(folder_);
        vault_ = folder_ / L"Vorlix.bin";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_.parent_path(), ignored);
    }

    // A temporary file holding bytes, flushed.
    TemporaryFile Written(std::string_view bytes, const FileAttributes& attributes = {}) {
        TemporaryFile file;
        const FileResult made = files_.CreateTemporary(folder_, kPrefix, attributes, file);
        EXPECT_TRUE(made) << made.reason;
        EXPECT_TRUE(files_.Write(file, bytes));
        EXPECT_TRUE(files_.Flush(file));
        EXPECT_TRUE(files_.Name(file, kPrefix));
        return file;
    }

    WindowsFileSystem files_;
    fs::path folder_;
    fs::path vault_;
};

TEST_P(WindowsFileSystemTest, ANewVaultIsPlacedByteForByteAndNeverPutOverAnother) {
    TemporaryFile file = Written(kDocument);
    EXPECT_TRUE(file.path.filename().string().starts_with(kPrefix));
    const FileResult placed = files_.Rename(file, vault_, false);
    ASSERT_TRUE(placed) << placed.reason;
    EXPECT_EQ(Read(vault_), kDocument);
    EXPECT_EQ(file.handle, kNoHandle);

    TemporaryFile second = Written("another writer");
    const FileResult refused = files_.Rename(second, vault_, false);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.changedOnDisk);
    EXPECT_TRUE(files_.RemoveTemporary(second));
    EXPECT_EQ(Read(vault_), kDocument);
    EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Vorlix.bin"});
}

TEST_P(WindowsFileSystemTest, AnExistingVaultIsReplacedAndThereIsNoExchange) {
    TemporaryFile first = Written("first");
    ASSERT_TRUE(files_.Rename(first, vault_, false));
    FileAttributes keep;
    keep.original = vault_;
    TemporaryFile file = Written(kDocument, keep);
    const FileResult exchanged = files_.Exchange(file, vault_);
    EXPECT_FALSE(exchanged);
    EXPECT_TRUE(exchanged.unsupported);
    const FileResult replaced = files_.Rename(file, vault_, true);
    ASSERT_TRUE(replaced) << replaced.reason;
    EXPECT_EQ(Read(vault_), kDocument);
    EXPECT_EQ(Names(folder_), std::vector<std::wstring>{L"Vorlix.bin"});
}

TEST_P(WindowsFileSystemTest, OnlyAbandonedTemporaryFilesAreRemoved) {
    TemporaryFile first = Written("vault");
    ASSERT_TRUE(files_.Rename(first, vault_, false));
    { std::ofstream(folder_ / L"Vorlix.bin.abandoned") << "left by a killed save"; }
    { std::ofstream(folder_ / L"Vorlix.bi") << "not a temporary file"; }
    TemporaryFile running = Written("a save in progress");
    files_.RemoveAbandoned(folder_, kPrefix);
    EXPECT_TRUE(fs::exists(running.path));
    EXPECT_FALSE(fs::exists(folder_ / L"Vorlix.bin.abandoned"));
    // The wildcard "Vorlix.bin.*" also matches the vault itself, which stays.
    EXPECT_EQ(Read(vault_), "vault");
    EXPECT_TRUE(fs::exists(folder_ / L"Vorlix.bi"));
    EXPECT_TRUE(files_.RemoveTemporary(running));
    EXPECT_FALSE(fs::exists(running.path.empty() ? folder_ / L"none" : running.path));
}

TEST_P(WindowsFileSystemTest, TheWritersLockIsHeldByOneAndLeavesNothingBehind) {
    FolderLock first;
    FolderLock second;
    ASSERT_TRUE(files_.LockFolder(folder_, first));
    EXPECT_FALSE(files_.LockFolder(folder_, second));  // after kFolderLockWait
    files_.UnlockFolder(first);
    ASSERT_TRUE(files_.LockFolder(folder_, second));
    files_.UnlockFolder(second);
    EXPECT_TRUE(Names(folder_).empty());
}

TEST_P(WindowsFileSystemTest, AnEndingProcessRemovesThePendingTemporaryFile) {
    // While the save still holds its file, as when the console closes in the middle of one.
    TemporaryFile file = Written(kDocument);
    const fs::path name = file.path;
    RemovePendingTemporaryFile();
    EXPECT_TRUE(files_.RemoveTemporary(file));
    EXPECT_FALSE(fs::exists(name));
    TemporaryFile placed = Written(kDocument);
    ASSERT_TRUE(files_.Rename(placed, vault_, false));
    RemovePendingTemporaryFile();  // nothing pending any more: the vault stays
    EXPECT_EQ(Read(vault_), kDocument);
}

INSTANTIATE_TEST_SUITE_P(Folders, WindowsFileSystemTest,
                         ::testing::Values(std::wstring(L"plain"),
                                           std::wstring(L"\u00fc\u20ac \u4e2d\u6587 \u0416")),
                         [](const auto& parameter) {
                             return parameter.index == 0 ? std::string("Plain")
                                                         : std::string("BeyondTheCodePage");
                         });

}  // namespace
}  // namespace vorlix
