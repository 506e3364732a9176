#include "qt/document_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {
namespace {

using namespace std::string_literals;

// Documents that exercise what Qt's own plain-text handling would change: tabs, blank lines,
// non-breaking spaces, control characters, a final line break, and both encodings.
const std::string kDocuments[] = {
    "",
    "\r\n",
    "one line, no break",
    "tab\there\r\n\r\n\r\nafter blank lines\r\n",
    "non\xC2\xA0"
    "breaking\xC2\xA0spaces and \xE2\x82\xAC in UTF-8\r\n",
    "controls \x01\x02\x1B\x7F and a NUL \0 inside\r\n"s,
    "Windows-1252: caf\xE9, \xA0non-breaking, \x80, \x81\x8D\x8F\x90\x9D unassigned\r\n\r\n",
    // Characters Qt's text document turns into block breaks: U+2029, U+FDD0 and U+FDD1, alone,
    // back to back, first, last and beside line breaks; U+2028 beside them stays in its line.
    "\xE2\x80\xA9paragraph\xE2\x80\xA9\xE2\x80\xA9separators\r\n\xE2\x80\xA9\r\n"
    "\xEF\xB7\x90"
    "frame\xEF\xB7\x91marks\xE2\x80\xA8line separator\xE2\x80\xA9",
};

TEST(DocumentEditor, EditedDocumentSavesBackByteForByte) {
    for (const std::string& bytes : kDocuments) {
        SCOPED_TRACE(bytes);
        DocumentEditor editor;
        editor.SetDocument(bytes);
        // An edit that leaves the text as it was: the document is re-encoded from the editor.
        QTextCursor cursor = editor.textCursor();
        cursor.insertText(QStringLiteral("x"));
        cursor.deletePreviousChar();
        ASSERT_TRUE(editor.document()->isModified());
        EXPECT_EQ(editor.Document(), bytes);
    }
}

TEST(DocumentEditor, UneditedDocumentSavesBackEvenWhatTheEditorCannotHold) {
    // A lone CR and a lone LF become line breaks inside the editor.
    const std::string bytes = "lone LF\nlone CR\rparagraph\xE2\x80\xA9separator";
    DocumentEditor editor;
    editor.SetDocument(bytes);
    EXPECT_EQ(editor.Document(), bytes);

    editor.textCursor().insertText(QStringLiteral("!"));
    EXPECT_EQ(editor.Document(), "!lone LF\r\nlone CR\r\nparagraph\xE2\x80\xA9separator");
    editor.undo();
    EXPECT_EQ(editor.Document(), bytes) << "undoing every edit gives back the document as loaded";
}

TEST(DocumentEditor, EveryCharacterButCrAndLfSavesBackAfterAnEdit) {
    // Every character of the Basic Multilingual Plane (surrogates aside) and one beyond it: none
    // but CR and LF may be changed by the editor's own text handling.
    QString every;
    for (char32_t code = 0; code <= 0xFFFF; ++code) {
        if (code != u'\r' && code != u'\n' && !QChar::isSurrogate(code)) {
            every += QChar(static_cast<char16_t>(code));
        }
    }
    every += QString::fromUcs4(U"\U0001F600\U0010FFFF");
    const QByteArray utf8 = every.toUtf8();
    const std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    DocumentEditor editor;
    editor.SetDocument(bytes);
    ASSERT_EQ(editor.Encoding(), DocumentEncoding::Utf8);
    editor.textCursor().insertText(QStringLiteral("!"));
    EXPECT_EQ(editor.Document(), "!" + bytes);
}

// What an edit next to a block break character does to it: it stays where it was, keeps its
// character, and undo brings back the text before the edit.
TEST(DocumentEditor, BlockBreakCharactersKeepTheirPlaceThroughEdits) {
    struct Case {
        const char* name;
        int position;  // of the text cursor, in the editor's characters
        std::function<void(DocumentEditor&)> edit;
        std::string saved;
    };
    const auto key = [](Qt::Key pressed) {
        return [pressed](DocumentEditor& editor) { QTest::keyClick(&editor, pressed); };
    };
    const auto paste = [](const QString& text) {
        return [text](DocumentEditor& editor) {
            QApplication::clipboard()->setText(text);
            editor.PasteClipboard();
        };
    };
    // The editor holds "ab", U+2029, "cd", a line break, "ef!": positions 0 to 9.
    const std::string loaded =
        "ab\xE2\x80\xA9"
        "cd\r\nef";
    const Case cases[] = {
        {"Enter inside the block behind it", 4, key(Qt::Key_Return),
         "ab\xE2\x80\xA9"
         "c\r\nd\r\nef!"},
        {"Enter right behind it", 3, key(Qt::Key_Return), "ab\xE2\x80\xA9\r\ncd\r\nef!"},
        {"Enter right before it", 2, key(Qt::Key_Enter),
         "ab\r\n\xE2\x80\xA9"
         "cd\r\nef!"},
        {"Delete it", 2, key(Qt::Key_Delete), "abcd\r\nef!"},
        {"Backspace over the line break behind its block", 6, key(Qt::Key_Backspace),
         "ab\xE2\x80\xA9"
         "cdef!"},
        {"paste of text with every kind of break", 0,
         paste(QStringLiteral("x\u2029y\r\nz\uFDD1w\r")),
         "x\xE2\x80\xA9y\r\nz\xEF\xB7\x91w\r\nab\xE2\x80\xA9"
         "cd\r\nef!"},
        {"paste into the block behind it", 4, paste(QStringLiteral("1\n2")),
         "ab\xE2\x80\xA9"
         "c1\r\n2d\r\nef!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentEditor editor;
        editor.SetDocument(loaded);
        QTextCursor cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("!"));
        cursor.setPosition(c.position);
        editor.setTextCursor(cursor);
        const std::string before = editor.Document();
        c.edit(editor);
        EXPECT_EQ(editor.Document(), c.saved);
        editor.UndoLastEdit();
        EXPECT_EQ(editor.Document(), before) << "undo";
    }
}

TEST(DocumentEditor, CutAndPasteMovesABlockBreakCharacterWithTheText) {
    DocumentEditor editor;
    editor.SetDocument(
        "ab\xE2\x80\xA9"
        "cd\xEF\xB7\x90");
    editor.SetSelectionStart(1);
    editor.SetSelectionLength(4);  // the break counts as two positions
    editor.CutSelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("b\u2029c"));
    editor.SetSelectionStart(editor.TextLength());
    editor.PasteClipboard();
    EXPECT_EQ(editor.Document(),
              "ad\xEF\xB7\x90"
              "b\xE2\x80\xA9"
              "c");
}

TEST(DocumentEditor, EveryChangeRaisesTheChangeEventOnce) {
    DocumentEditor editor;
    QSignalSpy changes(&editor, &DocumentEditor::DocumentChanged);
    editor.SetDocument("same");
    editor.SetDocument("same");
    editor.SetDocument("");
    EXPECT_EQ(changes.count(), 3);
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    EXPECT_EQ(changes.count(), 5);
}

TEST(DocumentEditor, PositionsCountALineBreakAsTwo) {
    DocumentEditor editor;
    // UTF-8 text with a two-byte, a three-byte and a four-byte character before the match.
    editor.SetDocument("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n\r\nabc ABC");
    // é and € are one position each, the emoji two (as UTF-16), and each line break two.
    EXPECT_EQ(editor.TextLength(), 15);

    EXPECT_EQ(editor.Find("abc", 0, 15), 8);
    EXPECT_EQ(editor.Find("abc", 9, 6), 12) << "letter case ignored";
    EXPECT_EQ(editor.Find("abc", 9, 5), -1) << "the match must lie inside the range";
    EXPECT_EQ(editor.Find("\r\nabc", 0, 15), 6);
    EXPECT_EQ(editor.Find("\xC3\x89", 0, 15), 0) << "É finds é";

    editor.SetSelectionStart(8);
    editor.SetSelectionLength(DocumentEditor::PositionLength("abc"));
    EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("abc"));
    EXPECT_EQ(editor.SelectionStart(), 8);
    EXPECT_EQ(editor.SelectionLength(), 3);

    // A selection across a line break spans it as two positions.
    editor.SetSelectionStart(4);
    editor.SetSelectionLength(4);
    EXPECT_EQ(editor.SelectionLength(), 4);
    EXPECT_EQ(editor.textCursor().selectedText(), QString(QChar::ParagraphSeparator).repeated(2));

    editor.SetSelectionLength(0);
    EXPECT_EQ(editor.SelectionStart(), 4);
    EXPECT_EQ(editor.SelectionLength(), 0);
}

// The search as it reads the whole text (line breaks as CR LF): the first match in the range,
// letter case ignored.
std::int64_t FindInWholeText(QStringView text, std::string_view needle, std::int64_t start,
                             std::int64_t length) {
    const qsizetype found =
        text.sliced(start, std::min<qsizetype>(length, text.size() - start))
            .indexOf(QString::fromUtf8(needle.data(), std::ssize(needle)), 0, Qt::CaseInsensitive);
    return found < 0 ? -1 : start + found;
}

TEST(DocumentEditor, FindGivesTheMatchesOfASearchOfTheWholeText) {
    // Short lines and one line far longer than what Find reads at once, so matches fall on every
    // side of the pieces it reads; letters in both cases, a two-unit character, line breaks.
    std::string document;
    std::mt19937 random(7);
    const std::string_view words[] = {
        "abc", "ABC", "aBd", "x", "\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xF0\x9F\x98\x80", " ", "\r\n"};
    std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
    while (document.size() < 6000) {
        document += words[word(random)];
    }
    document += "\r\n" + std::string(9000, 'x') + "abcd" + std::string(5000, 'y') + "\r\nabc";
    DocumentEditor editor;
    editor.SetDocument(document);
    const QString wholeText = QString::fromUtf8(document.data(), std::ssize(document));
    const std::int64_t length = editor.TextLength();
    ASSERT_EQ(length, wholeText.size());

    const std::string_view needles[] = {
        "abc",    "ABD",        "\xC3\x89T", "c\r\na", "\xF0\x9F\x98\x80",
        "xabcdy", "yyyy\r\nab", "z",         "abcx"};
    for (const std::string_view needle : needles) {
        for (std::int64_t start = 0; start <= length; start += 101) {
            for (const std::int64_t rangeLength : {length - start, std::int64_t{40}}) {
                ASSERT_EQ(editor.Find(needle, start, rangeLength),
                          FindInWholeText(wholeText, needle, start, rangeLength))
                    << needle << " from " << start << " over " << rangeLength;
            }
        }
    }
    // Every start along the long line: wherever the pieces Find reads end, one of these starts
    // puts the end inside the match.
    const std::int64_t match = wholeText.indexOf(QStringLiteral("xabcdy"));
    for (std::int64_t start = match - 9000; start <= match; ++start) {
        ASSERT_EQ(editor.Find("XABCDY", start, length - start), match) << "from " << start;
    }
}

TEST(DocumentEditor, EditingKeysGoThroughTheCommands) {
    DocumentEditor editor;
    editor.SetDocument("text");
    QAction cut;
    QAction copy;
    QAction paste;
    QAction selectAll;
    QAction undo;
    editor.RouteKeysTo({&cut, &copy, &paste, &selectAll, &undo});
    QSignalSpy cuts(&cut, &QAction::triggered);
    QSignalSpy pastes(&paste, &QAction::triggered);
    QSignalSpy undos(&undo, &QAction::triggered);

    editor.selectAll();
    QTest::keyClick(&editor, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cuts.count(), 2);
    EXPECT_EQ(pastes.count(), 1);
    EXPECT_EQ(undos.count(), 1);

    // A disabled command's keys do nothing, and there is no redo behind the commands' back.
    undo.setEnabled(false);
    QTest::keyClicks(&editor, QStringLiteral("typed"));
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(undos.count(), 1);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("typed"));
}

TEST(DocumentEditor, DisabledEditorKeepsItsText) {
    DocumentEditor editor;
    editor.SetDocument("kept");
    editor.textCursor().insertText(QStringLiteral("!"));
    editor.selectAll();
    QApplication::clipboard()->setText(QStringLiteral("clipboard"));
    editor.setEnabled(false);
    editor.CutSelection();
    editor.ClearSelection();
    editor.PasteClipboard();
    editor.UndoLastEdit();
    EXPECT_EQ(editor.Document(), "!kept");
}

TEST(DocumentEditor, CopiesAndCutsAskClipboardManagersToKeepNoHistory) {
    DocumentEditor editor;
    const std::function<void()> commands[] = {[&] { editor.CopySelection(); },
                                              [&] { editor.CutSelection(); }};
    for (const auto& command : commands) {
        editor.SetDocument("private\r\nnotes");
        editor.SelectWholeText();
        QApplication::clipboard()->clear();
        command();
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->text(), QStringLiteral("private\nnotes"));
        EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    }
}

TEST(DocumentEditor, CopyKeepsNonBreakingSpacesAndLineBreaks) {
    DocumentEditor editor;
    editor.SetDocument(
        "a\xC2\xA0"
        "b\r\nc");
    editor.SelectWholeText();
    editor.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a\u00A0b\nc"));

    editor.SetSelectionStart(editor.TextLength());
    editor.PasteClipboard();
    EXPECT_EQ(editor.Document(),
              "a\xC2\xA0"
              "b\r\nca\xC2\xA0"
              "b\r\nc");
}

}  // namespace
}  // namespace vorlix
