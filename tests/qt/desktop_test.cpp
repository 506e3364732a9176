// The program as a desktop user meets it: its icon, keys, focus and window placement, and the test
// driver's own promise that a wait for a window that never comes fails instead of hanging.

#include <gtest/gtest-spi.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSize>
#include <QStyle>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <chrono>
#include <string>

#include "editor/texts.h"
#include "format/exceptions.h"
#include "qt/find_dialog.h"
#include "qt/program_icon.h"
#include "qt/qt_text.h"
#include "qt/window_placement.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;
using namespace std::chrono_literals;

TEST(ProgramIcon, OffersEverySizeOfTheIconTheme) {
    const QList<QSize> sizes = ProgramIcon().availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        EXPECT_EQ(ProgramIcon().pixmap(size).size(), QSize(size, size)) << size;
    }
}

class Desktop : public WholeRun {
protected:
    QMenu* Menu(const char* name) { return Window().findChild<QMenu*>(QLatin1String(name)); }
    FindDialog& Find() { return Window().FindDialogWidget(); }
    QLineEdit* SearchText() { return Find().findChild<QLineEdit*>(QStringLiteral("SearchText")); }

    // A key pressed where the keyboard focus is now: nothing activates a window first, as the
    // test fixture's Press does.
    static void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "the keyboard focus is nowhere";
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    // The main window is active and the editor has the keyboard focus.
    void ExpectEditorFocused(const char* after) {
        EXPECT_TRUE(RunUntil(
            [this] {
                return QApplication::activeWindow() == &Window() &&
                       QApplication::focusWidget() == &Editor();
            },
            std::string("the editor's focus after ") + after))
            << "focus is on "
            << (QApplication::focusWidget() != nullptr
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
    }

    // Starts the program and lets it take the answers given so far, giving no window the
    // activation that the test fixture's Start gives.
    void Launch() {
        program_ = std::make_unique<Program>();
        QObject::connect(&Window(), &MainWindow::Closed, [this] { ended_ = true; });
        program_->Show();
        ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the windows of the start"));
    }

    // The menu opens on key; Escape closes it and the next letter lands in the editor.
    void ExpectMenuOnKey(QMenu* menu, int key, Qt::KeyboardModifiers modifiers) {
        Press(key, modifiers);
        ASSERT_TRUE(RunUntil([menu] { return menu->isVisible(); }, "the menu to open"));
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(RunUntil([menu] { return !menu->isVisible(); }, "the menu to close"));
        ExpectEditorFocused("Escape on a menu");
        EXPECT_FALSE(Window().menuBar()->hasFocus());
    }
};

TEST_F(Desktop, AltChordsNeverTypeWhileAltGrCharactersDo) {
    StartOn("");
    const std::pair<Qt::Key, Qt::KeyboardModifiers> chords[] = {
        {Qt::Key_X, Qt::AltModifier},
        {Qt::Key_X, Qt::AltModifier | Qt::ShiftModifier},
        {Qt::Key_1, Qt::AltModifier},
        {Qt::Key_Return, Qt::AltModifier},
    };
    for (const auto& [key, modifiers] : chords) {
        Press(key, modifiers);
    }
    EXPECT_EQ(Editor().Document(), "");
    EXPECT_FALSE(Window().Form().Modified());

    // AltGr is a level shift of its own (on Windows it arrives as Ctrl+Alt): its characters count.
    QTest::sendKeyEvent(QTest::Click, &Editor(), Qt::Key_E, QStringLiteral("\u20AC"),
                        Qt::GroupSwitchModifier);
    QTest::sendKeyEvent(QTest::Click, &Editor(), Qt::Key_At, QStringLiteral("@"),
                        Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Editor().Document(), "\xE2\x82\xAC@");
    EXPECT_TRUE(Window().Form().Modified());

    // The same holds in the find dialog's search text.
    Press(Qt::Key_F);
    QTest::keyClick(SearchText(), Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(SearchText()->text(), QString());

    answers_.Then(AnswerSaveChanges(false));
    Exit();
}

TEST_F(Desktop, AltChordsInAnOpenMenuStillReachTheMenus) {
    StartOn("");
    Press(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(RunUntil([this] { return Menu("File1")->isVisible(); }, "the File menu"));
    // Alt+E in the open File menu goes on to the Edit menu, as the menu bar's own key would.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_E, Qt::AltModifier);
    ASSERT_TRUE(RunUntil([this] { return Menu("Edit1")->isVisible(); }, "the Edit menu"));
    EXPECT_FALSE(Menu("File1")->isVisible());
    QTest::keyClick(Menu("Edit1"), Qt::Key_Escape);
    ASSERT_TRUE(RunUntil([this] { return !Menu("Edit1")->isVisible(); }, "the menu to close"));
    EXPECT_EQ(Editor().Document(), "");
    EXPECT_FALSE(Window().Form().Modified());
    Exit();
}

TEST_F(Desktop, MenusOpenFromTheKeyboardAndEscapeGivesTheEditorItsFocusBack) {
    StartOn("");
    EXPECT_EQ(Menu("File1")->title(), QStringLiteral("&File"));
    EXPECT_EQ(Menu("Edit1")->title(), QStringLiteral("&Edit"));
    ExpectMenuOnKey(Menu("File1"), Qt::Key_F, Qt::AltModifier);
    ExpectMenuOnKey(Menu("Edit1"), Qt::Key_E, Qt::AltModifier);
    ExpectMenuOnKey(Menu("File1"), Qt::Key_F10, Qt::NoModifier);
    Type(Qt::Key_Q);
    EXPECT_EQ(Editor().Document(), "q") << "no letter is lost after Escape";

    // Alt+A runs About from the menu bar; its closing gives the editor the focus back.
    answers_.Then([](QWidget& modal) {
        EXPECT_EQ(modal.objectName(), QStringLiteral("QelAboutDialog"));
        QTest::keyClick(&modal, Qt::Key_Escape);
    });
    Press(Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the About dialog"));
    ExpectEditorFocused("the About dialog");

    answers_.Then(AnswerSaveChanges(false));
    Exit();
}

TEST_F(Desktop, PopUpMenuOpensAtTheCaretFromTheKeyboard) {
    StartOn("first line\r\nsecond line\r\nthird");
    Editor().SetSelectionStart(20);  // on the second line
    QMenu* popup = Menu("PopupMenu1");
    const QPoint belowCaret = Editor().viewport()->mapToGlobal(Editor().cursorRect().bottomLeft());
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
        Press(key, modifiers);
        ASSERT_TRUE(RunUntil([popup] { return popup->isVisible(); }, "the pop-up menu"));
        EXPECT_EQ(popup->pos(), belowCaret);
        QTest::keyClick(popup, Qt::Key_Escape);
        ExpectEditorFocused("Escape on the pop-up menu");
    }
    Exit();
}

TEST_F(Desktop, TheEditorHasTheFocusAfterThePromptAndAfterLoad) {
    WriteVault("pw", "text");
    answers_.Then(EnterPassphrase("wrong"))
        .Then(ExpectMessage(ToQString(texts::kWrongPassphrase)))
        .Then(EnterPassphrase("pw"));
    Launch();
    ExpectEditorFocused("the passphrase prompt");
    Exit();
    program_.reset();

    // A damaged vault locks the window; Load opens the repaired one under the same passphrase.
    ended_ = false;
    WriteRawVault("");
    answers_.Then(EnterPassphrase("pw"))
        .Then(ExpectErrorReport(ToQString(kInvalidFileFormatMessage) + '.'));
    Launch();
    ASSERT_TRUE(RunUntil([this] { return QApplication::activeWindow() == &Window(); },
                         "the main window after the error report"));
    WriteVault("pw", "repaired");
    Press(Qt::Key_L);
    ASSERT_TRUE(Window().Form().DocumentOpen());
    ExpectEditorFocused("Load");
    Type(Qt::Key_X);
    EXPECT_EQ(Editor().Document(), "xrepaired");
    answers_.Then(AnswerSaveChanges(false));
    Exit();
}

TEST_F(Desktop, NotFoundGivesTheFocusBackToTheSearchText) {
    StartOn("abc");
    Press(Qt::Key_F);
    QTest::keyClicks(SearchText(), QStringLiteral("zz"));
    answers_.Then([](QWidget& modal) {
        // The box is wide enough for its whole title beside the title bar's three buttons.
        const int buttons = 3 * modal.style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
        EXPECT_GE(modal.width(),
                  modal.fontMetrics().horizontalAdvance(modal.windowTitle()) + buttons);
        ExpectMessage(ToQString(texts::kNotFound))(modal);
    });
    QTest::keyClick(SearchText(), Qt::Key_Return);
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the \"not found\" box"));
    EXPECT_TRUE(RunUntil(
        [this] {
            return QApplication::activeWindow() == &Find() &&
                   QApplication::focusWidget() == SearchText();
        },
        "the search text's focus after \"not found\""));
    Type(Qt::Key_Z);
    EXPECT_EQ(SearchText()->text(), QStringLiteral("zzz"));
    EXPECT_EQ(Editor().Document(), "abc");

    Exit();
}

// Enter in the find box finds the next match each time: the keyboard stays in the box, the
// match shows selected in the editor meanwhile, and nothing is typed over it. Escape closes the
// box with the editor focused and the last match selected; F3 there finds the next one.
TEST_F(Desktop, EnterInTheFindBoxFindsEachMatchAndNeverReplacesOne) {
    StartOn("ab, AB, ab, Ab");
    Press(Qt::Key_F);
    ASSERT_TRUE(RunUntil(
        [this] {
            return QApplication::activeWindow() == &Find() &&
                   QApplication::focusWidget() == SearchText();
        },
        "the search text's focus"));
    QTest::keyClicks(SearchText(), QStringLiteral("ab"));
    for (const int expected : {0, 4, 8}) {
        Type(Qt::Key_Return);
        EXPECT_EQ(Editor().SelectionStart(), expected);
        EXPECT_EQ(Editor().SelectionLength(), 2);
        EXPECT_EQ(QApplication::focusWidget(), SearchText());
    }
    EXPECT_EQ(Editor().Document(), "ab, AB, ab, Ab");
    EXPECT_FALSE(Window().Form().Modified());
    // The editor, without the focus, paints its selection as it does with it.
    const QPalette colours = Editor().palette();
    EXPECT_EQ(colours.brush(QPalette::Inactive, QPalette::Highlight),
              colours.brush(QPalette::Active, QPalette::Highlight));

    Type(Qt::Key_Escape);
    EXPECT_FALSE(Find().isVisible());
    ExpectEditorFocused("closing the find dialog");
    EXPECT_EQ(Editor().SelectionStart(), 8);
    EXPECT_EQ(Editor().SelectionLength(), 2);
    EXPECT_EQ(Editor().palette().brush(QPalette::Inactive, QPalette::Highlight).color(),
              QColor(Qt::transparent))
        << "without the find dialog, the selection hides while the editor has no focus";

    Type(Qt::Key_F3);
    EXPECT_EQ(Editor().SelectionStart(), 12);
    EXPECT_EQ(Editor().textCursor().selectedText(), QStringLiteral("Ab"));
    // Typing replaces the selection, as ever: the match was selected in the editor.
    Type(Qt::Key_X);
    EXPECT_EQ(Editor().Document(), "ab, AB, ab, x");
    answers_.Then(AnswerSaveChanges(false));
    Exit();
}

// The program's drawing of a message icon at size pixels.
QImage MessageIconDrawing(const char* kind, int size) {
    return QImage(QStringLiteral(":/vorlix/icons/message-%1-%2.png").arg(kind).arg(size))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST_F(Desktop, MessageBoxesShowTheProgramsOwnIconsAndNoButtonIcons) {
    StartOn("");
    const int iconSize = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    // Whatever the platform's theme prefers (the test platform's wants no button icons either).
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    QTest::keyClicks(&Editor(), QStringLiteral("changed"));
    answers_.Then([iconSize](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  MessageIconDrawing("question", iconSize));
        const QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
        EXPECT_EQ(buttons.size(), 2);
        for (const QPushButton* button : buttons) {
            EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
        }
        QTest::keyClick(box, Qt::Key_Escape);  // No
    });
    Exit();

    // At twice the scale each icon is its own drawing at twice the pixels, never a scaled-up one.
    const std::pair<QStyle::StandardPixmap, const char*> icons[] = {
        {QStyle::SP_MessageBoxQuestion, "question"},
        {QStyle::SP_MessageBoxCritical, "critical"},
        {QStyle::SP_MessageBoxWarning, "warning"},
        {QStyle::SP_MessageBoxInformation, "information"},
    };
    for (const auto& [standard, kind] : icons) {
        const QPixmap pixmap =
            QApplication::style()->standardIcon(standard).pixmap(QSize(iconSize, iconSize), 2.0);
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  MessageIconDrawing(kind, 2 * iconSize))
            << kind;
    }
}

TEST_F(Desktop, TabStopsAreEightAverageCharactersApart) {
    StartOn("\tx\t\ty");
    const qreal character = QFontMetricsF(Editor().font()).averageCharWidth();
    const auto caretX = [this](int position) {
        QTextCursor cursor(Editor().document());
        cursor.setPosition(position);
        return Editor().cursorRect(cursor).x();
    };
    EXPECT_NEAR(caretX(1) - caretX(0), 8 * character, 1.0);
    EXPECT_NEAR(caretX(4) - caretX(0), 24 * character, 1.0)
        << "a tab after text goes to the next stop";
    Exit();
}

// Placement on the test screen, which is larger than the main window (see screens/desktop.json).
TEST_F(Desktop, MainWindowHasItsOuterSizeAndIsCentredByItsFrame) {
    StartOn("");
    const QRect frame = Window().frameGeometry();
    const QRect available = Window().screen()->availableGeometry();
    EXPECT_EQ(frame.size(), QSize(702, 649));
    EXPECT_NE(Window().size(), frame.size()) << "the test platform draws a frame";
    EXPECT_LE((frame.center() - available.center()).manhattanLength(), 1);
    Exit();
}

TEST(WindowPlacement, FramesAreShrunkAndMovedIntoTheAvailableArea) {
    const QRect desktop(0, 0, 1280, 1024);
    const QRect scaled(0, 0, 853, 600);      // 1280 by 900 at 150 %
    const QRect panelled(0, 24, 1024, 744);  // 1024 by 768 under a panel
    EXPECT_EQ(CentredFrame(desktop, QSize(702, 649)), QRect(289, 187, 702, 649));
    EXPECT_EQ(CentredFrame(scaled, QSize(702, 649)), QRect(76, 0, 702, 600));
    EXPECT_EQ(CentredFrame(panelled, QSize(702, 649)), QRect(161, 71, 702, 649));
    EXPECT_EQ(CentredFrame(QRect(0, 0, 640, 480), QSize(702, 649)), QRect(0, 0, 640, 480));

    const QRect findDialog(702, 0, 380, 100);
    EXPECT_EQ(FrameInside(desktop, findDialog), findDialog);
    EXPECT_EQ(FrameInside(scaled, findDialog), QRect(473, 0, 380, 100));
    EXPECT_EQ(FrameInside(panelled, findDialog), QRect(644, 24, 380, 100));
    EXPECT_EQ(FrameInside(desktop, QRect(-50, -20, 300, 100)), QRect(0, 0, 300, 100));
}

void ExpectMessageHolds(const ::testing::TestPartResult& failure, const std::string& text) {
    EXPECT_NE(std::string(failure.message()).find(text), std::string::npos) << failure.message();
}

TEST(GuiDriver, AWaitForAWindowThatNeverComesFailsWithAMessage) {
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        ModalAnswers answers;
        answers.Then(EnterPassphrase("pw"));
        EXPECT_FALSE(RunUntil([&] { return answers.Done(); }, "the passphrase dialog", 200ms));
    }
    ASSERT_EQ(failures.size(), 2);
    ExpectMessageHolds(failures.GetTestPartResult(0),
                       "gave up after 200 ms waiting for the passphrase dialog");
    ExpectMessageHolds(failures.GetTestPartResult(1), "1 answer(s) never given");
}

TEST(GuiDriver, AWaitInsideAModalWindowThatNobodyClosesEnds) {
    // No answers are listed, so nothing closes the dialog: the wait must end it itself.
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("stuck"));
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = true;
        dialog.exec();
    });
    ::testing::TestPartResultArray failures;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_FALSE(RunUntil([] { return false; }, "nothing", 200ms));
    }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(failures.size(), 1);
    ExpectMessageHolds(failures.GetTestPartResult(0), "closed the window still open: stuck");
}

}  // namespace
}  // namespace vorlix
