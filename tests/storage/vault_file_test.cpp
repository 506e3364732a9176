/*
 * Checks how vault files are read and saved, working on real files in temporary folders. The
 * reading tests put bytes on disk and compare what ReadVaultFile or VaultFileReader hands back;
 * the saving tests call WriteVaultFile and then look at the bytes, the mode and the names left in
 * the folder. One table of link owners and folder modes serves both directions, since reads and
 * saves must refuse the same links. Failures in the middle of a save come from FaultyFileSystem,
 * which passes a step on to the real file system unless it was told to fail it.
 */
#include "storage/vault_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/posix_file_system.h"
#include "storage/recovery_copy.h"
#include "support/test_support.h"
#include "support/vault_files.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using namespace test;

// CR LF counts as one break, while a lone CR or a lone LF counts as one each: "\r\r\n\n" is CR, CR
// LF, LF and so gives three breaks, and "\n\r" gives two.
TEST(NormaliseLoadedTextTest, LineBreaksBecomeCrLfAndNulEndsTheText) {
    // Inputs with a NUL inside are built with an explicit length, because a std::string made from
    // a plain literal would stop at the NUL. In the last case the CR before the NUL still becomes
    // CR LF, and the LF after it is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"QUJD", "QUJD"},
        {"QUJD\r\n", "QUJD\r\n"},
        {"QUJD\n", "QUJD\r\n"},
        {"QUJD\r", "QUJD\r\n"},
        {"\n\r", "\r\n\r\n"},
        {"\r\r\n\n", "\r\n\r\n\r\n"},
        {"QU\nJD\rQU\r\nJD", "QU\r\nJD\r\nQU\r\nJD"},
        {std::string("QUJD\0junk\n", 10), "QUJD"},
        {std::string("\0QUJD", 5), ""},
        {std::string("QUJD\r\0\n", 7), "QUJD\r\n"},
    };
    for (const auto& [raw, text] : cases) {
        // PrintToString escapes control characters, so a failing case can be told apart in the
        // output.
        EXPECT_EQ(NormaliseLoadedText(raw), text) << testing::PrintToString(raw);
    }
}

TEST(ReadVaultFileTest, ReadsTheWholeFileNormalised) {
    TempFolder folder;
    InFolder inside(folder.Path());
    // The count covers 4 + 1 + 4 + 1 + 4 = 14 bytes, so the junk after the NUL really is in the
    // file and has to be cut by the read.
    WriteFileBytes(kVaultFileName, std::string("QUJD\nREVG\0junk", 14));
    // A successful read must replace this text, not append to it.
    std::string vaultText = "previous";
    const FileResult result = ReadVaultFile(kVaultFileName, vaultText);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(vaultText, "QUJD\r\nREVG");

    // An empty file is a valid read, not a failure, and must clear the text left by the read
    // above.
    WriteFileBytes(kVaultFileName, "");
    ASSERT_TRUE(ReadVaultFile(kVaultFileName, vaultText));
    EXPECT_EQ(vaultText, "");
}

TEST(ReadVaultFileTest, AnAgeFileIsReadWithEveryByteAsItIs) {
    TempFolder folder;
    InFolder inside(folder.Path());
    // A binary age file holds any byte: NULs, lone CRs and LFs must reach the opener unchanged,
    // also when the file is shorter than the bytes that tell its format. An armored one may
    // carry CR LF line ends, which are the armor's business too.
    const std::string binary("age-encryption.org/v1\n-> scrypt\n\0\r\x01\n\r\0tail", 37);
    const std::string armored = "\r\n-----BEGIN AGE ENCRYPTED FILE-----\r\nYWdl\r\n";
    std::string large = binary;
    // 204800 NULs and a final CR would show up a reader that stops at a NUL, loses bytes between
    // pieces, or turns a CR at the very end into a line break.
    large.append(200 * 1024, '\0');
    large += "\r";
    for (const std::string& bytes : {binary, armored, large}) {
        WriteFileBytes(kVaultFileName, bytes);
        std::string vaultText;
        VaultFingerprint fingerprint;
        const FileResult result = ReadVaultFile(kVaultFileName, vaultText, fingerprint);
        ASSERT_TRUE(result) << result.reason;
        // Comparing inside EXPECT_TRUE prints only the size on a mismatch, where EXPECT_EQ would
        // print the contents of the large file.
        EXPECT_TRUE(vaultText == bytes) << bytes.size();

        // Taking the fingerprint or skipping it must make no difference to the bytes delivered.
        for (const auto fingerprinting :
             {VaultFileReader::Fingerprinting::Take, VaultFileReader::Fingerprinting::Skip}) {
            VaultFileReader reader;
            ASSERT_TRUE(reader.Open(kVaultFileName));
            std::string pieces;
            bool ended = false;
            ASSERT_TRUE(reader.ReadPieces([&](std::string_view piece) { pieces.append(piece); },
                                          fingerprinting, [&] { ended = true; }));
            EXPECT_TRUE(pieces == bytes) << bytes.size();
            // The last callback reports that the text ended at a NUL. In an age file a NUL is
            // ordinary data, so it must not be called.
            EXPECT_FALSE(ended);
            if (fingerprinting == VaultFileReader::Fingerprinting::Take) {
                // A fingerprint taken while reading in pieces must equal the one from the whole
                // read, because either may later serve as the last known state of the vault.
                EXPECT_EQ(reader.Fingerprint(), fingerprint);
            }
        }
    }
    // A classic vault is still cut at its NUL, also when it is shorter than the probe.
    WriteFileBytes(kVaultFileName, std::string("QUJD\0age-encryption.org/v1", 26));
    VaultFileReader reader;
    ASSERT_TRUE(reader.Open(kVaultFileName));
    std::string pieces;
    bool ended = false;
    ASSERT_TRUE(reader.ReadPieces([&](std::string_view piece) { pieces.append(piece); },
                                  VaultFileReader::Fingerprinting::Take, [&] { ended = true; }));
    // The age marker stands after the NUL, so it does not make this an age file: of the 26 bytes
    // only the first 4 are delivered, and the end is reported.
    EXPECT_EQ(pieces, "QUJD");
    EXPECT_TRUE(ended);
}

TEST(ReadVaultFileTest, FailuresLeaveTheVaultTextAsItWas) {
    TempFolder folder;
    fs::create_directory(folder / "Vorlix.bin");
    // Three different ways to fail: no such file, a folder where the file should be, and a path
    // whose parent folder does not exist.
    const fs::path cases[] = {folder / "missing.bin", folder / "Vorlix.bin",
                              folder / "missing-folder" / "Vorlix.bin"};
    for (const auto& path : cases) {
        std::string vaultText = "previous";
        const FileResult result = ReadVaultFile(path, vaultText);
        EXPECT_FALSE(result) << path;
        EXPECT_FALSE(result.reason.empty());
        // A caller may keep using its old text after a failed read, so nothing may be cleared or
        // partly filled in before the failure is known.
        EXPECT_EQ(vaultText, "previous");
    }
}

TEST(ReadVaultFileTest, UnreadableFileIsAFailure) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    // Root may read a file whatever its mode, so the check has to run without privileges. The body
    // returns a description of what went wrong, and an empty string when all is well.
    const std::string problem = test::RunUnprivileged(folder.Path(), [&]() -> std::string {
        WriteFileBytes(vault, kOldVault);
        fs::permissions(vault, fs::perms::none);
        std::string vaultText = "previous";
        if (ReadVaultFile(vault, vaultText)) {
            return "a file without read permission was read";
        }
        return vaultText == "previous" ? "" : "the vault text changed";
    });
    EXPECT_EQ(problem, "");
}

TEST(WriteVaultFileTest, WritesExactlyTheTextAndANewVaultIsOwnerOnly) {
    TempFolder folder;
    InFolder inside(folder.Path());
    const mode_t previousMask = ::umask(0);  // even a permissive umask gives an owner-only vault
    const FileResult result = WriteVaultFile(kVaultFileName, WholeVaultText(kOldVault));
    ::umask(previousMask);
    // The umask belongs to the whole process, so it is put back before this assertion, which would
    // leave the test early on failure.
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(ReadFileBytes(kVaultFileName), kOldVault);  // no line break added
    EXPECT_EQ(PermissionsOf(kVaultFileName), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Vorlix.bin"});

    // The second save meets an existing file, and reading it back shows that saving and loading
    // agree on the text.
    ASSERT_TRUE(WriteVaultFile(kVaultFileName, WholeVaultText("bmV3")));
    EXPECT_EQ(ReadFileBytes(kVaultFileName), "bmV3");
    std::string vaultText;
    ASSERT_TRUE(ReadVaultFile(kVaultFileName, vaultText));
    EXPECT_EQ(vaultText, "bmV3");
}

TEST(WriteVaultFileTest, KeepsTheFileModeOfAnExistingVault) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    // This is mode 0644, chosen to differ from the 0600 that a new vault gets. A save puts a new
    // file in the old one's place, so a mode that was not carried over would show up here as 0600.
    const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write |
                             fs::perms::group_read | fs::perms::others_read;
    fs::permissions(vault, shared);
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3")));
    EXPECT_EQ(PermissionsOf(vault), shared);
}

TEST(WriteVaultFileTest, WritesThroughASymbolicLink) {
    TempFolder folder;
    fs::create_directory(folder / "store");
    WriteFileBytes(folder / "store" / "real.bin", kOldVault);
    // The target is relative and so is resolved from the folder that holds the link, not from the
    // working directory.
    fs::create_symlink("store/real.bin", folder / "Vorlix.bin");

    ASSERT_TRUE(WriteVaultFile(folder / "Vorlix.bin", WholeVaultText("bmV3")));
    // Renaming the new file onto the path as given would replace the link itself and leave
    // real.bin with the old text; the save has to resolve the link first.
    EXPECT_TRUE(fs::is_symlink(folder / "Vorlix.bin"));
    EXPECT_EQ(ReadFileBytes(folder / "store" / "real.bin"), "bmV3");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Vorlix.bin", "store"}));
}

// Links in a folder "shared", whose owners and permissions the cases give, and whether the
// kernel's rule for links in sticky folders that everyone may write to follows them for root.
struct LinkRuleCase {
    uid_t linkOwner;
    uid_t folderOwner;
    fs::perms folderPermissions;
    // The expected outcome, for reads and saves alike.
    bool followed;
};
constexpr uid_t kRoot = 0;
constexpr uid_t kOther = test::kUnprivilegedUser;
// The first row is the one that is refused: another user's link in root's folder of mode 1777.
// Each later row changes one thing that lifts the refusal: the link belongs to root, who is also
// the writer; the folder belongs to the link's owner; the sticky bit is gone; or, with mode 1700,
// others may not write to the folder.
constexpr LinkRuleCase kLinkRuleCases[] = {
    {kOther, kRoot, fs::perms::all | fs::perms::sticky_bit, false},
    {kRoot, kRoot, fs::perms::all | fs::perms::sticky_bit, true},
    {kOther, kOther, fs::perms::all | fs::perms::sticky_bit, true},
    {kOther, kRoot, fs::perms::all, true},
    {kOther, kRoot, fs::perms::owner_all | fs::perms::sticky_bit, true},
};

// Makes the folder "shared" in folder as the case says, with a link in it at each of names,
// leading to pointedAt.
void MakeSharedLinks(const fs::path& folder, const LinkRuleCase& rule,
                     std::initializer_list<std::string_view> names, const fs::path& pointedAt) {
    const fs::path shared = folder / "shared";
    fs::create_directory(shared);
    for (const std::string_view name : names) {
        const fs::path link = shared / name;
        fs::create_symlink(pointedAt, link);
        // lchown changes the link itself. chown would follow it, and would fail where pointedAt
        // does not exist.
        ASSERT_EQ(::lchown(link.c_str(), rule.linkOwner, rule.linkOwner), 0);
    }
    ASSERT_EQ(::chown(shared.c_str(), rule.folderOwner, rule.folderOwner), 0);
    // The mode is set explicitly because the one given at creation is narrowed by the umask, which
    // could take away the write permission for others that the rule depends on.
    fs::permissions(shared, rule.folderPermissions);
}

testing::Message Describe(const LinkRuleCase& rule) {
    // std::oct comes after the two user ids, so these stay decimal while the mode reads as usual,
    // for example "link of 0, folder of 0, folder mode 1777".
    return testing::Message() << "link of " << rule.linkOwner << ", folder of " << rule.folderOwner
                              << ", folder mode " << std::oct
                              << static_cast<unsigned>(rule.folderPermissions);
}

// A link in a sticky folder that everyone may write to (as the system's temporary folder is) is
// followed only as the kernel would follow it: when it is the writer's own or the folder owner's.
// Otherwise nothing is created where it leads, even by root.
TEST(WriteVaultFileTest, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link and a folder to another user";
    }
    for (const LinkRuleCase& rule : kLinkRuleCases) {
        const bool followed = rule.followed;
        SCOPED_TRACE(Describe(rule));
        TempFolder folder;
        // This file is deliberately not created: the link dangles, so the file exists afterwards
        // only if the save followed the link.
        const fs::path pointedAt = folder / "elsewhere.bin";
        const fs::path link = folder / "shared" / "Vorlix.bin";
        MakeSharedLinks(folder.Path(), rule, {"Vorlix.bin"}, pointedAt);

        const FileResult result = WriteVaultFile(link, WholeVaultText("bmV3"));
        EXPECT_EQ(result.ok, followed) << result.reason;
        EXPECT_EQ(fs::exists(pointedAt), followed);
        // Followed or refused, the link must survive; a save that replaced it by a regular file
        // would pass the checks on the target only by chance.
        EXPECT_TRUE(fs::is_symlink(link));
        if (!followed) {
            EXPECT_NE(result.reason.find("will not follow the link \"" + link.string() + '"'),
                      std::string::npos)
                << result.reason;
        }
    }
}

// Reading the vault, as the editor's load does, and its recovery copy follow links by the same
// rule: a link that another user planted there is refused, naming it, and nothing is read.
TEST(ReadVaultFileTest, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link and a folder to another user";
    }
    for (const LinkRuleCase& rule : kLinkRuleCases) {
        SCOPED_TRACE(Describe(rule));
        TempFolder folder;
        const fs::path pointedAt = folder / "elsewhere.bin";
        // The target exists and can be read, so a failure below comes from the link rule and not
        // from a missing file.
        WriteFileBytes(pointedAt, kOldVault);
        const fs::path vault = folder / "shared" / "Vorlix.bin";
        // Both the vault and its recovery copy are links to the same file, so one set-up tries
        // both readers.
        MakeSharedLinks(folder.Path(), rule, {"Vorlix.bin", ".Vorlix.bin.recovery"}, pointedAt);

        std::string text = "untouched";
        const FileResult read = ReadVaultFile(vault, text);
        EXPECT_EQ(read.ok, rule.followed) << read.reason;
        EXPECT_EQ(text, rule.followed ? kOldVault : "untouched");
        RecoveryCopy copy;
        const FileResult recovered = ReadRecoveryCopy(vault, copy);
        EXPECT_EQ(recovered.ok, rule.followed) << recovered.reason;
        // After a refusal the copy must still hold the empty text it started with.
        EXPECT_EQ(copy.vaultText, rule.followed ? kOldVault : "");
        if (!rule.followed) {
            EXPECT_NE(read.reason.find("will not follow the link \"" + vault.string() + '"'),
                      std::string::npos)
                << read.reason;
            EXPECT_NE(recovered.reason.find("will not follow the link \"" +
                                            RecoveryCopyPath(vault).string() + '"'),
                      std::string::npos)
                << recovered.reason;
        }
    }
}

// A reader guarded against writers vouches that the vault in place is the file it read, so the
// last look before a save need not read it again; but only while nobody has opened it for
// writing since. A write in place that puts the size and the times back is refused all the same,
// and the writer is let in, not kept waiting for the guard.
TEST(WriteVaultFileTest, AGuardedReaderVouchesOnlyForAFileNobodyOpenedForWriting) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    struct statfs fileSystem {};
    ASSERT_EQ(::statfs(folder.Path().c_str(), &fileSystem), 0);
    // Elsewhere the guard may not be available, and then the first case, which expects the reader
    // to vouch, would prove nothing.
    if (fileSystem.f_type != TMPFS_MAGIC && fileSystem.f_type != EXT4_SUPER_MAGIC) {
        GTEST_SKIP() << "the guard is tried here on tmpfs and ext4 only; the temporary folder "
                        "lies on another file system";
    }
    // EXPECT_EQ is used because the fatal ASSERT macros work only in functions that return void,
    // and this one returns the status.
    const auto statusOf = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status;
    };
    struct Case {
        const char* what;
        // Runs after the guarded read and before the save, in place of another program.
        std::function<void()> meanwhile;
        // Whether the reader alone can vouch for the file. When it cannot, the save must compare
        // the contents, so vouched may be false while saved is true.
        bool vouched;
        bool saved;
    };
    // Only the changed byte stops a save. Opening without writing and swapping in an equal copy
    // both end the vouching, but the contents still match the fingerprint, so the save goes ahead.
    const Case cases[] = {
        {"nothing", [] {}, true, true},
        {"opened for writing, nothing written",
         [&] {
             const int handle = ::open(vault.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(handle, 0);
             ::close(handle);
         },
         false, true},
        {"one byte written in place, size and times put back",
         [&] {
             // Overwriting byte 0 keeps the size, and futimens restores the access and
             // modification times, so a check of these alone would miss the change.
             const struct stat before = statusOf(vault);
             const int handle = ::open(vault.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(handle, 0);
             ASSERT_EQ(::pwrite(handle, "Z", 1, 0), 1);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::futimens(handle, times), 0);
             ::close(handle);
         },
         false, false},
        {"an equal copy put in its place",
         [&] {
             // The rename puts a different file with the same bytes at the path, so the file the
             // reader holds open is no longer the one in place.
             WriteFileBytes(folder / "copy", kOldVault);
             fs::rename(folder / "copy", vault);
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(vault, kOldVault);
        VaultFileReader reader;
        ASSERT_TRUE(reader.Open(vault));
        // The guard has to be set before the reading starts; a write between the read and a later
        // guard would go unnoticed.
        reader.GuardAgainstWriters();
        ASSERT_TRUE(reader.ReadPieces([](std::string_view) {}));
        c.meanwhile();
        looks::FileLook there;
        // LookAt gives a false value on success, hence ASSERT_FALSE. What it finds in "there" is
        // what the reader is asked to vouch for.
        ASSERT_FALSE(looks::LookAt(vault, true, there));
        EXPECT_EQ(reader.UnwrittenSince(there), c.vouched);
        VaultFingerprint lastKnown = reader.Fingerprint();
        // The save gets both the fingerprint and the reader: the reader can spare it a second
        // reading, and the fingerprint decides when the reader cannot vouch.
        const FileResult saved = WriteVaultFile(vault, WholeVaultText("bmV3"),
                                                {.lastKnown = &lastKnown, .readFrom = &reader});
        EXPECT_EQ(saved.ok, c.saved) << saved.reason;
        EXPECT_EQ(saved.changedOnDisk, !c.saved);
        // In the refused case the other writer's byte must survive: the file holds "Z" and then
        // the old vault from its second byte on.
        EXPECT_EQ(ReadFileBytes(vault), c.saved ? "bmV3" : "Z" + kOldVault.substr(1));
    }
}

TEST(WriteVaultFileTest, AFolderInTheVaultsPlaceIsAFailure) {
    TempFolder folder;
    fs::create_directory(folder / "Vorlix.bin");
    EXPECT_FALSE(WriteVaultFile(folder / "Vorlix.bin", WholeVaultText(kOldVault)));
    EXPECT_TRUE(fs::is_directory(folder / "Vorlix.bin"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Vorlix.bin"});
    // A missing parent folder is a failure too; the save does not create it.
    EXPECT_FALSE(
        WriteVaultFile(folder / "no-such-folder" / "Vorlix.bin", WholeVaultText(kOldVault)));
}

TEST(WriteVaultFileTest, AReadOnlyFolderIsAFailure) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    const std::string problem = test::RunUnprivileged(folder.Path(), [&]() -> std::string {
        WriteFileBytes(vault, kOldVault);
        // Mode 0500 lets the owner list and enter the folder but not create or rename anything in
        // it. The vault itself stays writable, so a save that fell back to writing in place would
        // be caught.
        fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);
        const bool written = static_cast<bool>(WriteVaultFile(vault, WholeVaultText("bmV3")));
        // Write access comes back before the results are judged, so that no early return leaves a
        // folder whose contents cannot be removed.
        fs::permissions(folder.Path(), fs::perms::owner_all);
        if (written) {
            return "a vault was written in a read-only folder";
        }
        if (ReadFileBytes(vault) != kOldVault) {
            return "the old vault changed";
        }
        return folder.Names() == std::vector<std::string>{"Vorlix.bin"} ? "" : "a file was left";
    });
    EXPECT_EQ(problem, "");
}

// The steps that can be made to fail. FinishExchange and the folder lock have no step here and go
// to the real file system.
enum class Step { Create, Write, Flush, Name, Rename, Exchange, Remove };

// The real file system with one step made to fail. A failing write first writes half the bytes, as
// a full disk does.
class FaultyFileSystem : public FileSystem {
public:
    FaultyFileSystem(std::initializer_list<Step> failing) : failing_(failing) {}

    FileResult CreateTemporary(const fs::path& folder, std::string_view namePrefix,
                               const FileAttributes& attributes, TemporaryFile& file) override {
        if (Fails(Step::Create)) {
            return {false, "create failed"};
        }
        return real_.CreateTemporary(folder, namePrefix, attributes, file);
    }
    FileResult Write(TemporaryFile& file, std::string_view bytes) override {
        // Half of the piece really reaches the temporary file, so the save has a partly written
        // file to clean up: 2500 bytes for a piece of 5000.
        if (Fails(Step::Write)) {
            (void)real_.Write(file, bytes.substr(0, bytes.size() / 2));
            return {false, "write failed"};
        }
        return real_.Write(file, bytes);
    }
    FileResult Flush(TemporaryFile& file) override {
        return Fails(Step::Flush) ? FileResult{false, "flush failed"} : real_.Flush(file);
    }
    FileResult Name(TemporaryFile& file, std::string_view namePrefix) override {
        return Fails(Step::Name) ? FileResult{false, "name failed"} : real_.Name(file, namePrefix);
    }
    FileResult Rename(TemporaryFile& file, const fs::path& target, bool replace) override {
        // The real rename is not tried, so the temporary file keeps its name and the caller still
        // has to remove it.
        return Fails(Step::Rename) ? FileResult{false, "rename failed"}
                                   : real_.Rename(file, target, replace);
    }
    FileResult Exchange(TemporaryFile& file, const fs::path& target) override {
        return Fails(Step::Exchange) ? FileResult{false, "exchange failed"}
                                     : real_.Exchange(file, target);
    }
    FileResult FinishExchange(TemporaryFile& file, const fs::path& target) override {
        return real_.FinishExchange(file, target);
    }
    FileResult RemoveTemporary(TemporaryFile& file) override {
        return Fails(Step::Remove) ? FileResult{false, "remove failed"}
                                   : real_.RemoveTemporary(file);
    }
    bool LockFolder(const fs::path& folder, FolderLock& lock) override {
        return real_.LockFolder(folder, lock);
    }
    void UnlockFolder(FolderLock& lock) override { real_.UnlockFolder(lock); }

private:
    // The list is not used up, so a step fails at each call and a second try within the same save
    // fails as well.
    bool Fails(Step step) const {
        return std::find(failing_.begin(), failing_.end(), step) != failing_.end();
    }

    PosixFileSystem real_;
    std::vector<Step> failing_;
};

TEST(WriteVaultFileTest, EachFailingStepLeavesTheOldVaultAndNoTemporaryFile) {
    const std::string newVault(5000, 'N');
    // A save that knows the vault it replaces exchanges the two; one that replaces whatever
    // stands there renames.
    for (const Step step :
         {Step::Create, Step::Write, Step::Flush, Step::Name, Step::Rename, Step::Exchange}) {
        SCOPED_TRACE(static_cast<int>(step));
        TempFolder folder;
        WriteFileBytes(folder / "Vorlix.bin", kOldVault);
        std::string vaultText;
        VaultFingerprint known;
        // The fingerprint has to come from the vault as it stands; otherwise the save would be
        // refused as changed on disk before it reached the failing step.
        ASSERT_TRUE(ReadVaultFile(folder / "Vorlix.bin", vaultText, known));
        FaultyFileSystem fileSystem{step};
        // Without the null pointer for Rename, the save would take the exchange path, never meet
        // the failing rename, and succeed.
        const FileResult result = WriteVaultFile(
            folder / "Vorlix.bin", WholeVaultText(newVault),
            {.lastKnown = step == Step::Rename ? nullptr : &known, .fileSystem = &fileSystem});
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.reason.empty());
        EXPECT_EQ(ReadFileBytes(folder / "Vorlix.bin"), kOldVault);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"Vorlix.bin"});
    }
}

TEST(WriteVaultFileTest, AFailedCleanUpIsReportedWithTheFailure) {
    TempFolder folder;
    WriteFileBytes(folder / "Vorlix.bin", kOldVault);
    // The failed flush makes the save give up, and the clean-up that follows then fails too.
    FaultyFileSystem fileSystem{Step::Flush, Step::Remove};
    const FileResult result =
        WriteVaultFile(folder / "Vorlix.bin", WholeVaultText("bmV3"), {.fileSystem = &fileSystem});
    EXPECT_FALSE(result);
    EXPECT_NE(result.reason.find("flush failed"), std::string::npos) << result.reason;
    EXPECT_NE(result.reason.find("remove failed"), std::string::npos) << result.reason;
    // The folder's names are not compared here, as a failed removal may leave the temporary file
    // behind.
    EXPECT_EQ(ReadFileBytes(folder / "Vorlix.bin"), kOldVault);
}

// A vault text made piece by piece lands whole; a producer that gives up part-way, with a reason or
// an exception, leaves the old vault and no temporary file.
TEST(WriteVaultFileTest, PiecesLandWholeAndAProducerThatGivesUpChangesNothing) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(vault, kOldVault);
    ASSERT_TRUE(WriteVaultFile(vault, [](const VaultTextAppender& append) {
        // The empty piece in the middle must neither end the text nor count as an error: "bm", ""
        // and "V3" give "bmV3".
        for (const std::string_view piece : {"bm", "", "V3"}) {
            // A producer has to pass a failed append on; returning success would hide that part of
            // the text is missing.
            if (FileResult appended = append(piece); !appended) {
                return appended;
            }
        }
        return FileResult{true, {}};
    }));
    EXPECT_EQ(ReadFileBytes(vault), "bmV3");

    // Both producers append something first, so there is unfinished text to throw away. The second
    // names its return type because a lambda that only throws would be taken to return void.
    const VaultTextProducer givingUp[] = {
        [](const VaultTextAppender& append) {
            (void)append("half");
            return FileResult{false, "cannot read standard input: gone"};
        },
        [](const VaultTextAppender& append) -> FileResult {
            (void)append("half");
            throw std::runtime_error("gone");
        },
    };
    for (const VaultTextProducer& produce : givingUp) {
        const FileResult result = WriteVaultFile(vault, produce);
        EXPECT_FALSE(result);
        // "gone" stands in the returned reason and in the exception's message alike, so this also
        // shows that the exception is caught and turned into a failed result.
        EXPECT_NE(result.reason.find("gone"), std::string::npos) << result.reason;
        EXPECT_EQ(ReadFileBytes(vault), "bmV3");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"Vorlix.bin"});
    }
}

}  // namespace
}  // namespace vorlix
