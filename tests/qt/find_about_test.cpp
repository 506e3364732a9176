// Find and About through the real windows: the modeless find dialog searching the real editor, and
// the About dialog with its link.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QWindow>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "qt/about_dialog.h"
#include "qt/find_dialog.h"
#include "qt/qt_text.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;

// Checks what a search selects in the editor, and what About shows and does by mouse, keyboard and
// accessibility interface. The find dialog is modeless, so tests press its button through FindNext
// and then read the selection from Editor() directly. About and the message boxes are modal: their
// checks run inside answers queued on answers_ before the window opens. ClickAbout comes back once
// the dialog is closed, so Done() can be checked right after it without a wait. Tests that start
// several runs reset program_ and ended_ between them.
class FindAndAbout : public WholeRun {
protected:
    FindDialog& Find() { return Window().FindDialogWidget(); }

    // Ctrl+F, then the search text typed into the dialog.
    void OpenFind(const QString& text) {
        Press(Qt::Key_F);
        ASSERT_TRUE(Find().isVisible());
        auto* field = Find().findChild<QLineEdit*>(QStringLiteral("SearchText"));
        // The field may still hold an earlier search text; with all of it selected, typing
        // replaces it.
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    void FindNext() {
        QTest::mouseClick(Find().findChild<QPushButton*>(QStringLiteral("FindNext")),
                          Qt::LeftButton);
    }

    // Qt puts a paragraph separator in place of a line break in this text, so it compares directly
    // only for a match within one line.
    QString Selected() { return Editor().textCursor().selectedText(); }

    // A click on About in the menu bar, which shows the dialog at once.
    void ClickAbout() {
        QMenuBar* menuBar = Window().menuBar();
        // About is the third entry of the menu bar and is found by its place, so an entry added
        // before it changes what is clicked here.
        QAction* about = menuBar->actions().at(2);
        QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(about).center());
    }
};

TEST_F(FindAndAbout, FindNextSelectsEachMatchInTurnWhileTheWindowStaysUsable) {
    StartOn("abc ABC abc");
    Editor().SetSelectionStart(6);  // the caret inside the text: the first search starts at the top
    OpenFind(QStringLiteral("abc"));
    EXPECT_EQ(Find().pos(), QPoint(Editor().width(), 0));
    // The matches in "abc ABC abc" begin at 0, 4 and 8; the one at 4 is found although its case
    // differs.
    for (const int expected : {0, 4, 8}) {
        FindNext();
        EXPECT_EQ(Editor().SelectionStart(), expected);
        EXPECT_EQ(Editor().SelectionLength(), 3);
        EXPECT_TRUE(Find().isVisible());
    }
    answers_.Then(ExpectMessage(ToQString(texts::kNotFound)));
    FindNext();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the \"not found\" box"));
    EXPECT_EQ(Editor().SelectionStart(), 8) << "no wrap-around: the last match stays selected";
    EXPECT_EQ(Editor().SelectionLength(), 3);

    // Ctrl+F again: the dialog stays where the user put it and the selection is emptied.
    Find().move(100, 120);
    ActivateWindow();
    Press(Qt::Key_F);
    EXPECT_EQ(Find().pos(), QPoint(100, 120));
    EXPECT_EQ(Editor().SelectionLength(), 0);

    // With the dialog open the main window goes on taking input.
    FindNext();
    // After the second Ctrl+F the search began at the top again and selected the first "abc".
    // Typing replaces that selection, so the text becomes "xyz ABC abc".
    ActivateWindow();
    QTest::keyClicks(&Editor(), QStringLiteral("xyz"));
    EXPECT_EQ(Editor().Document(), "xyz ABC abc");
    EXPECT_TRUE(Find().isVisible());

    answers_.Then(AnswerSaveChanges(false));
    Exit();
    // The dialog can still be asked after Exit because program_ has not been reset.
    EXPECT_FALSE(Find().isVisible()) << "the find dialog goes with the main window";
}

TEST_F(FindAndAbout, MatchesBehindLineBreaksAndMultiByteCharactersAreSelectedExactly) {
    // The match lies behind three line breaks, each two characters in the document but one
    // position in Qt's text, so an offset passed on unchanged would be three too far. In the first
    // document, characters of several bytes widen the gap. The second is not valid UTF-8, so it
    // has to be read in the other encoding.
    const std::string documents[] = {
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\nline two\r\n\r\nthe Target here",  // UTF-8
        "caf\xE9\r\nline two\r\n\r\nthe Target here",                               // Windows-1252
    };
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        ended_ = false;
        StartOn(document);
        OpenFind(QStringLiteral("tArGeT"));
        FindNext();
        // Compares the selected characters themselves, not offsets, so a selection shifted by even
        // one position fails.
        EXPECT_EQ(Selected(), QStringLiteral("Target"));
        Exit();  // nothing was edited: no question
        program_.reset();
    }
}

TEST_F(FindAndAbout, MatchesUpToTheEndOfTheTextAndPastedLineBreaksAreSelectedExactly) {
    // Both numbers count a line break as two characters, CR and LF.
    struct Match {
        int start;
        int length;
    };
    struct Case {
        std::string document;
        QString search;  // pasted into the search text
        std::vector<Match> matches;
    };
    // In "x\r\nab" the x is at 0 and the break at 1 and 2, so "ab" starts at 3. In
    // "one\r\ntwo\r\nThree four" the word "two" starts at 5, and the match is 3 + 2 + 5 = 10 long
    // although the search text has a single LF for its break.
    const Case cases[] = {
        // The second search starts at 2 and its match ends where the text ends.
        {"abab", QStringLiteral("ab"), {{0, 2}, {2, 2}}},
        {"abc", QStringLiteral("ABC"), {{0, 3}}},
        {"x\r\nab", QStringLiteral("ab"), {{3, 2}}},
        // A search text of several lines: each line break counts as the document's CR LF.
        {"one\r\ntwo\r\nThree four", QStringLiteral("two\nthree"), {{5, 10}}},
        {"one\r\ntwo\r\nThree", QStringLiteral("one\r\ntwo\r\nthree"), {{0, 15}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.document);
        ended_ = false;
        StartOn(each.document);
        Press(Qt::Key_F);
        ASSERT_TRUE(Find().isVisible());
        auto* field = Find().findChild<QLineEdit*>(QStringLiteral("SearchText"));
        // Pasted and not typed through OpenFind, since a one-line field takes no line break from
        // the keyboard.
        QGuiApplication::clipboard()->setText(each.search);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        // Makes sure that the line breaks came through the paste unchanged; otherwise the searches
        // below would look for another text.
        ASSERT_EQ(field->text(), each.search);
        for (const Match& match : each.matches) {
            FindNext();
            EXPECT_EQ(Editor().SelectionStart(), match.start);
            EXPECT_EQ(Editor().SelectionLength(), match.length);
        }
        // Nothing more behind the last match.
        answers_.Then(ExpectMessage(ToQString(texts::kNotFound)));
        FindNext();
        ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the \"not found\" box"));
        // The failed search must leave the last match selected.
        EXPECT_EQ(Editor().SelectionStart(), each.matches.back().start);
        Exit();  // nothing was edited: no question
        program_.reset();
    }
}

TEST_F(FindAndAbout, AboutOpensFromTheMenuBarAndClosesWithEnterAndWithEscape) {
    StartOn("");
    // The dialog is opened once for each key, so the second pass also checks that it comes up
    // complete after having been closed.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Escape");
        answers_.Then([key](QWidget& modal) {
            ASSERT_EQ(modal.objectName(), QStringLiteral("QelAboutDialog"));
            EXPECT_EQ(modal.windowTitle(), ToQString(texts::kTitle));
            EXPECT_EQ(modal.size(), QSize(493, 250));
            const auto label = [&](const char* name) {
                return modal.findChild<QLabel*>(QLatin1String(name));
            };
            EXPECT_EQ(label("VersionLabel")->text(), ToQString(texts::kAboutVersionLine));
            EXPECT_TRUE(label("VersionLabel")->font().bold());
            EXPECT_EQ(label("Label2")->text(), QLatin1String(kLegalNotice));
            EXPECT_EQ(label("URILabel")->text(), QLatin1String(kWebAddress));
            EXPECT_FALSE(label("Image1")->pixmap().isNull());
            EXPECT_EQ(modal.findChild<QPushButton*>(QStringLiteral("OKBtn"))->y(), 212);
            const auto* memo = modal.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            EXPECT_TRUE(memo->isReadOnly());
            EXPECT_EQ(memo->document()->blockCount(), 5);
            EXPECT_TRUE(memo->toPlainText().contains(QLatin1String(kFeedbackAddress)));
            QTest::keyClick(&modal, key);
            // Checked inside the answer, straight after the key, so it is the key that has closed
            // the dialog.
            EXPECT_FALSE(modal.isVisible());
        });
        ClickAbout();
        EXPECT_TRUE(answers_.Done());
    }
    Exit();
}

TEST_F(FindAndAbout, TheLinkIsALinkForTheKeyboardAndForAssistiveTechnologies) {
    StartOn("");
    QStringList opened;
    // Takes the place of the real opener, so no browser starts. It records each address, and its
    // true stands for a browser that opened.
    program_->QelAboutDialog().SetUrlOpener([&](const QString& url) {
        opened << url;
        return true;
    });
    const QString address = QLatin1String(kWebAddress);
    answers_.Then([&](QWidget& modal) {
        auto* link = modal.findChild<QLabel*>(QStringLiteral("URILabel"));
        // Tab goes from OK, which has the focus first, to the link; Enter and Space open it.
        ASSERT_EQ(QApplication::focusWidget(),
                  modal.findChild<QPushButton*>(QStringLiteral("OKBtn")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), link);
        EXPECT_TRUE(link->autoFillBackground()) << "the focus shows on the link";
        QTest::keyClick(link, Qt::Key_Return);
        QTest::keyClick(link, Qt::Key_Space);
        EXPECT_EQ(opened, QStringList({address, address}));
        // Enter in a dialog can also press the default button. On the link it must open the
        // address and leave the dialog up.
        EXPECT_TRUE(modal.isVisible());

        // Asks for the link as a screen reader would: its role, its name, its focus and the action
        // that presses it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(link);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_EQ(accessible->text(QAccessible::Name), address);
        EXPECT_TRUE(accessible->state().focusable);
        EXPECT_TRUE(accessible->state().focused);
        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // The two keys account for two addresses and this press for the third. It is waited for,
        // so the link may open it after doAction has returned.
        EXPECT_TRUE(RunUntil([&] { return opened.size() == 3; }, "the pressed link to open"));
        QTest::keyClick(&modal, Qt::Key_Escape);
    });
    ClickAbout();
    EXPECT_TRUE(answers_.Done());
    Exit();
}

TEST_F(FindAndAbout, LinkShowsTheHandAndReportsABrowserThatFails) {
    StartOn("");
    QStringList opened;
    // Captured by reference in the opener, so changing it between two clicks makes the second one
    // fail.
    bool browserWorks = true;
    program_->QelAboutDialog().SetUrlOpener([&](const QString& url) {
        opened << url;
        return browserWorks;
    });
    // The pointer as the user moves it: through the dialog's window, which finds the control under
    // it.
    const auto atLink = [](QWidget& modal) {
        const auto* link = modal.findChild<QLabel*>(QStringLiteral("URILabel"));
        return link->mapTo(&modal, link->rect().center());
    };
    const auto hoverAndClick = [&](QWidget& modal) {
        QWindow* window = modal.windowHandle();
        // The hand is set as the application's override cursor, which is null while none is set.
        // Moving to the background must therefore take it away again and not merely change its
        // shape.
        QTest::mouseMove(window, atLink(modal));
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        QTest::mouseMove(window, QPoint(200, 60));  // the dialog's background
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        QTest::mouseClick(window, Qt::LeftButton, {}, atLink(modal));  // works: no message
        browserWorks = false;
        // The message is answered from its own loop; then the click returns.
        QTest::mouseClick(window, Qt::LeftButton, {}, atLink(modal));
        EXPECT_TRUE(modal.isVisible()) << "the About dialog stays open";
    };
    // The first answer is still running when its second click brings up the message, and the poll
    // goes on meanwhile, so the second answer goes to that box. While its own answer runs, About
    // is passed over; once that returns it is the active modal window again and gets the third
    // answer, Escape.
    answers_.Then(hoverAndClick)
        .Then(ExpectMessage(ToQString(texts::kOpenUrlFailed)))
        .Then([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
    ClickAbout();
    EXPECT_TRUE(answers_.Done());
    // Two entries: the opener was asked on the failing click as well as on the working one.
    EXPECT_EQ(opened, QStringList({kWebAddress, kWebAddress}));
    Exit();
}

}  // namespace
}  // namespace vorlix
