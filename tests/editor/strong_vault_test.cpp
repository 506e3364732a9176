// Whole runs on a strong vault (an age file) and File > Change Passphrase: the format is told from
// the file, every write keeps it with a new file, and a change of passphrase or format is saved at
// once or not at all.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "editor/error_report.h"
#include "editor/texts.h"
#include "storage/posix_file_system.h"
#include "storage/recovery_copy.h"
#include "strong_vault.h"
#include "support/scripted_window.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kPrompt = "prompt: " + std::string(texts::kPassphrasePrompt);
const std::string kWrongPassphrase(texts::kWrongPassphrase);
const std::string kErrorSaving(texts::kErrorSaving);
const std::string kChanged(texts::kVaultChangedOnDisk);
const std::string kDiffer(texts::kPassphrasesDiffer);

constexpr VaultFormat kClassic = VaultFormat::Classic;
constexpr VaultFormat kStrong = VaultFormat::Age;

const char* NameOf(VaultFormat format) {
    return format == kStrong ? "strong" : "classic";
}

// A disk that fills up when told: every write of a file fails from then on.
class FillingDisk : public PosixFileSystem {
public:
    bool full = false;
    FileResult Write(TemporaryFile& file, std::string_view bytes) override {
        if (full) {
            return {false, "injected: no space left on the device"};
        }
        return PosixFileSystem::Write(file, bytes);
    }
};

// The recovery timer ticks once the next strong wrap is at hand (the copy is written then), and
// meanwhile comes back shortly without writing anything.
void TickUntilTheCopyIsKept(ScriptedWindow& run) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        run.TickRecoveryTimer();
        if (fs::exists(kRecoveryCopy)) {
            return;
        }
        ASSERT_EQ(run.RecoveryTimer(), milliseconds(250)) << "the copy is still due";
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no wrap became ready";
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// Opens the vault of the folder with "pw"; it must be in format and hold document.
void StartOn(ScriptedWindow& run, VaultFormat format, std::string_view document) {
    run.AnswerPrompt(Ok("pw"));
    run.Start();
    ASSERT_TRUE(run.Form().DocumentOpen());
    ASSERT_EQ(run.Form().Format(), format);
    ASSERT_EQ(run.Text(), document);
}

TEST_F(StrongVaultTest, OpensWithItsPassphraseAndEverySaveWritesANewStrongVault) {
    WriteStrongVault("pw", "notes\r\n");
    {
        ScriptedWindow run;
        run.AnswerPrompt(Ok("wrong"));
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        EXPECT_THAT(run.LogOf("message"), ElementsAre(kWrongPassphrase));
        EXPECT_EQ(run.Text(), "notes\r\n");
        EXPECT_EQ(run.Form().Format(), kStrong);
        EXPECT_FALSE(run.Form().Modified());

        ASSERT_TRUE(run.Type("more "));
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        const std::string first = ReadVaultBytes();
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kStrong, "more notes\r\n"}));
        // Saved again unchanged: a new file (its own salt, file key and nonce).
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        EXPECT_NE(ReadVaultBytes(), first);
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kStrong, "more notes\r\n"}));
        EXPECT_EQ(run.Pointer(), PointerShape::Default);
        run.CloseBox();
        EXPECT_THAT(run.LogOf("confirm"), IsEmpty());
    }
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.Start();
    EXPECT_EQ(next.Text(), "more notes\r\n");
    EXPECT_EQ(next.Form().Format(), kStrong);
}

// A strong vault's header that asks for scrypt at 2^23: well formed, but beyond what is opened.
std::string HeaderAskingWorkFactor23() {
    const std::string zeros16(22, 'A');  // 16 zero bytes, unpadded Base64
    const std::string zeros32(43, 'A');  // 32 zero bytes
    return "age-encryption.org/v1\n-> scrypt " + zeros16 + " 23\n" + zeros32 + "\n--- " + zeros32 +
           "\n" + std::string(40, '\0');
}

TEST_F(StrongVaultTest, ADamagedStrongVaultReachesTheErrorReportAndLeavesTheRunLocked) {
    WriteStrongVault("pw", "some notes that fill a chunk");
    const std::string sound = ReadVaultBytes();
    struct Case {
        std::string name;
        std::string content;
        std::string report;
    };
    const Case cases[] = {
        {"cut", sound.substr(0, sound.size() - 60), "Invalid file format."},
        {"one character changed",
         sound.substr(0, sound.size() / 2) + (sound[sound.size() / 2] == 'A' ? 'B' : 'A') +
             sound.substr(sound.size() / 2 + 1),
         "Invalid file format."},
        {"work factor above the bound", HeaderAskingWorkFactor23(),
         ErrorReportText(AgeWorkFactorError(23, kAgeMaxWorkFactor).what())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRawVault(c.content);
        ScriptedWindow run;
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        EXPECT_THAT(run.Log(), ElementsAre(kPrompt, "pointer: busy", "pointer: default",
                                           "error: " + c.report));
        EXPECT_FALSE(run.Form().DocumentOpen());
        EXPECT_FALSE(run.CommandEnabled(Command::ChangePassphrase));
    }
}

TEST_F(StrongVaultTest, ChangePassphraseSavesAtOnceInTheChosenFormat) {
    struct Case {
        VaultFormat from;
        std::optional<bool> strongBox;  // nullopt: left as the dialog showed it
        VaultFormat to;
    };
    const Case cases[] = {
        {kClassic, true, kStrong},
        {kStrong, false, kClassic},
        {kStrong, std::nullopt, kStrong},
        {kClassic, std::nullopt, kClassic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.from)) + " to " + NameOf(c.to));
        fs::remove(kRecoveryCopy);
        WriteVaultIn(c.from, "pw", "notes");
        {
            ScriptedWindow run;
            StartOn(run, c.from, "notes");
            ASSERT_TRUE(run.CommandEnabled(Command::ChangePassphrase));
            ASSERT_TRUE(run.Type("edit "));
            TickUntilTheCopyIsKept(run);

            run.AnswerChangePassphrase(ChangeTo("new", c.strongBox));
            ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));
            EXPECT_THAT(run.LogOf("change passphrase"), ElementsAre(NameOf(c.from)));
            EXPECT_THAT(run.LogOf("message"), IsEmpty());
            EXPECT_EQ(VaultUnder("new"), (VaultOnDisk{c.to, "edit notes"}));
            EXPECT_EQ(VaultUnder("pw").document, std::nullopt);
            EXPECT_EQ(run.Form().Format(), c.to);
            EXPECT_FALSE(run.Form().Modified());
            // The copy under the old passphrase holds nothing the vault lacks.
            EXPECT_FALSE(fs::exists(kRecoveryCopy));
            EXPECT_EQ(run.Pointer(), PointerShape::Default);

            // The new passphrase and format are in force for every later write.
            ASSERT_TRUE(run.Type("more "));
            TickUntilTheCopyIsKept(run);
            EXPECT_EQ(OpenVaultBytes(ReadVaultBytes(kRecoveryCopy), "new"),
                      (VaultOnDisk{c.to, "edit more notes"}));
            ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
            EXPECT_EQ(VaultUnder("new"), (VaultOnDisk{c.to, "edit more notes"}));
        }
        ScriptedWindow next;
        next.AnswerPrompt(Ok("new"));
        next.Start();
        EXPECT_EQ(next.Text(), "edit more notes");
        EXPECT_EQ(next.Form().Format(), c.to);
    }
}

// A slip of the key in one entry would lock the document away for good: the entries must agree.
TEST_F(StrongVaultTest, DifferingEntriesAreRefusedAndTheDialogOpensAgain) {
    ScriptedWindow run;
    StartOnVault(run, "notes");
    const std::string before = ReadVaultBytes();
    run.AnswerChangePassphrase({PromptResult::Ok, "new", "nwe", true, {}});
    run.AnswerChangePassphrase({PromptResult::Cancel, {}, {}, {}, {}});
    ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));
    EXPECT_THAT(run.LogOf("message"), ElementsAre(kDiffer));
    // It opens again with the box as the user left it.
    EXPECT_THAT(run.LogOf("change passphrase"), ElementsAre("classic", "strong"));
    EXPECT_EQ(ReadVaultBytes(), before);

    run.ClearLog();
    run.AnswerChangePassphrase({PromptResult::Ok, "new", "new ", false, {}});
    run.AnswerChangePassphrase(ChangeTo("new", std::nullopt));
    ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));
    EXPECT_THAT(run.LogOf("message"), ElementsAre(kDiffer));
    EXPECT_EQ(VaultUnder("new"), (VaultOnDisk{kClassic, "notes"}));
}

// A save that fails or another program's vault that is not to be overwritten: nothing changes, and
// the old passphrase and format stay in force.
TEST_F(StrongVaultTest, AChangeThatIsNotWrittenChangesNothing) {
    for (const VaultFormat from : {kClassic, kStrong}) {
        const bool strong = from == kClassic;
        SCOPED_TRACE(NameOf(from));
        {
            SCOPED_TRACE("the disk is full");
            WriteVaultIn(from, "pw", "notes");
            FillingDisk disk;
            ScriptedWindow run;
            run.Form().UseFileSystem(disk);
            StartOn(run, from, "notes");
            ASSERT_TRUE(run.Type("edit "));
            const std::string before = ReadVaultBytes();
            disk.full = true;
            run.AnswerChangePassphrase(ChangeTo("new", strong));
            ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));
            EXPECT_THAT(run.LogOf("message"),
                        ElementsAre(kErrorSaving + "\ninjected: no space left on the device"));
            EXPECT_EQ(ReadVaultBytes(), before);
            EXPECT_TRUE(run.Form().Modified());
            EXPECT_EQ(run.Form().Format(), from);
            EXPECT_EQ(run.Pointer(), PointerShape::Default);

            disk.full = false;
            ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
            EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{from, "edit notes"}));
        }
        {
            SCOPED_TRACE("another program wrote the vault");
            WriteVaultIn(from, "pw", "notes");
            ScriptedWindow run;
            StartOn(run, from, "notes");
            run.AnswerChangePassphrase(
                ChangeTo("new", strong, [] { WriteVault("pw", "the other program's"); }));
            run.AnswerConfirm(false);
            ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));
            EXPECT_THAT(run.LogOf("confirm"), ElementsAre(kChanged));
            EXPECT_THAT(run.LogOf("message"), IsEmpty());
            EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kClassic, "the other program's"}));
            EXPECT_EQ(run.Form().Format(), from);

            // Yes overwrites it, under the new passphrase in the new format.
            run.AnswerChangePassphrase(ChangeTo("new", strong));
            run.AnswerConfirm(true);
            ASSERT_TRUE(run.Invoke(Command::ChangePassphrase));
            EXPECT_EQ(VaultUnder("new"), (VaultOnDisk{strong ? kStrong : kClassic, "notes"}));
        }
    }
}

TEST_F(StrongVaultTest, TheRecoveryCopyOfAStrongVaultIsAStrongVaultOfferedAtTheNextStart) {
    WriteStrongVault("pw", "saved");
    {
        ScriptedWindow run;
        // Slower wraps than the vault's own: the first tick is likely to find none ready.
        run.Form().UseAgeWorkFactor(16);
        StartOn(run, kStrong, "saved");
        ASSERT_TRUE(run.Type("kept "));
        TickUntilTheCopyIsKept(run);
        EXPECT_EQ(OpenVaultBytes(ReadVaultBytes(kRecoveryCopy), "pw"),
                  (VaultOnDisk{kStrong, "kept saved"}));
        EXPECT_THAT(run.LogOf("message"), IsEmpty());
    }
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(true);
    next.Start();
    EXPECT_EQ(next.Text(), "kept saved");
    EXPECT_TRUE(next.Form().Modified());
    ASSERT_TRUE(next.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kStrong, "kept saved"}));
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
}

// Key derivations held back until the test lets them go, so that no wrap is at hand until then,
// however fast the machine.
class HeldDerivations {
public:
    AgeWrapSupply::Derivation Derivation() {
        return [this](std::string_view passphrase, int workFactor) {
            {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [this] { return open_; });
            }
            return AgeFileWrap::Derive(passphrase, workFactor);
        };
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
};

// The ways a run ends without a save while the next file's key may still be derived: No at the
// close question, and an ending signal (which has the window keep the unsaved text, then end).
// Either waits for the key and keeps the text in a strong recovery copy.
TEST_F(StrongVaultTest, TheUnsavedTextIsKeptWhileTheNextKeyIsStillBeingDerived) {
    const struct {
        const char* way;
        std::function<void(ScriptedWindow&)> end;
    } ways[] = {
        {"No at the close question",
         [](ScriptedWindow& run) {
             run.AnswerConfirm(false);
             run.CloseBox();
             EXPECT_TRUE(run.Closed());
         }},
        {"an ending signal",
         [](ScriptedWindow& run) { EXPECT_TRUE(run.Form().KeepUnsavedText()); }},
    };
    for (const auto& [way, end] : ways) {
        SCOPED_TRACE(way);
        WriteStrongVault("pw", "saved");
        HeldDerivations held;
        {
            ScriptedWindow run(held.Derivation());
            // Let go before the run ends, whatever the test found: the supply waits for its
            // derivation when it is destroyed.
            const std::unique_ptr<HeldDerivations, void (*)(HeldDerivations*)> releaseAtTheEnd(
                &held, [](HeldDerivations* derivations) { derivations->Release(); });
            StartOn(run, kStrong, "saved");
            ASSERT_TRUE(run.Type("kept "));
            std::size_t wrapsAtHand = 1;
            // The text is read for the copy: only then may the key come.
            run.OnNextEditorTextRead([&run, &held, &wrapsAtHand] {
                wrapsAtHand = run.Form().StrongWrapsAtHand();
                held.Release();
            });
            end(run);
            EXPECT_EQ(wrapsAtHand, 0u) << "the key was at hand before the text was kept";
            EXPECT_THAT(run.LogOf("error"), IsEmpty());
        }
        EXPECT_EQ(OpenVaultBytes(ReadVaultBytes(kRecoveryCopy), "pw"),
                  (VaultOnDisk{kStrong, "kept saved"}));
        EXPECT_EQ(VaultUnder("pw"), (VaultOnDisk{kStrong, "saved"}));
        fs::remove(kRecoveryCopy);
    }
}

}  // namespace
}  // namespace vorlix::testing
