// The vault file's logic over the Windows file layer: reading every byte back, the other writer
// seen and refused, a vault that appeared never replaced, a killed save's file removed by the next
// save, and the recovery copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/recovery_copy.h"
#include "storage/vault_file.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempFolder;
using test::WriteFileBytes;

// The write stores the fingerprint of what it wrote into lastKnown, so it matches the one read
// back and goes straight into the second save without another read.
TEST(WindowsVaultFileTest, WrittenBytesReadBackAndTheFingerprintSeesAnotherWriter) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    VaultFingerprint lastKnown;
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("Zmlyc3Q="), {.lastKnown = &lastKnown}));
    std::string text;
    VaultFingerprint read;
    ASSERT_TRUE(ReadVaultFile(vault, text, read));
    EXPECT_EQ(text, "Zmlyc3Q=");
    EXPECT_TRUE(read == lastKnown);
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("c2Vjb25k"), {.lastKnown = &lastKnown}));

    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    // Both the original and the changed text are eight characters long, so the size alone cannot
    // give the change away.
    const Case cases[] = {
        {"changed in place", [&] { WriteFileBytes(vault, "b3RoZXI="); }},
        {"removed", [&] { fs::remove(vault); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts again from the same bytes and a fresh fingerprint, so whatever
        // meanwhile does is the only difference the save can find.
        WriteFileBytes(vault, "c2Vjb25k");
        ASSERT_TRUE(ReadVaultFile(vault, text, lastKnown));
        c.meanwhile();
        // Taken after the other writer has run: this is the state that must survive. A missing
        // vault counts as empty text, so a save that created it anew with its own text would fail
        // the comparison below.
        const std::string before = fs::exists(vault) ? ReadFileBytes(vault) : "";
        const FileResult saved =
            WriteVaultFile(vault, WholeVaultText("dGhpcmQ="), {.lastKnown = &lastKnown});
        EXPECT_FALSE(saved.ok);
        EXPECT_TRUE(saved.changedOnDisk) << saved.reason;
        EXPECT_EQ(fs::exists(vault) ? ReadFileBytes(vault) : "", before);
        // A refused save must clean up its temporary file too: one name is left when the vault
        // exists, none when it was removed.
        EXPECT_EQ(folder.Names().size(), fs::exists(vault) ? 1u : 0u);
    }
}

TEST(WindowsVaultFileTest, ANewVaultNeverReplacesOneThatAppeared) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    // A fingerprint that no read or write has filled in tells the save to expect no vault at this
    // path.
    VaultFingerprint none;
    WriteFileBytes(vault, "YXBwZWFyZWQ=");
    const FileResult saved = WriteVaultFile(vault, WholeVaultText("bmV3"), {.lastKnown = &none});
    EXPECT_TRUE(saved.changedOnDisk) << saved.reason;
    EXPECT_EQ(ReadFileBytes(vault), "YXBwZWFyZWQ=");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Vorlix.bin"});
}

// The leftover's name is built from TemporaryNamePrefix, so it follows the naming that saves use.
// The backup also starts with a dot and the vault's name but is not a save's file, and it must
// survive the cleaning.
TEST(WindowsVaultFileTest, AKilledSavesFileIsRemovedByTheNextSave) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    WriteFileBytes(folder / (TemporaryNamePrefix(vault) + "Ab12Cd34"), "left by a crash");
    WriteFileBytes(folder / ".Vorlix.bin.backup", "the user's own");
    ASSERT_TRUE(WriteVaultFile(vault, WholeVaultText("bmV3")));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{".Vorlix.bin.backup", "Vorlix.bin"}));
}

TEST(WindowsVaultFileTest, TheRecoveryCopyIsWrittenReadSetAsideAndRemoved) {
    TempFolder folder;
    const fs::path vault = folder / "Vorlix.bin";
    ASSERT_TRUE(WriteRecoveryCopy(vault, "cmVjb3Zlcg=="));
    RecoveryCopy copy;
    ASSERT_TRUE(ReadRecoveryCopy(vault, copy));
    EXPECT_TRUE(copy.present);
    EXPECT_EQ(copy.vaultText, "cmVjb3Zlcg==");
    // The absolute value lets a written time slightly ahead of now pass, while a time zone mistake
    // of an hour or more still fails.
    const auto age = std::chrono::system_clock::now() - copy.written;
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));
    fs::path keptAs;
    ASSERT_TRUE(SetRecoveryCopyAside(vault, keptAs));
    EXPECT_TRUE(fs::exists(keptAs));
    EXPECT_FALSE(fs::exists(RecoveryCopyPath(vault)));
    // Setting the copy aside freed its path, so a new one is written to give the removal something
    // to remove.
    ASSERT_TRUE(WriteRecoveryCopy(vault, "YWdhaW4="));
    ASSERT_TRUE(RemoveRecoveryCopy(vault));
    // A missing copy is a successful read, not an error. The object still says present from the
    // earlier read, so this also checks that reading resets it.
    ASSERT_TRUE(ReadRecoveryCopy(vault, copy));
    EXPECT_FALSE(copy.present);
}

}  // namespace
}  // namespace vorlix
