// What a save does against the platform and against other writers: the fingerprint that tells a
// changed vault from the one last read or written, the refusal to replace a changed vault or a
// vault that appeared, the temporary file's place and flush as the kernel sees them, a save killed
// part-way, non-regular files in the vault's place, and the vault's owner.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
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

VaultFingerprint FingerprintOf(std::string_view bytes) {
    FingerprintBuilder builder;
    builder.Add(bytes);
    return builder.Finish();
}

TEST(VaultFingerprintTest, DependsOnTheBytesNotOnHowTheyArrive) {
    std::mt19937 random(13);
    // Around the 64-byte stripes and 1024-byte blocks the digest takes the bytes in.
    for (const std::size_t size :
         {0, 1, 7, 8, 63, 64, 65, 127, 128, 129, 1000, 1024, 1025, 100003}) {
        SCOPED_TRACE(size);
        const std::string bytes = test::AsText(test::RandomBytes(random, size));
        FingerprintBuilder builder;
        std::uniform_int_distribution<std::size_t> pieceSize(0, 150);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t take = std::min(pieceSize(random), bytes.size() - at);
            builder.Add(std::string_view(bytes).substr(at, take));
            at += take;
        }
        const VaultFingerprint fingerprint = builder.Finish();
        EXPECT_TRUE(fingerprint.Present());
        EXPECT_EQ(fingerprint.Size(), size);
        EXPECT_EQ(fingerprint, FingerprintOf(bytes));  // the builder started over
    }
    EXPECT_FALSE(VaultFingerprint().Present());
    EXPECT_NE(VaultFingerprint(), FingerprintOf(""));
}

TEST(VaultFingerprintTest, EveryChangedByteAndEveryAddedZeroChangesTheDigest) {
    std::mt19937 random(29);
    const std::string original = test::AsText(test::RandomBytes(random, 200));
    const VaultFingerprint before = FingerprintOf(original);
    for (std::size_t at = 0; at < original.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string changed = original;
            changed[at] = static_cast<char>(changed[at] ^ flip);
            const VaultFingerprint after = FingerprintOf(changed);
            EXPECT_NE(after.Digest(), before.Digest()) << "byte " << at << " flipped by " << +flip;
        }
    }
    // Files of zeros, one longer than the other, differ in the digest itself, not only in the
    // size.
    for (std::size_t size = 0; size < 130; ++size) {
        EXPECT_NE(FingerprintOf(std::string(size, '\0')).Digest(),
                  FingerprintOf(std::string(size + 1, '\0')).Digest())
            << size;
    }
}

TEST(VaultFingerprintTest, TheReaderFingerprintsEveryByteAndAWriteWhatItWrote) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    VaultFingerprint written;
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText(kOldVault), {.lastKnown = &written}));
    EXPECT_EQ(written, FingerprintOf(kOldVault));

    // Bytes after a NUL end the vault text but still belong to what the file held.
    const std::string withTail("QUJD\0tail", 9);
    WriteFileBytes(vault, withTail);
    std::string vaultText;
    VaultFingerprint read;
    ASSERT_TRUE(ReadVaultFile(vault, vaultText, read));
    EXPECT_EQ(vaultText, "QUJD");
    EXPECT_EQ(read, FingerprintOf(withTail));

    VaultFileReader reader;
    ASSERT_TRUE(reader.Open(vault));
    ASSERT_TRUE(reader.ReadPieces([](std::string_view) {}));
    EXPECT_EQ(reader.Fingerprint(), read);
}

// A vault with a long sparse tail after its text, with data between the holes and at the end: the
// reader and a save's comparison digest the holes as the zeros they read as, without reading them,
// so the fingerprint is still that of every byte; a save over the vault goes through, and a byte
// written into a hole meanwhile is seen.
TEST(VaultFingerprintTest, ASparseTailCountsAsTheZerosItReadsAs) {
    constexpr off_t kMiB = 1 << 20;
    constexpr off_t kSize = 200 * kMiB;
    const struct {
        off_t at;
        std::string_view bytes;
    } pieces[] = {
        {0, std::string_view("QUJD\0", 5)}, {100 * kMiB + 5, "island"}, {kSize - 3, "end"}};
    // What reading every byte gives, with zeros added as bytes rather than as a count.
    const std::string zeros(kMiB, '\0');
    FingerprintBuilder everyByte;
    off_t at = 0;
    for (const auto& [start, bytes] : pieces) {
        for (; at < start; at += std::min<off_t>(start - at, kMiB)) {
            everyByte.Add(std::string_view(zeros).substr(0, std::min<off_t>(start - at, kMiB)));
        }
        everyByte.Add(bytes);
        at += std::ssize(bytes);
    }
    const VaultFingerprint expected = everyByte.Finish();

    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    const auto makeSparseVault = [&] {
        fs::remove(vault);
        const int handle = ::open(vault.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(handle, 0);
        for (const auto& [start, bytes] : pieces) {
            ASSERT_EQ(::pwrite(handle, bytes.data(), bytes.size(), start), std::ssize(bytes));
        }
        ::close(handle);
    };
    makeSparseVault();
    struct stat info {};
    ASSERT_EQ(::stat(vault.c_str(), &info), 0);
    ASSERT_EQ(info.st_size, kSize);
    if (info.st_blocks * 512 >= kSize) {
        GTEST_SKIP() << "the temporary folder's file system makes no sparse files";
    }

    std::string vaultText;
    VaultFingerprint read;
    ASSERT_TRUE(ReadVaultFile(vault, vaultText, read));
    EXPECT_EQ(vaultText, "QUJD");
    EXPECT_EQ(read, expected);
    VaultFileReader reader;
    ASSERT_TRUE(reader.Open(vault));
    std::size_t room = 0;
    ASSERT_TRUE(reader.Size(room));
    EXPECT_LT(room, static_cast<std::size_t>(kMiB)) << "room for the tail's zeros";
    // Looking for the hole leaves the reading where it was: the whole file is read.
    std::string handedOn;
    ASSERT_TRUE(reader.ReadPieces([&](std::string_view piece) { handedOn += piece; }));
    EXPECT_EQ(handedOn, "QUJD");
    EXPECT_EQ(reader.Fingerprint(), expected);

    VaultFingerprint known = read;
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3"), {.lastKnown = &known}));
    EXPECT_EQ(ReadFileBytes(vault), "bmV3");

    makeSparseVault();
    ASSERT_TRUE(ReadVaultFile(vault, vaultText, known));
    const int handle = ::open(vault.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(::pwrite(handle, "x", 1, 150 * kMiB), 1);
    ::close(handle);
    const FileResult refused = WriteVaultFile(vault, WholeVaultText("bmV3"), {.lastKnown = &known});
    EXPECT_TRUE(refused.changedOnDisk) << refused.reason;

    // Zeros added as a count are the same bytes as zeros added one by one.
    for (const std::uint64_t count : {0, 1, 16383, 16384, 16385, 1000000}) {
        FingerprintBuilder counted;
        counted.Add("a");
        counted.AddZeros(count);
        EXPECT_EQ(counted.Finish(), FingerprintOf("a" + std::string(count, '\0'))) << count;
    }
}

// What another program does to the vault between this program's read and its save.
struct OtherWriter {
    const char* name;
    std::function<void(const fs::path& vault)> act;
    std::optional<std::string> leaves;  // the vault it leaves; none when it removed the vault
};

const OtherWriter kOtherWriters[] = {
    {"rewrites it in place, same size",
     [](const fs::path& v) { WriteFileBytes(v, "b3RoZXIgb25l"); }, "b3RoZXIgb25l"},
    {"replaces it by rename",
     [](const fs::path& v) {
         WriteFileBytes(v.parent_path() / "synced", "c3luY2Vk");
         fs::rename(v.parent_path() / "synced", v);
     },
     "c3luY2Vk"},
    {"removes it", [](const fs::path& v) { fs::remove(v); }, std::nullopt},
};

TEST(OtherWriterTest, ASaveRefusesAVaultChangedSinceItWasReadUnlessTold) {
    for (const OtherWriter& other : kOtherWriters) {
        SCOPED_TRACE(other.name);
        TempFolder folder;
        const fs::path vault = folder / "Vorlix.bin";
        WriteFileBytes(vault, kOldVault);
        std::string vaultText;
        VaultFingerprint known;
        ASSERT_TRUE(ReadVaultFile(vault, vaultText, known));
        const VaultFingerprint read = known;
        other.act(vault);

        const FileResult refused =
            WriteVaultFile(vault, WholeVaultText("bmV3"), {.lastKnown = &known});
        EXPECT_FALSE(refused);
        EXPECT_TRUE(refused.changedOnDisk) << refused.reason;
        EXPECT_EQ(known, read);
        if (other.leaves) {
            EXPECT_EQ(ReadFileBytes(vault), *other.leaves);
            EXPECT_EQ(folder.Names(), kOnlyTheVault);
        } else {
            EXPECT_TRUE(folder.Names().empty());
        }

        const FileResult overwritten =
            WriteVaultFile(vault, WholeVaultText("bmV3"),
                           {.lastKnown = &known, .onChanged = OnChangedVault::Overwrite});
        ASSERT_TRUE(overwritten) << overwritten.reason;
        EXPECT_EQ(ReadFileBytes(vault), "bmV3");
        EXPECT_EQ(known, FingerprintOf("bmV3"));
        // What was just written is what the next save expects.
        ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3IGFnYWlu"), {.lastKnown = &known}));
        EXPECT_EQ(folder.Names(), kOnlyTheVault);
    }
}

// A first save expects no vault: one that appeared before the save, or while it was written, is
// never replaced.
TEST(OtherWriterTest, ANewVaultNeverReplacesOneThatAppeared) {
    for (const bool duringTheSave : {false, true}) {
        SCOPED_TRACE(duringTheSave ? "appears during the save" : "appears before the save");
        TempFolder folder;
        const fs::path vault = folder / "Vorlix.bin";
        if (!duringTheSave) {
            WriteFileBytes(vault, kOldVault);
        }
        VaultFingerprint known;  // no vault when the program started
        const FileResult result = WriteVaultFile(vault,
                                                 [&](const VaultTextAppender& append) {
                                                     if (duringTheSave) {
                                                         WriteFileBytes(vault, kOldVault);
                                                     }
                                                     return append("bmV3");
                                                 },
                                                 {.lastKnown = &known});
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.changedOnDisk) << result.reason;
        EXPECT_FALSE(known.Present());
        EXPECT_EQ(ReadFileBytes(vault), kOldVault);
        EXPECT_EQ(folder.Names(), kOnlyTheVault);
    }
}

// The real file system with a hook that runs as the temporary file is named, after the save has
// compared the vault with what it last read, just before the rename.
class HookedFileSystem : public PosixFileSystem {
public:
    explicit HookedFileSystem(std::function<void()> onName) : onName_(std::move(onName)) {}
    FileResult Name(TemporaryFile& file, std::string_view namePrefix) override {
        onName_();
        return PosixFileSystem::Name(file, namePrefix);
    }

private:
    std::function<void()> onName_;
};

TEST(OtherWriterTest, AChangeWhileTheSaveRunsIsSeenUpToTheLastMoment) {
    for (const bool atTheLastMoment : {false, true}) {
        SCOPED_TRACE(atTheLastMoment ? "after the comparison" : "while the text is written");
        TempFolder folder;
        const fs::path vault = folder / "Vorlix.bin";
        WriteFileBytes(vault, kOldVault);
        std::string vaultText;
        VaultFingerprint known;
        ASSERT_TRUE(ReadVaultFile(vault, vaultText, known));
        // Same size, so only the bytes tell; after the comparison only identity and time stamps.
        const auto otherWrite = [&] {
            const fs::path other = folder / "other";
            WriteFileBytes(other, "b3RoZXIgb25l");
            fs::rename(other, vault);
        };
        HookedFileSystem fileSystem([&] {
            if (atTheLastMoment) {
                otherWrite();
            }
        });
        const FileResult result = WriteVaultFile(vault,
                                                 [&](const VaultTextAppender& append) {
                                                     if (!atTheLastMoment) {
                                                         otherWrite();
                                                     }
                                                     return append("bmV3");
                                                 },
                                                 {.lastKnown = &known, .fileSystem = &fileSystem});
        EXPECT_FALSE(result);
        EXPECT_TRUE(result.changedOnDisk) << result.reason;
        EXPECT_EQ(ReadFileBytes(vault), "b3RoZXIgb25l");
        EXPECT_EQ(folder.Names(), kOnlyTheVault);
    }
}

// Where the handle of the temporary file really leads, as the kernel says.
fs::path LinkOfHandle(NativeHandle handle) {
    return fs::read_symlink("/proc/self/fd/" + std::to_string(handle));
}

// The real file system, checking at each step what the kernel holds: the temporary file lives in
// the vault's folder, holds every byte when it is flushed, and is flushed before it is named or
// put in the vault's place.
class WatchingFileSystem : public PosixFileSystem {
public:
    explicit WatchingFileSystem(fs::path folder) : folder_(std::move(folder)) {}

    FileResult CreateTemporary(const fs::path& folder, std::string_view namePrefix,
                               const FileAttributes& attributes, TemporaryFile& file) override {
        steps.push_back("create");
        FileResult result = PosixFileSystem::CreateTemporary(folder, namePrefix, attributes, file);
        // An unnamed file's link reads "<folder>/#<inode> (deleted)".
        EXPECT_EQ(fs::canonical(folder_), LinkOfHandle(file.handle).parent_path());
        return result;
    }
    FileResult Write(TemporaryFile& file, std::string_view bytes) override {
        written += bytes;
        return PosixFileSystem::Write(file, bytes);
    }
    FileResult Flush(TemporaryFile& file) override {
        steps.push_back("flush");
        // The handle is write-only; the file is read through a handle of the test's own.
        EXPECT_EQ(ReadFileBytes("/proc/self/fd/" + std::to_string(file.handle)), written);
        return PosixFileSystem::Flush(file);
    }
    FileResult Name(TemporaryFile& file, std::string_view namePrefix) override {
        steps.push_back("name");
        FileResult result = PosixFileSystem::Name(file, namePrefix);
        EXPECT_EQ(fs::canonical(file.path.parent_path()), fs::canonical(folder_));
        return result;
    }
    FileResult Rename(TemporaryFile& file, const fs::path& target, bool replace) override {
        steps.push_back(replace ? "replace" : "create the vault");
        return PosixFileSystem::Rename(file, target, replace);
    }
    FileResult Exchange(TemporaryFile& file, const fs::path& target) override {
        steps.push_back(file.holdsPrevious ? "exchange back" : "exchange");
        return PosixFileSystem::Exchange(file, target);
    }

    std::vector<std::string> steps;
    std::string written;

private:
    fs::path folder_;
};

TEST(PlatformTest, TheTemporaryFileIsMadeBesideTheVaultAndFlushedBeforeItTakesItsPlace) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    VaultFingerprint known;
    {
        WatchingFileSystem fileSystem(folder.Path());
        ASSERT_TRUE(WriteVaultFile(vault,
                                   [&](const VaultTextAppender& append) {
                                       // A producer may wait long for its input: no file exists
                                       // before its first piece.
                                       EXPECT_TRUE(fileSystem.steps.empty());
                                       return append(kOldVault);
                                   },
                                   {.lastKnown = &known, .fileSystem = &fileSystem}));
        EXPECT_EQ(fileSystem.steps,
                  (std::vector<std::string>{"create", "flush", "create the vault"}));
    }
    WatchingFileSystem fileSystem(folder.Path());
    ASSERT_TRUE(WriteVaultFile(vault,
                               [](const VaultTextAppender& append) { return append("bmV3"); },
                               {.lastKnown = &known, .fileSystem = &fileSystem}));
    EXPECT_EQ(fileSystem.steps, (std::vector<std::string>{"create", "flush", "name", "exchange"}));
    EXPECT_EQ(ReadFileBytes(vault), "bmV3");
    EXPECT_EQ(folder.Names(), kOnlyTheVault);

    // Flush really asks the kernel to synchronise: a handle that cannot be synchronised (a pipe)
    // makes it fail.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    TemporaryFile notAFile{folder.Path(), {}, pipe[1], false};
    PosixFileSystem real;
    const FileResult flushed = real.Flush(notAFile);
    EXPECT_FALSE(flushed);
    EXPECT_NE(flushed.reason.find("flush"), std::string::npos) << flushed.reason;
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// Where the file system cannot make unnamed files, the temporary file is named from the start: a
// save still lands whole, and a failed one removes it.
TEST(PlatformTest, NamedTemporaryFilesLandWholeAndAFailedSaveRemovesThem) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    PosixFileSystem named(PosixFileSystem::TemporaryFiles::Named);
    VaultFingerprint known;
    ASSERT_TRUE(WriteVaultFile(vault,
                               [&](const VaultTextAppender& append) {
                                   const FileResult appended = append(kOldVault);
                                   // The file has its name while it is written.
                                   EXPECT_EQ(folder.Names().size(), 1U);
                                   return appended;
                               },
                               {.lastKnown = &known, .fileSystem = &named}));
    EXPECT_EQ(ReadFileBytes(vault), kOldVault);
    EXPECT_EQ(folder.Names(), kOnlyTheVault);

    const FileResult failed = WriteVaultFile(vault,
                                             [](const VaultTextAppender& append) {
                                                 (void)append("half");
                                                 return FileResult{false, "gave up"};
                                             },
                                             {.lastKnown = &known, .fileSystem = &named});
    EXPECT_FALSE(failed);
    EXPECT_EQ(ReadFileBytes(vault), kOldVault);
    EXPECT_EQ(folder.Names(), kOnlyTheVault);

    ASSERT_TRUE(WriteVaultFile(vault,
                               [](const VaultTextAppender& append) { return append("bmV3"); },
                               {.lastKnown = &known, .fileSystem = &named}));
    EXPECT_EQ(ReadFileBytes(vault), "bmV3");
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

bool UnnamedFilesWork(const fs::path& folder) {
    const int handle = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (handle < 0) {
        return false;
    }
    ::close(handle);
    return true;
}

// A save killed while it writes leaves the old vault and nothing else: the new file has no name
// until it is complete.
TEST(PlatformTest, ASaveKilledWhileItWritesLeavesNothingBehind) {
    TempFolder folder;
    if (!UnnamedFilesWork(folder.Path())) {
        GTEST_SKIP() << "this file system cannot make unnamed files; a killed save leaves its "
                        "named temporary file";
    }
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)WriteVaultFile(vault, [&](const VaultTextAppender& append) {
            (void)append(std::string(100000, 'N'));
            const char ready = 'r';
            if (::write(started[1], &ready, 1) != 1) {
                ::_exit(2);
            }
            for (;;) {
                ::pause();
            }
            return FileResult{true, {}};
        });
        ::_exit(1);
    }
    char ready = 0;
    ASSERT_EQ(::read(started[0], &ready, 1), 1);
    ::kill(child, SIGKILL);
    const int status = test::WaitForChild(child, "the killed save");
    ::close(started[0]);
    ::close(started[1]);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileBytes(vault), kOldVault);
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

// Makes a complete temporary file with a name, as a save does just before its rename.
FileResult MakeNamedTemporary(PosixFileSystem& fileSystem, const fs::path& folder,
                              TemporaryFile& file) {
    const std::string prefix = TemporaryNamePrefix("Vorlix.bin");
    FileResult result =
        fileSystem.CreateTemporary(folder, prefix, {fs::perms::owner_read, {}, {}}, file);
    for (const auto& step : std::initializer_list<std::function<FileResult()>>{
             [&] { return fileSystem.Write(file, "bmV3"); }, [&] { return fileSystem.Flush(file); },
             [&] { return fileSystem.Name(file, prefix); }}) {
        if (result) {
            result = step();
        }
    }
    return result;
}

// A save killed in the moment between naming its file and the rename leaves that file; the next
// save removes it, but never the file of a save still running.
TEST(PlatformTest, TheNextSaveRemovesTheFileOfAKilledSaveButNotOfARunningOne) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PosixFileSystem fileSystem;
        TemporaryFile abandoned;
        ::_exit(MakeNamedTemporary(fileSystem, folder.Path(), abandoned) ? 0 : 1);
    }
    const int status = test::WaitForChild(child, "the save to be abandoned");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    PosixFileSystem fileSystem;
    TemporaryFile running;
    ASSERT_TRUE(MakeNamedTemporary(fileSystem, folder.Path(), running));
    // The user's own hidden copies beside the vault are never taken for a save's leftovers.
    const std::vector<std::string> usersFiles{".Vorlix.bin.backup", ".Vorlix.bin.saving-old~12"};
    for (const std::string& name : usersFiles) {
        WriteFileBytes(folder / name, kOldVault);
    }
    ASSERT_EQ(folder.Names().size(), 5U);

    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3")));
    std::vector<std::string> expected = usersFiles;
    expected.push_back(running.path.filename().string());
    expected.push_back("Vorlix.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.Names(), expected);
    EXPECT_TRUE(fileSystem.RemoveTemporary(running));
    for (const std::string& name : usersFiles) {
        fs::remove(folder / name);
    }
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

TEST(PlatformTest, AVaultThatIsNotARegularFileIsRefusedAtOnce) {
    TempFolder folder;
    const fs::path fifo = folder / "Vorlix.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer: none of these may get that far.
    for (const fs::path& path : {fifo, fs::path("/dev/null")}) {
        SCOPED_TRACE(path);
        std::string vaultText = "previous";
        const FileResult read = ReadVaultFile(path, vaultText);
        EXPECT_FALSE(read);
        EXPECT_NE(read.reason.find("not a regular file"), std::string::npos) << read.reason;
        VaultFileReader reader;
        EXPECT_FALSE(reader.Open(path));
        const FileResult written = WriteVaultFile(path, WholeVaultText("bmV3"));
        EXPECT_FALSE(written);
        EXPECT_NE(written.reason.find("not a regular file"), std::string::npos) << written.reason;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

TEST(OwnershipTest, RootRewritingAnotherUsersVaultKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can write a vault another user owns";
    }
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    ASSERT_EQ(::chown(vault.c_str(), test::kUnprivilegedUser, test::kUnprivilegedGroup), 0);
    ASSERT_EQ(::chmod(vault.c_str(), 0640), 0);
    std::string vaultText;
    VaultFingerprint known;
    ASSERT_TRUE(ReadVaultFile(vault, vaultText, known));
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3"), {.lastKnown = &known}));
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3IGFnYWlu")));
    struct stat info {};
    ASSERT_EQ(::stat(vault.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, test::kUnprivilegedUser);
    EXPECT_EQ(info.st_gid, test::kUnprivilegedGroup);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileBytes(vault), "bmV3IGFnYWlu");
}

// Saves over vault as the unprivileged user: the save must fail with a reason that names what it
// could not keep (kept) and the vault. Gives "" when it did; otherwise what happened instead
// (whenSaved when the save went through).
std::string UnprivilegedSaveRefused(const TempFolder& folder, const fs::path& vault,
                                    const std::string& kept, const std::string& whenSaved) {
    return test::RunUnprivileged(folder.Path(), [&]() -> std::string {
        const FileResult result = WriteVaultFile(vault, WholeVaultText("bmV3"));
        if (result) {
            return whenSaved;
        }
        if (result.reason.find(kept) == std::string::npos ||
            result.reason.find('"' + vault.string() + '"') == std::string::npos) {
            return "unexpected reason: " + result.reason;
        }
        return "";
    });
}

// A user who may write the vault but cannot give a new file its group: the save fails and the
// vault stays as it was, rather than changing hands.
TEST(OwnershipTest, AnOwnerThatCannotBeKeptFailsTheSaveAndKeepsTheVault) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a vault whose group its owner is not in";
    }
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    ASSERT_EQ(::chown(vault.c_str(), test::kUnprivilegedUser, 0), 0);
    ASSERT_EQ(::chmod(vault.c_str(), 0640), 0);
    EXPECT_EQ(
        UnprivilegedSaveRefused(folder, vault, "owner", "the save gave the vault another group"),
        "");
    struct stat info {};
    ASSERT_EQ(::stat(vault.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(ReadFileBytes(vault), kOldVault);
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

// An extended attribute that the writing user may not set (a file capability, which only a
// privileged user may give) fails the save as an owner that cannot be kept does: the vault stays
// as it was, rather than losing the attribute.
TEST(OwnershipTest, AnAttributeThatCannotBeKeptFailsTheSaveAndKeepsTheVault) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a vault an attribute that its owner cannot set";
    }
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    ASSERT_EQ(::chown(vault.c_str(), test::kUnprivilegedUser, test::kUnprivilegedGroup), 0);
    // Revision 2 of the capability attribute, CAP_CHOWN permitted; set after the chown, which
    // would remove it.
    const unsigned char capability[20] = {0, 0, 0, 2, 1};
    if (::setxattr(vault.c_str(), "security.capability", capability, sizeof capability, 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system takes no file capabilities: "
                     << std::strerror(errno);
    }
    EXPECT_EQ(UnprivilegedSaveRefused(folder, vault, "security.capability",
                                      "the save dropped the file capability"),
              "");
    EXPECT_EQ(ReadFileBytes(vault), kOldVault);
    EXPECT_EQ(folder.Names(), kOnlyTheVault);
}

// A file of the program's own (the recovery copy) is rewritten owner-only: the new file takes
// nothing of the old one, neither another user's entry in its access control list nor its
// extended attributes.
TEST(OwnershipTest, AnOwnerOnlyRewriteTakesNoAccessControlListOrAttribute) {
    TempFolder folder;
    const fs::path file = folder / ".Vorlix.bin.recovery";
    WriteFileBytes(file, kOldVault);
    // The kernel's form of an access control list: version 2, then (tag, permissions, id) for the
    // owner rw-, user nobody r--, the group r--, the mask rw- and others ---.
    const auto entry = [](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 2; ++i) {
            bytes[i] = static_cast<char>(tag >> (8 * i));
            bytes[2 + i] = static_cast<char>(permissions >> (8 * i));
        }
        for (int i = 0; i < 4; ++i) {
            bytes[4 + i] = static_cast<char>(id >> (8 * i));
        }
        return bytes;
    };
    const std::string acl = std::string("\2\0\0\0", 4) + entry(0x01, 6, ~0U) +
                            entry(0x02, 4, test::kUnprivilegedUser) + entry(0x04, 4, ~0U) +
                            entry(0x10, 6, ~0U) + entry(0x20, 0, ~0U);
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0 ||
        ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system takes no extended attributes or "
                        "access control lists: "
                     << std::strerror(errno);
    }
    ASSERT_TRUE(
        WriteVaultFile(file, WholeVaultText("bmV3"), {.attributes = NewFileAttributes::OwnerOnly}));
    std::array<char, 1024> names{};
    EXPECT_EQ(::listxattr(file.c_str(), names.data(), names.size()), 0);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileBytes(file), "bmV3");
}

}  // namespace
}  // namespace vorlix
