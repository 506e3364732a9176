// The recovery copy of unsaved text through whole runs: written once typing pauses and kept on a
// "No" at the close question, offered after the next start's load, removed by a save; never in
// the clear, never while the window is locked, and kept when the passphrase no longer opens it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "storage/recovery_copy.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class RecoveryCopyTest : public VaultFolderTest {
protected:
    // What the copy holds, opened with the passphrase.
    static DecryptedDocument OpenCopy(std::string_view passphrase) {
        RecoveryCopy copy;
        EXPECT_TRUE(ReadRecoveryCopy(kVaultFileName, copy));
        EXPECT_TRUE(copy.present);
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        return DecryptVaultText(copy.vaultText, key);
    }

    // What a copy set aside holds, opened with the passphrase.
    static DecryptedDocument OpenFile(const fs::path& file, std::string_view passphrase) {
        VaultKeyBytes key{};
        DeriveVaultKey(passphrase, key);
        return DecryptVaultText(ReadVaultBytes(file), key);
    }

    // A run on the vault whose edit was kept in the copy and never saved.
    static void LeaveUnsavedEdit(std::string_view edit) {
        ScriptedWindow run;
        StartOnVault(run, "saved");
        ASSERT_TRUE(run.Type(edit));
        run.TickRecoveryTimer();
        ASSERT_TRUE(fs::exists(kRecoveryCopy));
    }
};

TEST_F(RecoveryCopyTest, APauseInTheTypingWritesAnEncryptedOwnerOnlyCopy) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    // The text of the load itself is no edit.
    EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
    ASSERT_TRUE(run.Type("typed secret "));
    EXPECT_EQ(run.RecoveryTimer(), milliseconds(2000));
    EXPECT_FALSE(fs::exists(kRecoveryCopy));

    run.TickRecoveryTimer();
    const DecryptedDocument kept = OpenCopy("pw");
    EXPECT_EQ(kept.outcome, OpenOutcome::Opened);
    EXPECT_EQ(kept.document, "typed secret saved");
    EXPECT_EQ(fs::status(kRecoveryCopy).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::directory_entry& file : fs::directory_iterator(".")) {
        std::ifstream in(file.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find("secret"), std::string::npos) << file.path();
    }
    EXPECT_TRUE(run.Form().Modified());  // a copy is no save

    // A save removes it, and nothing is offered at the next start.
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
    EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.Start();
    EXPECT_THAT(next.LogOf("confirm"), IsEmpty());
    EXPECT_EQ(next.Text(), "typed secret saved");
}

TEST_F(RecoveryCopyTest, TheNextStartOffersTheEditsYesRestoresThemAsUnsaved) {
    LeaveUnsavedEdit("kept ");
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(true);
    next.Start();
    ASSERT_EQ(next.LogOf("confirm").size(), 1u);
    EXPECT_THAT(next.LogOf("confirm")[0], HasSubstr("Restore them?"));
    EXPECT_EQ(next.Text(), "kept saved");
    EXPECT_TRUE(next.Form().Modified());
    EXPECT_EQ(OpenVault("pw").document, "saved");  // nothing written before Save

    ASSERT_TRUE(next.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("pw").document, "kept saved");
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
}

TEST_F(RecoveryCopyTest, NoAtTheOfferDeletesTheCopy) {
    LeaveUnsavedEdit("kept ");
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(false);
    next.Start();
    EXPECT_EQ(next.Text(), "saved");
    EXPECT_FALSE(next.Form().Modified());
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
}

// "No" at the close question (Escape means the same) gives the edits up for this run only: the
// next start offers them once.
TEST_F(RecoveryCopyTest, NoAtTheCloseQuestionKeepsTheEditsForTheNextStartOnce) {
    {
        ScriptedWindow run;
        StartOnVault(run, "saved");
        ASSERT_TRUE(run.Type("slip "));  // closed before the typing pause
        run.AnswerConfirm(false);
        run.CloseBox();
        ASSERT_TRUE(run.Closed());
        EXPECT_EQ(OpenVault("pw").document, "saved");
    }
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.AnswerConfirm(false);
    next.Start();
    EXPECT_EQ(next.LogOf("confirm").size(), 1u);
    ScriptedWindow third;
    third.AnswerPrompt(Ok("pw"));
    third.Start();
    EXPECT_THAT(third.LogOf("confirm"), IsEmpty());
}

// The names in the folder that hold a copy set aside.
std::vector<std::string> CopiesSetAside() {
    std::vector<std::string> names;
    for (const fs::directory_entry& file : fs::directory_iterator(".")) {
        const std::string name = file.path().filename().string();
        if (name.starts_with(".Vorlix.bin.recovery-")) {
            names.push_back(name);
        }
    }
    return names;
}

// A vault re-keyed meanwhile opens with the new passphrase, which does not open the copy: the
// copy is moved aside, never overwritten by this run's copies, and the user is told how to read
// it.
TEST_F(RecoveryCopyTest, ACopyUnderAnotherPassphraseIsSetAsideAndExplained) {
    LeaveUnsavedEdit("kept ");
    WriteVault("new", "rekeyed");
    ScriptedWindow next;
    next.AnswerPrompt(Ok("new"));
    next.Start();
    EXPECT_EQ(next.Text(), "rekeyed");
    const std::vector<std::string> aside = CopiesSetAside();
    ASSERT_EQ(aside.size(), 1u);
    ASSERT_EQ(next.LogOf("message").size(), 1u);
    EXPECT_THAT(next.LogOf("message")[0],
                HasSubstr("vorlix-vault open --passphrase-file FILE " + aside[0]));

    ASSERT_TRUE(next.Type("more "));
    next.TickRecoveryTimer();
    EXPECT_EQ(OpenCopy("new").document, "more rekeyed");
    EXPECT_EQ(OpenFile(aside[0], "pw").document, "kept saved");
}

// A copy cut short by a crash of the system, at a group's start, holds a shorter text that
// decrypts: it is damaged all the same, set aside and never offered as the unsaved text.
TEST_F(RecoveryCopyTest, ACutCopyIsSetAsideNotOfferedAsAShorterText) {
    LeaveUnsavedEdit(std::string(200, 'k'));
    const std::string whole = ReadVaultBytes(kRecoveryCopy);
    {
        std::ofstream cut(kRecoveryCopy, std::ios::binary | std::ios::trunc);
        cut << whole.substr(0, whole.size() / 2 / 4 * 4);
    }
    ScriptedWindow next;
    next.AnswerPrompt(Ok("pw"));
    next.Start();
    EXPECT_EQ(next.Text(), "saved");
    EXPECT_FALSE(next.Form().Modified());
    EXPECT_THAT(next.LogOf("confirm"), IsEmpty());
    EXPECT_EQ(CopiesSetAside().size(), 1u);
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
}

// A copy beside a lost vault: a new vault made under the same passphrase offers it; under another
// one, the copy is set aside.
TEST_F(RecoveryCopyTest, ANewVaultBesideACopyOffersItOrSetsItAside) {
    LeaveUnsavedEdit("kept ");
    fs::remove(VaultPath());
    {
        ScriptedWindow run;
        run.AnswerNewPassphrase("other");
        run.Start();
        ASSERT_TRUE(run.Form().DocumentOpen());
        EXPECT_EQ(CopiesSetAside().size(), 1u);
        EXPECT_FALSE(fs::exists(kRecoveryCopy));
    }
    fs::remove(VaultPath());
    fs::rename(CopiesSetAside()[0], kRecoveryCopy);
    ScriptedWindow run;
    run.AnswerNewPassphrase("pw");
    run.AnswerConfirm(true);
    run.Start();
    EXPECT_EQ(run.Text(), "kept saved");
    EXPECT_TRUE(run.Form().Modified());
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("pw").document, "kept saved");
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
}

TEST_F(RecoveryCopyTest, NothingIsWrittenWhileTheWindowIsLocked) {
    WriteRawVault("not a vault!");
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    run.Start();
    ASSERT_FALSE(run.Form().DocumentOpen());
    ASSERT_TRUE(run.Form().KeepUnsavedText());
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
}

// Typing that never pauses still gets a copy: each keystroke restarts the pause, but never past
// the latest moment after the first unkept edit.
TEST_F(RecoveryCopyTest, TheTimerNeverWaitsPastItsLatestMoment) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    ASSERT_TRUE(run.Type("a"));
    EXPECT_EQ(run.RecoveryTimer(), milliseconds(2000));
    ASSERT_TRUE(run.Type("b"));
    EXPECT_LE(run.RecoveryTimer(), milliseconds(2000));
    EXPECT_GT(run.RecoveryTimer(), milliseconds::zero());
}

// Typing that never pauses long enough for the pause to run out still gets a copy by the latest
// moment, half a minute after the first edit the copy does not hold; the next edit after that copy
// starts the next half minute.
TEST_F(RecoveryCopyTest, TypingThatNeverPausesGetsACopyWithinHalfAMinute) {
    ScriptedWindow run;
    StartOnVault(run, "saved");
    constexpr milliseconds kBetweenKeys{1500};  // shorter than the pause
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "the first half minute" : "the next one");
        milliseconds typing{0};
        std::string typed;
        // The event loop: the timer fires when its delay runs out before the next key comes.
        while (!fs::exists(kRecoveryCopy) && typing <= milliseconds(40000)) {
            typed.push_back(static_cast<char>('a' + typed.size() % 26));
            ASSERT_TRUE(run.Type(typed.substr(typed.size() - 1)));
            const milliseconds delay = run.RecoveryTimer();
            ASSERT_GT(delay, milliseconds::zero());
            if (delay <= kBetweenKeys) {
                run.AdvanceClock(delay);
                typing += delay;
                run.TickRecoveryTimer();
            } else {
                run.AdvanceClock(kBetweenKeys);
                typing += kBetweenKeys;
            }
        }
        ASSERT_TRUE(fs::exists(kRecoveryCopy))
            << "no copy after " << typing.count() << " ms of typing";
        EXPECT_GT(typing, milliseconds(28000));
        EXPECT_LE(typing, milliseconds(30000));
        EXPECT_EQ(run.RecoveryTimer(), milliseconds::zero());
        EXPECT_THAT(OpenCopy("pw").document, EndsWith("saved"));
        fs::remove(kRecoveryCopy);
        run.AdvanceClock(kBetweenKeys);
    }
}

// The names a copy set aside in the second when may take: stamped with that second in local time,
// then numbered from 2 while a name is taken (up to 100).
std::vector<std::string> NamesAside(std::time_t when, int count) {
    std::tm local{};
    char stamp[64] = "";
    EXPECT_NE(::localtime_r(&when, &local), nullptr);
    std::strftime(stamp, sizeof stamp, ".Vorlix.bin.recovery-%Y%m%d-%H%M%S", &local);
    std::vector<std::string> names{stamp};
    for (int number = 2; number <= count; ++number) {
        names.push_back(std::string(stamp) + "-" + std::to_string(number));
    }
    return names;
}

// Earlier copies kept aside under the first count names of every second from a second ago to
// kSeconds from now, each holding its own name; the run that sets a copy aside must end within
// kSeconds (Finished says so).
class EarlierCopiesAside {
public:
    static constexpr int kSeconds = 30;

    explicit EarlierCopiesAside(int count) : from_(std::time(nullptr)) {
        for (std::time_t when = from_ - 1; when <= from_ + kSeconds; ++when) {
            for (const std::string& name : NamesAside(when, count)) {
                std::ofstream(name, std::ios::binary) << "earlier " << name;
                held_[name] = "earlier " + name;
            }
        }
    }

    bool Finished() const { return std::time(nullptr) < from_ + kSeconds; }

    // The earlier copies that no longer hold what they held.
    std::vector<std::string> Changed() const {
        std::vector<std::string> changed;
        for (const auto& [name, text] : held_) {
            std::ifstream in(name, std::ios::binary);
            if (std::string(std::istreambuf_iterator<char>(in), {}) != text) {
                changed.push_back(name);
            }
        }
        return changed;
    }

    // The copies set aside that are not among the earlier ones.
    std::vector<std::string> Others() const {
        std::vector<std::string> others;
        for (const std::string& name : CopiesSetAside()) {
            if (!held_.contains(name)) {
                others.push_back(name);
            }
        }
        return others;
    }

private:
    std::time_t from_;
    std::map<std::string, std::string> held_;
};

// Setting a copy aside takes a name no file has: an earlier copy kept under the name of the same
// second (a second run within that second, say) is never replaced.
TEST_F(RecoveryCopyTest, SettingACopyAsideNeverReplacesAnEarlierKeptCopy) {
    LeaveUnsavedEdit("kept ");
    WriteVault("new", "rekeyed");
    const EarlierCopiesAside earlier(/*count=*/2);
    ScriptedWindow next;
    next.AnswerPrompt(Ok("new"));
    next.Start();
    ASSERT_TRUE(earlier.Finished()) << "the run took longer than the names made for it";
    EXPECT_THAT(earlier.Changed(), IsEmpty());
    const std::vector<std::string> aside = earlier.Others();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_THAT(aside[0], EndsWith("-3"));
    EXPECT_FALSE(fs::exists(kRecoveryCopy));
    ASSERT_EQ(next.LogOf("message").size(), 1u);
    EXPECT_THAT(next.LogOf("message")[0], HasSubstr(" as " + aside[0] + "."));
    EXPECT_EQ(OpenFile(aside[0], "pw").document, "kept saved");
}

// A copy that cannot be read, or holds no vault, is moved aside like one under another
// passphrase, with a message of its own, and this run keeps its own copy as usual.
TEST_F(RecoveryCopyTest, ACopyThatCannotBeReadIsSetAsideAndExplained) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [] { fs::create_directory(kRecoveryCopy); }},
        {"a named pipe", [] { ASSERT_EQ(::mkfifo(kRecoveryCopy.c_str(), 0600), 0); }},
        {"damaged", [] { std::ofstream(kRecoveryCopy, std::ios::binary) << "not a vault!"; }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        WriteVault("pw", "saved");
        make();
        const fs::file_type type = fs::symlink_status(kRecoveryCopy).type();
        ScriptedWindow run;
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        ASSERT_TRUE(run.Form().DocumentOpen());
        EXPECT_EQ(run.Text(), "saved");
        const std::vector<std::string> aside = CopiesSetAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(fs::symlink_status(aside[0]).type(), type);
        EXPECT_THAT(run.LogOf("message"),
                    ElementsAre(std::string(texts::kRecoveryUnreadable) + aside[0] + "."));
        EXPECT_THAT(run.LogOf("confirm"), IsEmpty());

        ASSERT_TRUE(run.Type("more "));
        run.TickRecoveryTimer();
        EXPECT_EQ(OpenCopy("pw").document, "more saved");
        EXPECT_EQ(run.LogOf("message").size(), 1u);
        fs::remove(kRecoveryCopy);
        fs::remove_all(aside[0]);
    }
}

// A copy of an earlier run that this passphrase does not open and that cannot be moved aside (every
// name it could take is taken) may hold the only copy of those edits: this run neither writes its
// own copy over it nor deletes it on a Save, and says so once.
TEST_F(RecoveryCopyTest, ACopyThatCannotBeMovedAsideIsNeitherOverwrittenNorDeleted) {
    LeaveUnsavedEdit("kept ");
    const std::string earlierCopy = ReadVaultBytes(kRecoveryCopy);
    WriteVault("new", "rekeyed");
    const EarlierCopiesAside earlier(/*count=*/100);
    ScriptedWindow run;
    run.AnswerPrompt(Ok("new"));
    run.Start();
    ASSERT_TRUE(earlier.Finished()) << "the run took longer than the names made for it";
    ASSERT_TRUE(run.Form().DocumentOpen());
    ASSERT_EQ(run.LogOf("message").size(), 1u);
    EXPECT_THAT(run.LogOf("message")[0], StartsWith(texts::kRecoveryInTheWay));
    EXPECT_THAT(earlier.Others(), IsEmpty());

    ASSERT_TRUE(run.Type("more "));
    run.TickRecoveryTimer();
    EXPECT_EQ(ReadVaultBytes(kRecoveryCopy), earlierCopy);
    ASSERT_EQ(run.LogOf("message").size(), 2u);
    EXPECT_THAT(run.LogOf("message")[1], StartsWith(texts::kRecoveryNotWritten));
    EXPECT_FALSE(run.Form().KeepUnsavedText());  // as at an ending signal
    EXPECT_EQ(ReadVaultBytes(kRecoveryCopy), earlierCopy);

    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("new").document, "more rekeyed");
    ASSERT_TRUE(fs::exists(kRecoveryCopy));
    EXPECT_EQ(ReadVaultBytes(kRecoveryCopy), earlierCopy);
    EXPECT_THAT(earlier.Changed(), IsEmpty());
}

}  // namespace
}  // namespace vorlix::testing
