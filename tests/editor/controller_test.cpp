// Whole runs of the document controller: start, prompts, Load, Save and closing, checked by what
// the user sees and what ends up on disk.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "support/scripted_window.h"
#include "support/test_support.h"
#include "support/vault_folder.h"

namespace vorlix::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives whole runs of the form through a ScriptedWindow and checks its log, its command states
// and the vault file. Answers to prompts and questions are queued first, because Start already
// uses them up; after that a test types, invokes commands or closes the window. The log keeps its
// entries in the order they happened, so comparing all of it also shows that nothing further was
// logged. What reached the disk is checked apart from the window, by opening the vault with a
// passphrase or by comparing its raw bytes.
const std::string kNewPrompt = "prompt: " + std::string(texts::kNewPassphrasePrompt);
const std::string kRepeatPrompt = "prompt: " + std::string(texts::kRepeatNewPassphrasePrompt);
const std::string kPrompt = "prompt: " + std::string(texts::kPassphrasePrompt);
const std::string kWrongPassphrase(texts::kWrongPassphrase);
const std::string kErrorSaving(texts::kErrorSaving);
// The system's reason for a folder in the vault's place (BlockVault), under the fixed text.
const std::string kVaultInTheWay = "it is a folder";

::testing::Matcher<std::string> SaveFailed(const std::string& reason,
                                           const std::string& logKind = "") {
    // Only the fixed first line and the system's reason at the end are matched; what stands
    // between them is left open. In the full log an entry carries its kind, such as "message: ",
    // which LogOf leaves out, hence the empty default.
    return ::testing::AllOf(::testing::StartsWith(logKind + kErrorSaving + "\n"),
                            ::testing::EndsWith(": " + reason));
}

// Holds the enabled states together, so that one comparison covers the whole combination and a
// failure shows all four values.
struct CommandState {
    bool load;
    bool save;
    bool find;
    bool editor;
    bool operator==(const CommandState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CommandState; otherwise a failure would print the raw bytes.
void PrintTo(const CommandState& s, std::ostream* out) {
    *out << "{load " << s.load << ", save " << s.save << ", find " << s.find << ", editor "
         << s.editor << "}";
}

// The values are load, save, find and editor. A new vault allows only Save, an open document
// everything but Load, and a locked window only Load, so nothing can be saved over a vault that
// did not open.
constexpr CommandState kNewVaultState{false, true, false, false};
constexpr CommandState kOpenState{false, true, true, true};
constexpr CommandState kLockedState{true, false, false, false};

// The values are matched to the fields by position, so their order must follow the declaration of
// CommandState.
CommandState StateOf(const ScriptedWindow& run) {
    return {run.CommandEnabled(Command::LoadAndDecrypt),
            run.CommandEnabled(Command::EncryptAndSave), run.CommandEnabled(Command::Find),
            run.EditorEnabled()};
}

using ControllerTest = VaultFolderTest;

TEST_F(ControllerTest, NewVaultIsWrittenAtOnceAndOpen) {
    ScriptedWindow run;
    run.AnswerNewPassphrase("secret");
    run.Start();

    EXPECT_EQ(run.Title(), texts::kTitle);
    ASSERT_EQ(run.PromptShowings().size(), 2U);
    EXPECT_EQ(run.PromptShowings()[0].caption, texts::kTitle);
    EXPECT_EQ(run.PromptShowings()[1].field, "") << "the repetition is typed, not shown";
    // The single busy and default pair belongs to writing the new vault. The document then opens
    // without a further prompt for the passphrase just chosen.
    EXPECT_THAT(run.Log(), ElementsAre(kNewPrompt, kRepeatPrompt, "pointer: busy",
                                       "pointer: default", "focus editor"));
    EXPECT_EQ(StateOf(run), kOpenState);
    EXPECT_FALSE(run.TimerEnabled());
    EXPECT_FALSE(run.Form().Modified());

    // An encrypted empty document: the tag line alone gives 44 Base64 characters.
    EXPECT_EQ(ReadVaultBytes().size(), 44U);
    // Opening the file independently of the window shows that the empty document was really
    // encrypted under the typed passphrase.
    const DecryptedDocument stored = OpenVault("secret");
    EXPECT_EQ(stored.outcome, OpenOutcome::Opened);
    EXPECT_EQ(stored.document, "");
}

TEST_F(ControllerTest, CancelAtEitherNewVaultPromptEndsWithoutWriting) {
    struct Case {
        const char* what;
        std::vector<PromptAnswer> answers;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"at the first entry", {Cancel()}, {kNewPrompt, "close requested", "closed"}},
        {"at the repetition",
         {Ok("pw"), Cancel()},
         {kNewPrompt, kRepeatPrompt, "close requested", "closed"}},
    };
    for (const Case& c : cases) {
        // Twice each: the next start finds no vault and asks for a new passphrase again.
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(std::string(c.what) + ", start " + std::to_string(start));
            ScriptedWindow run;
            for (const PromptAnswer& answer : c.answers) {
                run.AnswerPrompt(answer);
            }
            run.Start();

            // No "confirm: " entry stands before the closing ones: giving up at a prompt must not
            // lead to a question about saving.
            EXPECT_EQ(run.Log(), c.log);
            EXPECT_FALSE(std::filesystem::exists(VaultPath()));
        }
    }
}

TEST_F(ControllerTest, TwoDifferentNewPassphrasesWriteNothingAndAskForTheFirstAgain) {
    ScriptedWindow run;
    // Goes along with the third answer, so it looks at the disk after the two entries differed and
    // before the next pair is accepted. A check after Start would come too late, as the vault is
    // written by then.
    const auto nothingWritten = [] { EXPECT_FALSE(std::filesystem::exists(VaultPath())); };
    run.AnswerPrompt(Ok("first"));
    run.AnswerPrompt(Ok("frist"));
    run.AnswerPrompt(Ok("pw", nothingWritten));
    run.AnswerPrompt(Ok("pw"));
    run.Start();

    EXPECT_THAT(run.Log(), ElementsAre(kNewPrompt, kRepeatPrompt,
                                       "message: " + std::string(texts::kNewPassphrasesDiffer),
                                       kNewPrompt, kRepeatPrompt, "pointer: busy",
                                       "pointer: default", "focus editor"));
    ASSERT_EQ(run.PromptShowings().size(), 4U);
    EXPECT_EQ(run.PromptShowings()[2].field, "") << "the first entry is typed anew";
    EXPECT_EQ(StateOf(run), kOpenState);
    EXPECT_EQ(OpenVault("pw").outcome, OpenOutcome::Opened);
    // Neither entry of the rejected pair may have become the passphrase; only the pair that
    // matched counts.
    for (const char* typo : {"first", "frist"}) {
        EXPECT_EQ(OpenVault(typo).outcome, OpenOutcome::WrongPassphrase) << typo;
    }
}

TEST_F(ControllerTest, EmptyPassphraseIsQuestionedThenCreatesTheVaultAndOpensItLater) {
    const std::string question = "confirm: " + std::string(texts::kEmptyPassphraseQuestion);
    {
        ScriptedWindow run;
        // No goes back to the prompt, writing nothing; Yes goes on to the repetition.
        run.AnswerPrompt(Ok(""));
        // Confirm answers are queued apart from prompt answers: this No belongs to the first empty
        // entry, the Yes further down to the second.
        run.AnswerConfirm(false);
        run.AnswerPrompt(Ok("", [] { EXPECT_FALSE(std::filesystem::exists(VaultPath())); }));
        run.AnswerConfirm(true);
        run.AnswerPrompt(Ok(""));
        run.Start();
        // Three empty entries give only two questions, because the repetition is not questioned
        // again.
        EXPECT_THAT(run.Log(), ElementsAre(kNewPrompt, question, kNewPrompt, question,
                                           kRepeatPrompt, "pointer: busy", "pointer: default",
                                           "focus editor"));
        ASSERT_TRUE(run.Type("under no passphrase"));
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        run.CloseBox();
        EXPECT_TRUE(run.Closed());
    }
    // The first window is gone with its block, so this one can know only what the save left on
    // disk.
    ScriptedWindow run;
    run.AnswerPrompt(Ok(""));
    run.Start();
    EXPECT_EQ(run.Text(), "under no passphrase");
    EXPECT_EQ(StateOf(run), kOpenState);
}

TEST_F(ControllerTest, WrongPassphraseAsksAgainWithThePreviousEntryUntilRight) {
    const std::string document = "line one\r\nline two\r\n";
    WriteVault("right", document);
    ScriptedWindow run;
    run.AnswerPrompt(Ok("wrong"));
    // Confirms the prompt without changing its field, so "wrong" is tried a second time and must
    // be refused again.
    run.AnswerPrompt(OkWithPreviousEntry());
    run.AnswerPrompt(Ok("Right"));
    run.AnswerPrompt(Ok("right"));
    run.Start();

    EXPECT_THAT(run.LogOf("message"),
                ElementsAre(kWrongPassphrase, kWrongPassphrase, kWrongPassphrase));
    std::vector<std::string> fields;
    for (const PromptShowing& showing : run.PromptShowings()) {
        EXPECT_EQ(showing.caption, texts::kTitle);
        EXPECT_EQ(showing.line, texts::kPassphrasePrompt);
        fields.push_back(showing.field);
    }
    // Each showing starts with the entry before it: nothing at first, "wrong" after the first try,
    // "wrong" again after the unchanged one, then "Right". That last one fails too, since the
    // passphrase is case-sensitive.
    EXPECT_THAT(fields, ElementsAre("", "wrong", "wrong", "Right"));
    // The prompt was shown four times, yet its line was set only once; repeated showings keep it.
    EXPECT_EQ(run.PromptLineSettings(), 1);

    EXPECT_EQ(run.Text(), document);
    EXPECT_EQ(StateOf(run), kOpenState);
    EXPECT_FALSE(run.Form().Modified());
    EXPECT_EQ(run.Log().back(), "focus editor");
}

TEST_F(ControllerTest, CancelAfterWrongPassphraseEndsWithoutWriting) {
    WriteVault("right", "text");
    const std::string before = ReadVaultBytes();
    ScriptedWindow run;
    run.AnswerPrompt(Ok("wrong"));
    run.AnswerPrompt(Cancel());
    run.Start();

    EXPECT_TRUE(run.Closed());
    // No document was ever opened, so there are no changes to ask about on the way out.
    EXPECT_THAT(run.LogOf("confirm"), IsEmpty());
    EXPECT_EQ(ReadVaultBytes(), before);
}

TEST_F(ControllerTest, DamagedVaultFileReachesTheErrorReportAndLeavesTheRunLocked) {
    struct Case {
        const char* content;
        const char* report;
    };
    // An empty file and three decoded bytes are no vault and fail as a format. The space in the
    // last row is refused earlier, as a character outside Base64, and so gives the other report.
    const Case cases[] = {
        {"", "Invalid file format."},
        {"AAAA", "Invalid file format."},
        {"AAAA AAAA", "Invalid Base64 Character."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        WriteRawVault(c.content);
        ScriptedWindow run;
        // No hint while the prompt asks: only a failed open locks the window.
        run.AnswerPrompt(Ok("pw", [&run] { EXPECT_EQ(run.EditorHint(), ""); }));
        run.Start();

        // The pointer is back to default before the error box shows; the flow ends, nothing more.
        EXPECT_THAT(run.Log(), ElementsAre(kPrompt, "pointer: busy", "pointer: default",
                                           "error: " + std::string(c.report)));
        EXPECT_EQ(StateOf(run), kLockedState);
        EXPECT_EQ(run.Pointer(), PointerShape::Default);
        EXPECT_FALSE(run.TimerEnabled());
        EXPECT_FALSE(run.Closed());
        EXPECT_FALSE(run.Form().DocumentOpen());
        // The empty editor says how to get out of the locked window.
        EXPECT_EQ(run.EditorHint(), texts::kLockedWindowHint);
        EXPECT_EQ(run.Text(), "");
    }
}

// A vault cut short, or zero-filled from some point on, at 160 offsets of every kind reaches the
// error report and leaves the window locked, the shorter document it still holds never shown, so
// no Save can make the loss lasting.
TEST_F(ControllerTest, ACutOrZeroFilledVaultReachesTheErrorReportAndShowsNothing) {
    WriteVault("pw", vorlix::test::NotesDocument());
    // The copies are made from the bytes read here, before the loop overwrites the vault, so
    // damage does not add up from round to round.
    for (const auto& copy : vorlix::test::DamagedCopies(ReadVaultBytes())) {
        SCOPED_TRACE(::testing::Message() << (copy.zeroFilled ? "zero-filled" : "cut") << " at "
                                          << copy.offset);
        WriteRawVault(copy.bytes);
        ScriptedWindow run;
        run.AnswerPrompt(Ok("pw"));
        run.Start();

        // Base64 goes in groups of four characters. A copy cut at 8 keeps two whole groups and
        // must fail as a format, while one cut at 10 breaks its third group and must fail as
        // Base64. The zero-filled copies are held to the same rule.
        const std::string report = copy.offset % 4 == 0 ? "Invalid file format."
                                                         : "Invalid Base64 Character.";
        EXPECT_THAT(run.Log(),
                    ElementsAre(kPrompt, "pointer: busy", "pointer: default", "error: " + report));
        EXPECT_EQ(StateOf(run), kLockedState);
        EXPECT_FALSE(run.Form().DocumentOpen());
        EXPECT_EQ(run.Text(), "");
        // The failed load must leave the file as it found it, damage included.
        EXPECT_EQ(ReadVaultBytes(), copy.bytes);
    }
}

TEST_F(ControllerTest, VaultRemovedBeforeOkReportsMissingFileThenFormat) {
    WriteVault("pw", "text");
    ScriptedWindow run;
    // The file goes after the run has asked for the passphrase of an existing vault and before the
    // load reads it, so the load itself meets the missing file.
    run.AnswerPrompt(Ok("pw", [] { std::filesystem::remove(VaultPath()); }));
    run.Start();

    // The failure is told twice: a message while the pointer is still busy, then the format error
    // once it is back to default.
    EXPECT_THAT(run.Log(), ElementsAre(kPrompt, "pointer: busy",
                                       "message: " + std::string(texts::kFileNotFound),
                                       "pointer: default", "error: Invalid file format."));
    EXPECT_EQ(StateOf(run), kLockedState);
}

// A FIFO would make a plain open wait for a writer for ever; it takes the failed-load path at once.
TEST_F(ControllerTest, AFifoInTheVaultsPlaceFailsToLoadAtOnce) {
    ASSERT_EQ(::mkfifo(VaultPath().c_str(), 0600), 0);
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    run.Start();

    // The ordinary passphrase prompt shows that the FIFO counts as an existing vault, so no new
    // one is created in its place.
    EXPECT_THAT(run.Log(), ElementsAre(kPrompt, "pointer: busy",
                                       "message: " + std::string(texts::kFileNotFound),
                                       "pointer: default", "error: Invalid file format."));
    EXPECT_EQ(StateOf(run), kLockedState);
    // Neither the start nor the failed load may remove or replace what stands in the vault's
    // place.
    EXPECT_TRUE(std::filesystem::is_fifo(VaultPath()));
}

TEST_F(ControllerTest, LoadInLockedStateOpensTheRepairedVaultWithoutAPrompt) {
    WriteRawVault("");
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    run.Start();
    ASSERT_EQ(StateOf(run), kLockedState);

    // A good copy under another passphrase: still locked, still saying what to do.
    WriteVault("other", "elsewhere");
    // Load takes the passphrase typed at the start, "pw", which does not fit this copy. Unlike at
    // the start, the refusal shows only the message and does not bring the prompt back.
    EXPECT_TRUE(run.Invoke(Command::LoadAndDecrypt));
    EXPECT_THAT(run.LogOf("message"), ElementsAre(kWrongPassphrase));
    EXPECT_EQ(StateOf(run), kLockedState);
    EXPECT_EQ(run.EditorHint(), texts::kLockedWindowHint);

    WriteVault("pw", "repaired");
    EXPECT_TRUE(run.Invoke(Command::LoadAndDecrypt));
    EXPECT_EQ(run.Text(), "repaired");
    EXPECT_EQ(StateOf(run), kOpenState);
    // Counts the whole run: the one prompt is that of the start, so neither of the two loads
    // asked.
    EXPECT_EQ(run.PromptShowings().size(), 1U);
    EXPECT_EQ(run.EditorHint(), "") << "the hint goes once the document is open";

    // Placing the loaded text raised the change event, yet the document counts as unmodified.
    EXPECT_FALSE(run.Form().Modified());
    run.CloseBox();
    EXPECT_TRUE(run.Closed());
    EXPECT_THAT(run.LogOf("confirm"), IsEmpty());
}

TEST_F(ControllerTest, ClosingWithChangesAsksAndSavesOnlyOnYes) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        ScriptedWindow run;
        StartOnVault(run, "original");
        // Read after the start, so the No round is compared with the vault it began from and not
        // with what the Yes round saved.
        const std::string before = ReadVaultBytes();
        ASSERT_TRUE(run.Type("edited "));
        run.AnswerConfirm(yes);
        // Leaves through the form's exit handler, while other tests use the close box; both ways
        // must ask about changes.
        run.Handle(&TMainForm::DoExitExecute);

        EXPECT_THAT(run.LogOf("confirm"), ElementsAre(texts::kSaveChanges));
        EXPECT_TRUE(run.Closed());
        if (yes) {
            EXPECT_EQ(OpenVault("pw").document, "edited original");
        } else {
            EXPECT_EQ(ReadVaultBytes(), before);
        }
    }
}

TEST_F(ControllerTest, SaveThenCloseAsksNothing) {
    ScriptedWindow run;
    StartOnVault(run, "");
    ASSERT_TRUE(run.Type("saved"));
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    // A successful save clears the modified mark, and that is why the closing below has nothing to
    // ask.
    EXPECT_FALSE(run.Form().Modified());
    run.CloseBox();

    EXPECT_TRUE(run.Closed());
    EXPECT_THAT(run.LogOf("confirm"), IsEmpty());
    EXPECT_EQ(OpenVault("pw").document, "saved");
}

TEST_F(ControllerTest, WriteFailureWhileCreatingKeepsTheDocumentOpenAndALaterSaveWrites) {
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    // Blocking at the repetition puts the folder in place after the run has set out to create a
    // vault and before it writes.
    run.AnswerPrompt(Ok("pw", [] { BlockVault(); }));
    run.Start();

    // The failure shows as a message inside the busy stretch, and the editor still gets the focus:
    // the document opens although nothing was written.
    EXPECT_THAT(run.Log(), ElementsAre(kNewPrompt, kRepeatPrompt, "pointer: busy",
                                       SaveFailed(kVaultInTheWay, "message: "),
                                       "pointer: default", "focus editor"));
    EXPECT_EQ(StateOf(run), kOpenState);

    UnblockVault();
    ASSERT_TRUE(run.Type("second try"));
    // No further prompt answer is queued. The save goes by the passphrase typed at the start, as
    // opening the vault with "pw" shows.
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(OpenVault("pw").document, "second try");
}

TEST_F(ControllerTest, FailedSaveLeavesTheTextModifiedSoClosingStillAsks) {
    ScriptedWindow run;
    StartOnVault(run, "original");
    ASSERT_TRUE(run.Type("unsaved "));
    BlockVault();
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));

    EXPECT_THAT(run.LogOf("message"), ElementsAre(SaveFailed(kVaultInTheWay)));
    // The mark may go only when the write succeeded; if it went earlier, closing would drop the
    // text without a question.
    EXPECT_TRUE(run.Form().Modified());
    EXPECT_EQ(StateOf(run), kOpenState);

    run.AnswerConfirm(false);
    run.CloseBox();
    EXPECT_THAT(run.LogOf("confirm"), ElementsAre(texts::kSaveChanges));
    EXPECT_TRUE(run.Closed());
}

TEST_F(ControllerTest, FailedSaveOnClosingKeepsTheWindowOpenWithTheText) {
    ScriptedWindow run;
    StartOnVault(run, "original");
    ASSERT_TRUE(run.Type("precious "));
    BlockVault();
    run.AnswerConfirm(true);
    run.CloseBox();

    // The user said Yes to saving, so closing has to be given up when that save fails, or the text
    // would be lost with the window.
    EXPECT_FALSE(run.Closed());
    EXPECT_THAT(run.LogOf("message"), ElementsAre(SaveFailed(kVaultInTheWay)));
    EXPECT_EQ(run.Text(), "precious original");
    EXPECT_TRUE(run.Form().Modified());
    EXPECT_EQ(StateOf(run), kOpenState);

    // Once the cause is gone the text is saved, and closing asks nothing more.
    UnblockVault();
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    run.CloseBox();
    EXPECT_TRUE(run.Closed());
    // LogOf covers the whole run, so the single entry is the question of the first attempt and the
    // second closing added none.
    EXPECT_THAT(run.LogOf("confirm"), ElementsAre(texts::kSaveChanges));
    EXPECT_EQ(OpenVault("pw").document, "precious original");
}

TEST_F(ControllerTest, CommandStatesFollowTheRun) {
    {
        SCOPED_TRACE("no vault file: new vault until the prompt is answered");
        ScriptedWindow run;
        // Create stops before the first prompt, which waits for the timer; that makes the state
        // before any answer visible. Tick then runs the start that Start would otherwise run
        // through.
        run.Create();
        EXPECT_TRUE(run.TimerEnabled());
        EXPECT_EQ(StateOf(run), kNewVaultState);
        run.AnswerNewPassphrase("pw");
        run.Tick();
        EXPECT_EQ(StateOf(run), kOpenState);
    }
    {
        SCOPED_TRACE("vault file: locked until it opens");
        // Relies on the vault that the block above wrote, so the two blocks cannot change places.
        // No answer is queued, because without a Tick no prompt comes.
        ScriptedWindow run;
        run.Create();
        EXPECT_TRUE(run.TimerEnabled());
        EXPECT_EQ(StateOf(run), kLockedState);
        EXPECT_FALSE(run.Form().NewVault());
    }
}

// Every message of a Load or Save shows under the busy pointer; error reports come after the
// pointer is back to default; every command ends with the default pointer.
void ExpectBusyOnlyInsideCommands(const std::vector<std::string>& log) {
    // Follows the pointer entries as a two-state switch. Other entries, such as the focus and
    // closing ones, are allowed in either state.
    bool busy = false;
    int commands = 0;
    for (const std::string& entry : log) {
        SCOPED_TRACE(entry);
        if (entry == "pointer: busy") {
            // A second busy entry before a default one fails, so commands must neither nest nor
            // leave the pointer busy for the next.
            EXPECT_FALSE(busy);
            busy = true;
            ++commands;
        } else if (entry == "pointer: default") {
            EXPECT_TRUE(busy);
            busy = false;
        } else if (entry.starts_with("message: ")) {
            EXPECT_TRUE(busy);
        } else if (entry.starts_with("error: ") || entry.starts_with("prompt: ") ||
                   entry.starts_with("confirm: ")) {
            EXPECT_FALSE(busy);
        }
    }
    EXPECT_FALSE(busy);
    // Without this a log with no pointer entries at all would pass.
    EXPECT_GT(commands, 0);
}

TEST_F(ControllerTest, PointerIsBusyThroughEveryLoadAndSave) {
    WriteVault("pw", "text");
    {
        ScriptedWindow run;
        run.AnswerPrompt(Ok("bad"));
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        ASSERT_TRUE(run.Type("more "));
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        ASSERT_TRUE(run.Type("again "));
        BlockVault();
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
        run.AnswerConfirm(true);
        run.CloseBox();
        // The loads are the tries with "bad" and "pw"; the saves are the good one, the blocked one
        // and the one on closing. Five commands with two pointer entries each make ten.
        EXPECT_EQ(run.LogOf("pointer").size(), 10U);  // two loads and three saves
        ExpectBusyOnlyInsideCommands(run.Log());
        EXPECT_EQ(run.Pointer(), PointerShape::Default);
    }
    // The folder has to go before raw bytes can be written as a file in its place.
    UnblockVault();
    WriteRawVault("!");
    ScriptedWindow run;
    run.AnswerPrompt(Ok("pw"));
    run.Start();
    // This load needs no prompt and fails just like the one at the start, which gives the second
    // of the two equal errors.
    ASSERT_TRUE(run.Invoke(Command::LoadAndDecrypt));
    EXPECT_THAT(run.LogOf("error"),
                ElementsAre("Invalid Base64 Character.", "Invalid Base64 Character."));
    ExpectBusyOnlyInsideCommands(run.Log());
    EXPECT_EQ(run.Pointer(), PointerShape::Default);
}

}  // namespace
}  // namespace vorlix::testing
