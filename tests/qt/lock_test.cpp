// Locking through the real windows: Ctrl+Shift+L, the screen's lock and the idle watch empty the
// editor, its undo history and the clipboard, and the passphrase brings the text back where it
// was; a lock while a dialog is open closes the dialog first; the lock's settings in Preferences.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <filesystem>
#include <string>

#include "editor/texts.h"
#include "qt/lock_triggers.h"
#include "storage/recovery_copy.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;

const QString kPrompt = ToQString(texts::kPassphrasePrompt);

// Shares what the lock tests need: a document that scrolls, an answer that inspects the locked
// window before unlocking it, and the two watches, whose signals the tests emit themselves.
class Lock : public WholeRun {
protected:
    // A document long enough to scroll.
    static std::string LongDocument() {
        std::string document;
        for (int line = 0; line < 400; ++line) {
            document += "line " + std::to_string(line) + " of the secret notes\r\n";
        }
        return document;
    }

    // The passphrase dialog of a locked window: nothing of the document is reachable behind it.
    Answer ExpectLockedThenEnter(const QString& typed, bool* checked) {
        // The answer runs after this function has returned, so typed is copied, and checked must
        // point to a variable that lives until then. The checks precede the passphrase, since the
        // right one refills the editor.
        return [this, typed, checked](QWidget& modal) {
            EXPECT_TRUE(Window().Form().Locked());
            EXPECT_TRUE(Editor().toPlainText().isEmpty());
            EXPECT_FALSE(Editor().isEnabled());
            EXPECT_FALSE(Editor().document()->isUndoAvailable());
            EXPECT_FALSE(Editor().document()->isRedoAvailable());
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
            EXPECT_FALSE(Action("DoEncryptAndSave")->isEnabled());
            EXPECT_FALSE(Action("DoLock")->isEnabled());
            QString previous;
            EnterPassphrase(typed, kPrompt, &previous)(modal);
            EXPECT_EQ(previous, QString()) << "the last passphrase is not kept in the field";
            *checked = true;
        };
    }

    IdleWatch& Idle() { return *Window().findChild<IdleWatch*>(); }
    ScreenLockWatch& ScreenLock() { return *Window().findChild<ScreenLockWatch*>(); }
};

TEST_F(Lock, CtrlShiftLEmptiesEverythingAndThePassphraseBringsTheTextBackWhereItWas) {
    const std::string document = LongDocument();
    StartOn(document);
    EXPECT_TRUE(Idle().Watching()) << "an open document is watched for idleness";
    Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor(), QStringLiteral("typed"));
    Editor().SetSelectionStart(100);
    Editor().SetSelectionLength(20);
    Press(Qt::Key_C);
    // Without text on the clipboard now, finding it empty under the lock would prove nothing.
    ASSERT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
    // Scrolled last, as typing and selecting may move the view. A scroll bar limits values to its
    // range, so the check for 150 also shows that the document is long enough.
    Editor().verticalScrollBar()->setValue(150);
    const EditorView before = Editor().View();
    ASSERT_EQ(before.verticalScroll, 150);

    bool checked = false;
    // Queued before the keys are pressed, because the prompt may run its loop inside that call.
    // "nope" leads to the message and the same prompt again, then "pw" unlocks.
    answers_.Then(ExpectLockedThenEnter(QStringLiteral("nope"), &checked))
        .Then(ExpectMessage(ToQString(texts::kWrongPassphrase)))
        .Then(EnterPassphrase(QStringLiteral("pw"), kPrompt));
    Press(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the lock's prompt"));

    EXPECT_TRUE(checked);
    EXPECT_FALSE(Window().Form().Locked());
    // "typed" was not saved before the lock, so it cannot have come from the vault file; the
    // asterisk in the title shows it still counts as unsaved.
    EXPECT_EQ(Editor().Document(), document + "typed");
    EXPECT_TRUE(Window().windowTitle().startsWith(QLatin1Char('*')));
    EXPECT_EQ(Editor().View(), before);
    EXPECT_TRUE(Editor().isEnabled());
    EXPECT_TRUE(Idle().Watching());
    EXPECT_FALSE(Editor().document()->isUndoAvailable()) << "the history went with the lock";

    answers_.Then(AnswerSaveChanges(true));
    Exit();
    EXPECT_EQ(ReadVault("pw"), document + "typed");
}

TEST_F(Lock, TheScreensLockClosesTheCloseQuestionAndCancelThenEndsKeepingTheEdits) {
    StartOn("saved");
    Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor(), QStringLiteral(" typed"));
    answers_
        .Then([this](QWidget& modal) {
            EXPECT_EQ(modal.windowTitle(), ToQString(texts::kConfirmCaption));
            // The lock arrives while the question opened by Ctrl+F4 is still up. The next modal
            // window must then be the passphrase prompt, and Escape there ends the run that Exit
            // waits for.
            emit ScreenLock().screenLocked();
            // The box went as the lock came: the test does not answer it.
        })
        .Then(DismissPassphrase(Dismissal::Escape));
    Exit();

    EXPECT_EQ(ReadVault("pw"), "saved") << "nothing was saved";
    RecoveryCopy copy;
    ASSERT_TRUE(ReadRecoveryCopy(kVaultFileName, copy));
    ASSERT_TRUE(copy.present);
    // The recovery copy opens under the key of the vault's own passphrase. It holds "saved typed"
    // while the vault file still holds "saved", so the edits outlive a run ended at the prompt.
    VaultKeyBytes key{};
    DeriveVaultKey("pw", key);
    EXPECT_EQ(DecryptVaultText(copy.vaultText, key).document, "saved typed");
}

TEST_F(Lock, IdlenessDuringPreferencesClosesThemUnchangedAndLocks) {
    StartOn("saved");
    bool checked = false;
    answers_
        .Then([this](QWidget& modal) {
            EXPECT_EQ(modal.objectName(), QStringLiteral("PreferencesDlg"));
            // Changed but not confirmed: were the dialog accepted as the lock closes it, the
            // setting would read 0 afterwards instead of the default 15. Emitting idle() spares
            // the test those 15 minutes.
            modal.findChild<QSpinBox*>(QStringLiteral("LockIdleMinutes"))->setValue(0);
            emit Idle().idle();
        })
        .Then(ExpectLockedThenEnter(QStringLiteral("pw"), &checked));
    Action("DoPreferences")->trigger();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "Preferences, then the lock"));
    EXPECT_TRUE(checked);
    EXPECT_EQ(Window().Settings().lockIdleMinutes, 15) << "the dialog was cancelled";
    EXPECT_EQ(Editor().Document(), "saved");
    Exit();
}

TEST_F(Lock, PreferencesKeepTheLocksSettingsAndTheWatchFollowsThem) {
    StartOn("saved");
    EXPECT_EQ(Window().Settings().lockIdleMinutes, 15);
    EXPECT_TRUE(Window().Settings().lockWithScreen);
    answers_.Then([](QWidget& modal) {
        modal.findChild<QSpinBox*>(QStringLiteral("LockIdleMinutes"))->setValue(0);
        modal.findChild<QCheckBox*>(QStringLiteral("LockWithScreen"))->setChecked(false);
        QTest::keyClick(&modal, Qt::Key_Return);
    });
    Action("DoPreferences")->trigger();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the Preferences dialog"));
    EXPECT_FALSE(Idle().Watching()) << "0 minutes: never";
    // The screen's lock is not followed now.
    emit ScreenLock().screenLocked();
    EXPECT_FALSE(Window().Form().Locked());
    EXPECT_EQ(Editor().Document(), "saved");

    Exit();
    // Start builds the new Program before its assignment would destroy the old one, so the old one
    // goes first. ended_ must be false again, or ActivateWindow would do nothing. Both runs use
    // the same XDG_CONFIG_HOME, which is how the settings carry over.
    program_.reset();
    ended_ = false;
    answers_.Then(EnterPassphrase(QStringLiteral("pw")));
    Start();
    EXPECT_EQ(Window().Settings().lockIdleMinutes, 0) << "kept for the next run";
    EXPECT_FALSE(Window().Settings().lockWithScreen);
    Exit();
}

TEST(IdleWatch, InputAnywhereInTheProgramStartsTheWaitAgain) {
    QLineEdit widget;
    widget.show();
    IdleWatch watch(nullptr);
    using std::chrono::milliseconds;
    // Long enough that no tick comes on a busy machine, short enough for the coarse timer to
    // show a restart to the tenth of a second.
    watch.Watch(std::chrono::seconds(20));
    ASSERT_TRUE(watch.Watching());
    const milliseconds before = watch.Remaining();
    QTest::qWait(1500);
    const milliseconds waited = watch.Remaining();
    EXPECT_LT(waited, before);
    // The watch was never told of this widget, so it must notice input to the whole application.
    // Some 18.5 of the 20 seconds remain before the key; afterwards the count must be higher
    // again.
    QTest::keyClick(&widget, Qt::Key_A);
    EXPECT_GT(watch.Remaining(), waited);
    watch.Watch(milliseconds::zero());
    EXPECT_FALSE(watch.Watching());
}

}  // namespace
}  // namespace vorlix
