// Find in the open document, the About command and the editing commands, on the scripted window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editor/texts.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"

namespace vorlix::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The window logs a message box as "message: " and its text, so this is the full log entry of a
// search that found nothing.
const std::string kNotFound = "message: " + std::string(texts::kNotFound);

class FindTest : public VaultFolderTest {
protected:
    // Opens a vault holding document, as a user would, so the Find command is enabled.
    void Open(std::string_view document) {
        // Opening the vault and invoking Find leave the find dialog open, so tests that need it
        // closed close it themselves. The log is cleared last, which lets a test compare the whole
        // log with its own steps.
        StartOnVault(run_, document);
        ASSERT_TRUE(run_.Invoke(Command::Find));
        run_.ClearLog();
    }

    ScriptedWindow run_;
};

TEST_F(FindTest, FindNextWalksTheMatchesIgnoringCaseWithoutWrapping) {
    Open("abc ABC abc");
    run_.SetFindText("abc");
    // Each search starts behind the current selection: after the match at 0 with length 3 it goes
    // on from 3 and finds "ABC" at 4, then "abc" at 8.
    for (const std::int64_t expected : {0, 4, 8}) {
        SCOPED_TRACE(expected);
        run_.FindNext();
        EXPECT_EQ(run_.CurrentSelection(), (Selection{expected, 3}));
        // The keyboard stays in the find dialog, so its next Enter finds the next match.
        EXPECT_THAT(run_.Log(), ElementsAre("scroll caret"));
        run_.ClearLog();
    }
    // Run twice, because a miss that reset the starting point would make the second search find
    // the match at 0 again.
    for (int again = 0; again < 2; ++again) {
        run_.FindNext();
        EXPECT_THAT(run_.Log(), ElementsAre(kNotFound));
        EXPECT_EQ(run_.CurrentSelection(), (Selection{8, 3}));
        run_.ClearLog();
    }
}

// F3 in the editor: Find Next again with the text last searched for, whatever the dialog holds
// now; with nothing searched yet it opens the find dialog.
TEST_F(FindTest, F3RepeatsTheLastSearchFromTheEditor) {
    Open("abc ABC abc");
    // Open left the dialog showing; with it closed, its opening by F3 can be seen.
    run_.CloseFindDialog();
    run_.Handle(&TMainForm::DoFindNextExecute);
    EXPECT_TRUE(run_.FindDialogOpen());
    EXPECT_EQ(run_.Log().back(), "find dialog shown");

    run_.SetFindText("abc");
    run_.FindNext();
    run_.CloseFindDialog();
    // If F3 took its text from the dialog, this would make the presses below report a miss.
    run_.SetFindText("typed but not searched");
    run_.ClearLog();
    // Starts at 4 because the search from the dialog has already selected the match at 0.
    for (const std::int64_t expected : {4, 8}) {
        run_.Handle(&TMainForm::DoFindNextExecute);
        EXPECT_EQ(run_.CurrentSelection(), (Selection{expected, 3}));
    }
    run_.Handle(&TMainForm::DoFindNextExecute);
    // Covers three presses, two matches and one miss. No entry for the find dialog may appear,
    // since a remembered search does not open it.
    EXPECT_THAT(run_.Log(), ElementsAre("scroll caret", "scroll caret", kNotFound));
    EXPECT_EQ(run_.CurrentSelection(), (Selection{8, 3}));
    EXPECT_FALSE(run_.FindDialogOpen());
    EXPECT_EQ(run_.Text(), "abc ABC abc");
}

TEST_F(FindTest, F3DoesNothingInALockedWindow) {
    // An empty vault file yields no document even though a passphrase is entered, which the
    // assertion below confirms before F3 is tried.
    WriteRawVault("");
    run_.AnswerPrompt(Ok("pw"));
    run_.Start();
    ASSERT_FALSE(run_.Form().DocumentOpen());
    run_.ClearLog();
    run_.Handle(&TMainForm::DoFindNextExecute);
    EXPECT_THAT(run_.Log(), IsEmpty());
}

TEST_F(FindTest, FindCommandMakesTheNextSearchStartAtTheTop) {
    Open("abc ABC abc");
    run_.SetFindText("abc");
    run_.Select(4, 3);
    ASSERT_TRUE(run_.Invoke(Command::Find));
    // The command drops the selection's length but keeps its start, so the caret alone does not
    // show where the next search begins.
    EXPECT_EQ(run_.CurrentSelection(), (Selection{4, 0}));

    run_.FindNext();
    // A search from the caret at 4 would have selected "ABC" there; 0 proves that it began at the
    // top.
    EXPECT_EQ(run_.CurrentSelection(), (Selection{0, 3}));
}

TEST_F(FindTest, NoMatchLeavesSelectionAndTextAsTheyWere) {
    struct Case {
        const char* what;
        Selection selection;
        const char* search;
    };
    // The last two cases miss only because the search begins at the selection's end. Behind {4, 3}
    // lie the 4 characters " abc", too few for the 7 of "abc abc", although that text would match
    // from 0 or 4.
    const Case cases[] = {
        {"a letter in neither case", {0, 0}, "x"},
        {"longer than the rest behind the selection", {4, 3}, "abc abc"},
        {"behind the last match", {8, 3}, "b"},
    };
    Open("abc ABC abc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run_.Select(c.selection.start, c.selection.length);
        run_.SetFindText(c.search);
        run_.FindNext();
        EXPECT_THAT(run_.Log(), ElementsAre(kNotFound));
        EXPECT_EQ(run_.CurrentSelection(), c.selection);
        EXPECT_EQ(run_.Text(), "abc ABC abc");
        run_.ClearLog();
    }
}

TEST_F(FindTest, MatchAfterLineBreaksSelectsExactlyTheMatch) {
    Open("one\r\ntwo\r\nThree four");
    run_.SetFindText("three");
    run_.FindNext();
    // The editor's offsets count CR and LF separately: "one" and "two" with their breaks take 5
    // characters each, so "Three" starts at 10.
    EXPECT_EQ(run_.CurrentSelection(), (Selection{10, 5}));
    EXPECT_EQ(run_.SelectedText(), "Three");
}

TEST_F(FindTest, EmptySearchTextDoesNothing) {
    Open("abc ABC abc");
    run_.Select(4, 3);
    run_.SetFindText("");
    run_.FindNext();
    // An empty search is not a miss, so there is no message either.
    EXPECT_THAT(run_.Log(), IsEmpty());
    EXPECT_EQ(run_.CurrentSelection(), (Selection{4, 3}));
}

TEST_F(FindTest, DialogIsPlacedAtEachOpeningAndMovedOnlyWhenThePointChanges) {
    Open("text");
    run_.CloseFindDialog();
    // The dialog goes to the window's right edge at its top: left 3 plus width 686 gives 689, and
    // the top stays 2.
    run_.SetBounds({3, 2, 686});
    const std::vector<std::pair<const char*, std::vector<std::string>>> steps = {
        {"opening", {"find dialog at 689,2", "scroll caret", "find dialog shown"}},
        {"open, unchanged", {"scroll caret", "find dialog shown"}},
    };
    for (const auto& [what, expected] : steps) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(run_.Invoke(Command::Find));
        EXPECT_EQ(run_.Log(), expected);
        run_.ClearLog();
    }

    // A wider window moves the point to 3 + 800 = 803, and the next Find moves the dialog although
    // it is already open.
    run_.SetBounds({3, 2, 800});
    ASSERT_TRUE(run_.Invoke(Command::Find));
    EXPECT_EQ(run_.FindDialogPosition(), (ScreenPoint{803, 2}));

    run_.CloseFindDialog();
    run_.ClearLog();
    ASSERT_TRUE(run_.Invoke(Command::Find));
    // The point is still 803,2, but a newly opened dialog is placed again all the same.
    EXPECT_EQ(run_.Log().front(), "find dialog at 803,2");
}

TEST(AboutTest, SetsTheDialogAndShowsItOnce) {
    // The window is never started, so the command has to work without an open vault.
    ScriptedWindow run;
    run.Handle(&TMainForm::DoAboutExecute);
    const ScriptedWindow::AboutDialog& about = run.About();
    EXPECT_EQ(about.versionLine, "Vorlix - Scrivlock V0.3");
    EXPECT_EQ(about.caption, "Vorlix V0.3");
    EXPECT_EQ(about.okButtonTop, 212);
    EXPECT_EQ(about.height, 275);
    EXPECT_EQ(about.showings, 1);
}

TEST(EditingCommandsTest, EachMakesOneRequestOfTheEditor) {
    const std::pair<void (TMainForm::*)(), const char*> cases[] = {
        {&TMainForm::DoCutExecute, "editor: cut"},
        {&TMainForm::DoCopyExecute, "editor: copy"},
        {&TMainForm::DoPasteExecute, "editor: paste"},
        {&TMainForm::DoSelectAllExecute, "editor: select all"},
        {&TMainForm::DoClearExecute, "editor: clear"},
        {&TMainForm::DoUndoExecute, "editor: undo"},
    };
    // A new window for each handler keeps the log down to that handler's one request. Asking the
    // editor for an edit must not by itself mark the document as modified.
    for (const auto& [handler, request] : cases) {
        SCOPED_TRACE(request);
        ScriptedWindow run;
        run.Handle(handler);
        EXPECT_THAT(run.Log(), ElementsAre(request));
        EXPECT_FALSE(run.Form().Modified());
    }
}

}  // namespace
}  // namespace vorlix::testing
