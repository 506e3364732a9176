// Whole runs of the program through its real windows, each in a fresh current directory: what the
// user types and clicks, what the windows show, and what ends up in the vault file.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/texts.h"
#include "format/exceptions.h"
#include "qt/qt_text.h"
#include "whole_run.h"

namespace vorlix {
namespace {

using namespace gui_test;
using namespace std::string_literals;

// The commands a menu lists, "-" for a separator, each with its shortcut.
QStringList MenuItems(const QList<QAction*>& actions) {
    // An action without a shortcut gives an empty string, and trimming removes the space left
    // behind: "Clear" stays "Clear", while "&Undo" with its shortcut becomes "Undo Ctrl+Z". The
    // lists therefore check captions, shortcuts and order together.
    QStringList items;
    for (const QAction* action : actions) {
        // The caption as shown, without the mnemonic's marker.
        const QString caption = QString(action->text()).remove(QLatin1Char('&'));
        items << (action->isSeparator()
                      ? QStringLiteral("-")
                      : (caption + QLatin1Char(' ') + action->shortcut().toString()).trimmed());
    }
    return items;
}

TEST_F(WholeRun, WindowHasTheCommandsInTheirMenus) {
    StartOn("");
    EXPECT_EQ(Window().windowTitle(), ToQString(texts::kTitle));
    // Holds where the screen has room for it, as the default desktop-sized one does; on a screen
    // lower than 649 the window shrinks to fit.
    EXPECT_EQ(Window().frameGeometry().size(), QSize(702, 649)) << "the outer size, frame included";
    const QMenuBar* menuBar = Window().menuBar();
    EXPECT_EQ(MenuItems(menuBar->actions()), QStringList({"File", "Edit", "About"}));
    EXPECT_EQ(menuBar->actions()[2]->menu(), nullptr) << "About runs from the menu bar directly";
    EXPECT_EQ(
        MenuItems(menuBar->actions()[0]->menu()->actions()),
        QStringList({"Load Ctrl+L", "Save Ctrl+S", "Change Passphrase...", "Lock Ctrl+Shift+L", "-",
                           "Exit Ctrl+F4"}));
    EXPECT_EQ(MenuItems(menuBar->actions()[1]->menu()->actions()),
              QStringList({"Undo Ctrl+Z", "Redo Ctrl+Y", "-", "Find Ctrl+F", "-", "Cut Ctrl+X",
                           "Copy Ctrl+C", "Paste Ctrl+V", "Select All Ctrl+A", "Clear", "-",
                           "Preferences..."}));
    const auto* popup = Window().findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(MenuItems(popup->actions()),
              QStringList({"Undo Ctrl+Z", "-", "Find Ctrl+F", "-", "Copy Ctrl+C", "Cut Ctrl+X",
                           "Paste Ctrl+V", "Select All Ctrl+A"}));
    Exit();
}

TEST_F(WholeRun, NewVaultIsWrittenUnderTheTypedPassphrase) {
    AnswerNewPassphrase("new secret");
    Start();
    // Nothing has been saved by hand yet: entering the passphrase twice already creates the vault
    // file, with an empty document in it.
    EXPECT_EQ(ReadVault("new secret"), "");
    EXPECT_FALSE(Action("DoLoadAndDecrypt")->isEnabled());
    EXPECT_TRUE(Action("DoEncryptAndSave")->isEnabled());
    EXPECT_TRUE(Action("DoFind")->isEnabled());
    EXPECT_TRUE(Editor().isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), &Editor());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Exit();
}

// The new passphrase twice: two different entries write nothing and ask for the first anew, with
// nothing in the field; an empty one is questioned first, No being the default.
TEST_F(WholeRun, ANewPassphraseIsTypedTwiceAndAnEmptyOneIsQuestioned) {
    const QString newPrompt = ToQString(texts::kNewPassphrasePrompt);
    const QString repeatPrompt = ToQString(texts::kRepeatNewPassphrasePrompt);
    // Preset to a text the field cannot hold here, so the checks for an empty entry pass only if
    // the answers really ran and stored what they found.
    QString atRepetition = QStringLiteral("unset");
    QString atFirstAgain = QStringLiteral("unset");
    // The answers refer to local variables of this test. That is sound because Start waits until
    // the last of them has been given.
    answers_.Then(EnterPassphrase("", newPrompt))
        .Then(ExpectBox(QMessageBox::Question, ToQString(texts::kConfirmCaption),
                        ToQString(texts::kEmptyPassphraseQuestion), Qt::Key_Return))
        .Then(EnterPassphrase("one", newPrompt))
        .Then(EnterPassphrase("two", repeatPrompt, &atRepetition))
        .Then(ExpectMessage(ToQString(texts::kNewPassphrasesDiffer)))
        .Then([&](QWidget& modal) {
            // Checked at this point because the matching pair "pw" and "pw" that follows creates
            // the file. The refused empty entry and the differing "one" and "two" must not have
            // done so.
            EXPECT_FALSE(ReadRawVault().has_value()) << "nothing is written";
            EnterPassphrase("pw", newPrompt, &atFirstAgain)(modal);
        })
        .Then(EnterPassphrase("pw", repeatPrompt));
    Start();
    EXPECT_EQ(atRepetition, QString()) << "the repetition starts empty";
    EXPECT_EQ(atFirstAgain, QString()) << "the first entry is typed anew";
    EXPECT_EQ(ReadVault("pw"), "");
    EXPECT_TRUE(Window().Form().DocumentOpen());
    Exit();
}

TEST_F(WholeRun, TypedTextIsSavedAndOpensAgainAfterAWrongPassphrase) {
    AnswerNewPassphrase("right");
    Start();
    QTest::keyClicks(&Editor(), QStringLiteral("Hello,\tvault"));
    QTest::keyClick(&Editor(), Qt::Key_Return);
    QTest::keyClicks(&Editor(), QStringLiteral("caf"));
    QTest::sendKeyEvent(QTest::Click, &Editor(), Qt::Key_Eacute, QStringLiteral("\u00E9"),
                        Qt::NoModifier);
    Press(Qt::Key_S);
    // The Return key is stored as CR LF and the accented letter as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(ReadVault("right"), "Hello,\tvault\r\ncaf\xC3\xA9");
    Exit();  // saved: no question
    program_.reset();

    QString previousEntry;
    // Still true from the first run's Exit. Left so, ActivateWindow would return at once, and the
    // wait in the next Exit would no longer prove that the second run ended.
    ended_ = false;
    answers_.Then(EnterPassphrase("wrong", ToQString(texts::kPassphrasePrompt)))
        .Then(ExpectMessage(ToQString(texts::kWrongPassphrase)))
        .Then(EnterPassphrase("right", {}, &previousEntry));
    Start();
    EXPECT_EQ(previousEntry, QStringLiteral("wrong")) << "the field keeps the previous entry";
    EXPECT_EQ(Editor().Document(), "Hello,\tvault\r\ncaf\xC3\xA9");
    EXPECT_FALSE(Window().Form().Modified());
    Exit();  // nothing changed: no question
}

TEST_F(WholeRun, DisabledCommandsIgnoreTheirShortcuts) {
    // A vault file of zero length holds no cipher stream: the error report, then the locked state.
    WriteRawVault("");
    // The vault file exists, so the program asks for its passphrase rather than a new one, and
    // fails after the entry when it finds nothing to decrypt.
    answers_.Then(EnterPassphrase("pw"))
        .Then(ExpectErrorReport(ToQString(kInvalidFileFormatMessage) + '.'));
    Start();
    EXPECT_TRUE(Action("DoLoadAndDecrypt")->isEnabled());
    EXPECT_FALSE(Action("DoEncryptAndSave")->isEnabled());
    EXPECT_FALSE(Action("DoFind")->isEnabled());
    EXPECT_FALSE(Editor().isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The empty editor says what to do, and none of it is document text.
    EXPECT_EQ(Editor().placeholderText(), ToQString(texts::kLockedWindowHint));
    EXPECT_EQ(Editor().Document(), "");

    Press(Qt::Key_S);
    // Compares with a file that exists and is empty; a missing file would give no value and fail
    // here, as would any bytes written by a save.
    EXPECT_EQ(ReadRawVault(), "") << "Save is disabled while locked";

    // Load works in the locked state, without a prompt, under the passphrase typed last.
    WriteVault("pw", "repaired");
    // No answer is queued for this load, so it has to succeed with the "pw" entered at the start.
    Press(Qt::Key_L);
    ASSERT_TRUE(Window().Form().DocumentOpen());
    EXPECT_EQ(Editor().Document(), "repaired");
    EXPECT_EQ(Editor().placeholderText(), QString());

    // The cursor stands at the start of a document just opened, so the typing goes in front of
    // "repaired". A load that ran despite being disabled would bring back "repaired" alone.
    QTest::keyClicks(&Editor(), QStringLiteral("unsaved "));
    Press(Qt::Key_L);
    EXPECT_EQ(Editor().Document(), "unsaved repaired") << "Load is disabled while open";

    answers_.Then(AnswerSaveChanges(false));
    Exit();
    EXPECT_EQ(ReadVault("pw"), "repaired");
}

TEST_F(WholeRun, VaultRemovedBeforeTheFirstOkIsReportedUnderTheBusyPointer) {
    WriteVault("pw", "gone");
    const Answer fileNotFound = ExpectMessage(ToQString(texts::kFileNotFound));
    answers_
        .Then([](QWidget& modal) {
            // Removed from inside the prompt: without the file at the start, the program would ask
            // for a new passphrase instead. The missing file then brings two windows, the message
            // and after it the error report.
            std::filesystem::remove(std::string(kVaultFileName));
            EnterPassphrase("pw")(modal);
        })
        .Then([&](QWidget& modal) {
            // The pointer is read while the message is open, since it is back to normal once Start
            // returns. The null check must stop the answer before shape() is called.
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            fileNotFound(modal);
        })
        .Then(ExpectErrorReport(ToQString(kInvalidFileFormatMessage) + '.'));
    Start();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Window().Form().DocumentOpen());
}

TEST_F(WholeRun, EditClearDeletesTheSelectionAndLeavesTheClipboardAlone) {
    StartOn("keep this");
    QApplication::clipboard()->setText(QStringLiteral("on the clipboard"));
    // Selects the five characters "keep ", which leaves "this".
    Editor().SetSelectionStart(0);
    Editor().SetSelectionLength(5);
    const QList<QAction*> edit = Window().menuBar()->actions()[1]->menu()->actions();
    const auto clear = std::find_if(
        edit.begin(), edit.end(), [](QAction* a) { return a->text() == QStringLiteral("Clear"); });
    ASSERT_NE(clear, edit.end());
    (*clear)->trigger();
    EXPECT_EQ(Editor().Document(), "this");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("on the clipboard"));

    // The close box asks like Exit; No closes and keeps the vault as it was.
    answers_.Then(AnswerSaveChanges(false));
    // The answer is queued first because close() may ask its question before it returns.
    Window().close();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done() && ended_; },
                         "the answered windows and the end of the run"));
    EXPECT_EQ(ReadVault("pw"), "keep this");
}

TEST_F(WholeRun, EditingCommandsMarkTheDocumentSoExitAsksAndYesSaves) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::string saved;
    };
    const Case cases[] = {
        {"cut",
         [this] {
             Press(Qt::Key_A);
             Press(Qt::Key_X);
         },
         ""},
        {"paste",
         [this] {
             // The line feed from the clipboard becomes CR LF in the document, and Ctrl+End puts
             // the paste after "abc".
             QApplication::clipboard()->setText(QStringLiteral("xyz\n"));
             Press(Qt::Key_End);
             Press(Qt::Key_V);
         },
         "abcxyz\r\n"},
        {"undo after a save",
         [this] {
             // The save writes "dabc", so undoing the letter returns to the text as opened but not
             // as saved. The document must count as modified again, and Yes then writes "abc".
             QTest::keyClicks(&Editor(), QStringLiteral("d"));
             Press(Qt::Key_S);
             Press(Qt::Key_Z);
         },
         "abc"},
    };
    // StartOn writes a fresh vault with "abc" for each case, so no case sees what the one before
    // it saved.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ended_ = false;
        StartOn("abc");
        c.edit();
        EXPECT_TRUE(Window().Form().Modified());
        answers_.Then(AnswerSaveChanges(true));
        Exit();
        EXPECT_EQ(ReadVault("pw"), c.saved);
        program_.reset();
    }
}

TEST_F(WholeRun, DismissingThePassphraseDialogEndsTheProgramWithoutWriting) {
    for (const bool vaultExists : {false, true}) {
        for (const Dismissal how : {Dismissal::Escape, Dismissal::CloseBox}) {
            SCOPED_TRACE(std::string(vaultExists ? "existing vault, " : "no vault, ") +
                         (how == Dismissal::Escape ? "Escape" : "close box"));
            // Removing a file that does not exist is no error, so the first round passes here too.
            std::filesystem::remove(std::string(kVaultFileName));
            if (vaultExists) {
                WriteVault("pw", "untouched");
            }
            // Without a vault this holds no value, otherwise the encrypted bytes. One comparison
            // afterwards thus catches both a file newly created and an existing one changed.
            const std::optional<std::string> before = ReadRawVault();
            ended_ = false;
            answers_.Then(DismissPassphrase(how));
            Start();
            // The run ends by itself after the dismissal, so there is no Exit, which would press a
            // key in a window already closed.
            ASSERT_TRUE(RunUntil([this] { return ended_; }, "the end of the run"));
            EXPECT_EQ(ReadRawVault(), before);
            program_.reset();
        }
    }
}

TEST_F(WholeRun, DocumentsSaveBackByteForByte) {
    // The first text needs the s suffix because it contains a zero byte, where a plain literal
    // would be cut off. The second is not valid UTF-8, so it must be kept as single bytes. Both
    // literals are split before "breaking" because a hex escape takes every hex digit that
    // follows, and b is one.
    const std::string documents[] = {
        "UTF-8:\ttab\r\n\r\n\r\nnon\xC2\xA0"
        "breaking \xE2\x82\xAC, controls \x01\x1F\x7F\0.\r\n"s,
        "Windows-1252:\ttab\r\n\r\nnon\xA0"
        "breaking \x80, caf\xE9, \x81\x8D\x8F\x90\x9D\x01\r\n",
    };
    for (const std::string& document : documents) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(document + (edited ? " (edited back)" : " (unedited)"));
            ended_ = false;
            StartOn(document);
            if (edited) {
                // Typing a letter and deleting it leaves the same text, but one that has been
                // through an edit; saving must still give back the original bytes.
                QTest::keyClick(&Editor(), Qt::Key_X);
                QTest::keyClick(&Editor(), Qt::Key_Backspace);
            }
            Press(Qt::Key_S);
            EXPECT_EQ(ReadVault("pw"), document);
            Exit();
            program_.reset();
        }
    }
}

}  // namespace
}  // namespace vorlix
