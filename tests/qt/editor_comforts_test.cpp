// What every editor has, through the real windows: Redo, the caption's mark for unsaved changes,
// zoom and the window's place kept in the settings from one run to the next, the settings file
// when it is missing or cannot be read, Preferences, and the clipboard emptied when the program
// ends only while it still holds the editor's text.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <string>

#include "qt/clipboard_guard.h"
#include "qt/editor_settings.h"
#include "qt/find_dialog.h"
#include "qt/qt_text.h"
#include "editor/texts.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;

// Drives whole runs of the editor and checks what one run leaves for the next in the settings file
// and on the clipboard. A test calls StartOn, works on the real windows through Editor() and
// Window(), and ends with Exit. A further run in the same test needs Exit, then program_.reset(),
// then ended_ set to false, which Restart does in that order. Answers to modal windows are queued
// on answers_ before the step that opens them. WriteSettings must come before the start of the run
// that is to find its text.
class EditorComforts : public WholeRun {
protected:
    QString SettingsFile() const {
        return settings_.path() + QStringLiteral("/vorlix/vorlix.conf");
    }

    // A failed ASSERT here leaves only this helper, and the calling test goes on. The file is
    // closed and its text written out when the QFile goes out of scope, so it is complete before
    // the caller starts a run.
    void WriteSettings(const QByteArray& text) {
        ASSERT_TRUE(QDir().mkpath(settings_.path() + QStringLiteral("/vorlix")));
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Ends the run and starts the next on the same vault and settings.
    void Restart() {
        Exit();
        program_.reset();
        ended_ = false;
        // Queued before Start: a modal window that comes up while no answer is waiting is rejected
        // and counted as a failure.
        answers_.Then(EnterPassphrase("pw"));
        Start();
    }

    // Qt gives -1 here for a font whose size is set in pixels, which is why the zoom test first
    // asserts a size above 0.
    qreal TextSize() { return Editor().font().pointSizeF(); }

    // The angle is in eighths of a degree, so 120 is one notch of a common wheel. The event goes
    // to the viewport, where a scroll area gets its wheel input, and sendEvent returns after it
    // was handled, so the size can be read at once.
    void CtrlWheel(int angle) {
        QWidget* viewport = Editor().viewport();
        const QPointF centre = QRectF(viewport->rect()).center();
        QWheelEvent wheel(centre, viewport->mapToGlobal(centre), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }

    void SelectAndCopy(std::int64_t start, std::int64_t length) {
        Editor().SetSelectionStart(start);
        Editor().SetSelectionLength(length);
        Press(Qt::Key_C);
    }
};

TEST_F(EditorComforts, RedoMakesTheUndoneEditAgainByEitherKeyAndFromTheMenu) {
    StartOn("abc");
    // Each way starts from "abcx": Ctrl+Z takes the typed x away and the redo brings it back,
    // which leaves the same state for the next way.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Ctrl+Y", [this] { Press(Qt::Key_Y); }},
        {"Ctrl+Shift+Z", [this] { Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Edit > Redo", [this] { Action("DoRedo")->trigger(); }},
    };
    Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor(), QStringLiteral("x"));
    for (const auto& [way, redo] : ways) {
        Press(Qt::Key_Z);
        EXPECT_EQ(Editor().Document(), "abc") << way;
        redo();
        EXPECT_EQ(Editor().Document(), "abcx") << way;
    }
    // Nothing left to redo: the text stays.
    Press(Qt::Key_Y);
    EXPECT_EQ(Editor().Document(), "abcx");
    // The x was never saved, so the end of the run asks about it. The answer is No and has to be
    // queued before Exit.
    answers_.Then(AnswerSaveChanges(false));
    Exit();
}

TEST_F(EditorComforts, TheCaptionMarksUnsavedChangesAndBoxesKeepTheProgramsTitle) {
    StartOn("abc");
    const QString title = ToQString(texts::kTitle);
    EXPECT_EQ(Window().windowTitle(), title);
    QTest::keyClicks(&Editor(), QStringLiteral("x"));
    EXPECT_EQ(Window().windowTitle(), QLatin1Char('*') + title);
    // The window handle holds the title passed on to the window system, which could differ from
    // the one the widget reports.
    EXPECT_EQ(Window().windowHandle()->title(), QLatin1Char('*') + title);
    // A message box while the mark shows: its caption is the title alone.
    Press(Qt::Key_F);
    auto* field = Window().FindDialogWidget().findChild<QLineEdit*>(QStringLiteral("SearchText"));
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("missing"));
    // ExpectMessage compares the caption with the bare title, so an asterisk in front of it would
    // fail here.
    answers_.Then(ExpectMessage(ToQString(texts::kNotFound)));
    QTest::mouseClick(
        Window().FindDialogWidget().findChild<QPushButton*>(QStringLiteral("FindNext")),
        Qt::LeftButton);
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the \"not found\" box"));
    Window().FindDialogWidget().close();
    ActivateWindow();
    Press(Qt::Key_S);
    EXPECT_EQ(Window().windowTitle(), title) << "saved: no mark";
    // No answer is queued, so a question about saving would fail the test: the saved text must
    // count as unchanged.
    Exit();
}

TEST_F(EditorComforts, ZoomByKeysAndWheelIsKeptForTheNextRunAndNothingLandsBesideTheVault) {
    StartOn("abc");
    // The default size depends on the platform's font, so the sizes expected below are counted
    // from this one.
    const qreal normal = TextSize();
    ASSERT_GT(normal, 0);
    Press(Qt::Key_Plus);
    Press(Qt::Key_Equal);  // Ctrl+Plus without Shift
    EXPECT_EQ(TextSize(), normal + 2);
    Press(Qt::Key_Minus);
    EXPECT_EQ(TextSize(), normal + 1);
    CtrlWheel(60);
    EXPECT_EQ(TextSize(), normal + 1) << "half a notch of a fine wheel";
    // The second 60 completes a notch of 120 and 240 is two notches more, so the size goes from
    // normal + 1 to normal + 4. A wheel that dropped the first half would end one short.
    CtrlWheel(60);
    CtrlWheel(240);
    EXPECT_EQ(TextSize(), normal + 4);
    CtrlWheel(-120);
    EXPECT_EQ(TextSize(), normal + 3);
    Restart();
    EXPECT_EQ(TextSize(), normal + 3);
    EXPECT_TRUE(QFile::exists(SettingsFile()));
    // Hidden files are listed too, so that a settings or temporary file with a leading dot would
    // also show up beside the vault.
    EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("Vorlix.bin")}));
    Press(Qt::Key_0);
    EXPECT_EQ(TextSize(), normal);
    // More steps than the size has points to lose, so only a lower limit can keep it at 4 or
    // above.
    for (int i = 0; i < 200; ++i) {
        Press(Qt::Key_Minus);
    }
    EXPECT_GE(TextSize(), 4) << "never smaller than legible";
    Press(Qt::Key_0);
    Restart();
    EXPECT_EQ(TextSize(), normal);
    Exit();
}

// The test screen is 1280 by 1024 (screens/desktop.json).
TEST_F(EditorComforts, TheWindowComesBackWhereItWasInsideTheScreen) {
    // A stored place is moved just far enough to fit: 5000 becomes 1280 - 800 = 480 and 4000
    // becomes 1024 - 600 = 424, while -300 becomes 0 and its top of 100 stays. A window larger
    // than the screen is cut to 1280 by 1024 at 0, 0.
    const struct {
        const char* name;
        QRect stored;
        QRect shown;
    } cases[] = {
        {"on the screen", {100, 80, 800, 600}, {100, 80, 800, 600}},
        {"past the right and bottom edges", {5000, 4000, 800, 600}, {480, 424, 800, 600}},
        {"partly past the left edge", {-300, 100, 800, 600}, {0, 100, 800, 600}},
        {"larger than the screen", {-50, -50, 3000, 2000}, {0, 0, 1280, 1024}},
    };
    for (const auto& [name, stored, shown] : cases) {
        // Written anew for each case, replacing what the run before left in the file. The arg
        // calls fill %1 to %4 in order, so they must follow the order of the keys.
        WriteSettings(QStringLiteral("[window]\nleft=%1\ntop=%2\nwidth=%3\nheight=%4\n")
                          .arg(stored.left())
                          .arg(stored.top())
                          .arg(stored.width())
                          .arg(stored.height())
                          .toLatin1());
        StartOn("");
        EXPECT_EQ(Window().frameGeometry(), shown) << name;
        Exit();
        program_.reset();
        ended_ = false;
    }
    // Moved and resized by the user: kept as it was at the end.
    StartOn("");
    Window().setGeometry(200, 150, 640, 480);
    // setGeometry places the area inside the frame, while frameGeometry counts the frame as well.
    // Both are compared after the restart, since storing one and restoring the other would shift a
    // framed window at each run.
    const QRect frame = Window().frameGeometry();
    Restart();
    EXPECT_EQ(Window().frameGeometry(), frame);
    EXPECT_EQ(Window().geometry(), QRect(200, 150, 640, 480));
    Exit();
}

TEST_F(EditorComforts, SettingsThatAreMissingOrCannotBeReadAreTheDefaults) {
    // The broken bytes are given with their length because they begin with a zero, which would
    // otherwise end them at once. The 8 counts seven bytes and the closing zero of the literal.
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"no settings folder", [] {}},
        {"a folder in place of the file", [this] { ASSERT_TRUE(QDir().mkpath(SettingsFile())); }},
        {"bytes that are no settings", [this] { WriteSettings(QByteArray("\0\xff[[=\n\x01", 8)); }},
        {"values out of their ranges",
         [this] {
             WriteSettings(
                 "[editor]\nzoom=999\n[window]\nleft=1\ntop=1\nwidth=5\nheight=5\n"
                 "[clipboard]\nclearAfterCopy=perhaps\nclearSeconds=0\n");
         }},
    };
    for (const auto& [name, prepare] : cases) {
        // Takes away what the last case and its run left, including the folder made in place of
        // the file. The settings folder goes with it and is made again.
        QDir(settings_.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(settings_.path()));
        prepare();
        StartOn("");
        EXPECT_EQ(Window().Settings(), EditorSettings{}) << name;
        EXPECT_EQ(Window().frameGeometry().size(), QSize(702, 649)) << name;
        Exit();
        // The run must come to its end even where a folder stands in the file's place and no
        // settings can be written to it.
        EXPECT_TRUE(ended_) << name;
        program_.reset();
        ended_ = false;
    }
}

TEST_F(EditorComforts, SettingsThatCannotBeWrittenLeaveTheProgramWorking) {
    // XDG_CONFIG_HOME names a file: no settings folder can be made there.
    const QString blocked = settings_.path() + QStringLiteral("/not-a-folder");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_CONFIG_HOME", blocked.toLocal8Bit());
    StartOn("abc");
    // A changed zoom gives the run something to keep, so that the end meets the blocked folder.
    Press(Qt::Key_Plus);
    Exit();
    EXPECT_TRUE(ended_);
    EXPECT_TRUE(QFileInfo(blocked).isFile());
}

TEST_F(EditorComforts, TheEndEmptiesTheClipboardOnlyWhileItHoldsTheEditorsText) {
    // The clipboard belongs to the application object and not to program_, so it can still be read
    // after program_.reset().
    QClipboard& clipboard = *QGuiApplication::clipboard();
    StartOn("first secret\r\nsecond");
    SelectAndCopy(0, 12);
    EXPECT_EQ(clipboard.text(), QStringLiteral("first secret"));
    EXPECT_TRUE(Window().Clipboard().HoldsOwnText(QClipboard::Clipboard));
    Exit();
    program_.reset();
    EXPECT_EQ(clipboard.text(), QString()) << "the editor's copy is gone with it";

    ended_ = false;
    StartOn("first secret\r\nsecond");
    SelectAndCopy(0, 12);
    // Text set from outside the editor takes the clipboard over, as a copy in another program
    // would. The end of this run must leave it alone.
    clipboard.setText(QStringLiteral("another program's text"));
    EXPECT_FALSE(Window().Clipboard().HoldsOwnText(QClipboard::Clipboard));
    Exit();
    program_.reset();
    EXPECT_EQ(clipboard.text(), QStringLiteral("another program's text"));
    clipboard.clear();
}

TEST_F(EditorComforts, PreferencesClearTheClipboardASetTimeAfterACopy) {
    StartOn("first secret\r\nsecond");
    EXPECT_FALSE(Window().Settings().clearClipboardAfterCopy) << "off by default";
    // Cancel changes nothing.
    answers_.Then([](QWidget& modal) {
        modal.findChild<QCheckBox*>(QStringLiteral("ClearClipboard"))->setChecked(true);
        QTest::keyClick(&modal, Qt::Key_Escape);
    });
    Action("DoPreferences")->trigger();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the Preferences dialog"));
    EXPECT_FALSE(Window().Settings().clearClipboardAfterCopy);

    answers_.Then([](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Preferences"));
        auto* seconds = modal.findChild<QSpinBox*>(QStringLiteral("ClearSeconds"));
        EXPECT_FALSE(seconds->isEnabled()) << "only with the box ticked";
        QTest::keyClick(modal.focusWidget(), Qt::Key_Space);  // the box has the focus first
        EXPECT_TRUE(seconds->isEnabled());
        // One second keeps the wait for the clearing below short.
        seconds->setValue(1);
        QTest::keyClick(&modal, Qt::Key_Return);
    });
    Action("DoPreferences")->trigger();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the Preferences dialog"));
    EXPECT_TRUE(Window().Settings().clearClipboardAfterCopy);
    EXPECT_EQ(Window().Settings().clearClipboardSeconds, 1);
    EXPECT_TRUE(QFile::exists(SettingsFile())) << "kept at once";

    ActivateWindow();
    SelectAndCopy(0, 5);
    QClipboard& clipboard = *QGuiApplication::clipboard();
    EXPECT_EQ(clipboard.text(), QStringLiteral("first"));
    // The text was seen on the clipboard just before, so an empty one now means that it was
    // cleared and not that the copy failed. RunUntil keeps the event loop going meanwhile.
    EXPECT_TRUE(RunUntil([&clipboard] { return clipboard.text().isEmpty(); },
                         "the clipboard to be cleared"));
    Restart();
    EXPECT_TRUE(Window().Settings().clearClipboardAfterCopy) << "kept for the next run";
    Exit();
}

}  // namespace
}  // namespace vorlix
