#include "app/qt/document_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <string>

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
    // U+2029 and a lone CR become line breaks inside the editor.
    const std::string bytes = "paragraph\xE2\x80\xA9separator\rlone CR";
    DocumentEditor editor;
    editor.SetDocument(bytes);
    EXPECT_EQ(editor.Document(), bytes);

    editor.textCursor().insertText(QStringLiteral("!"));
    EXPECT_EQ(editor.Document(), "!paragraph\r\nseparator\r\nlone CR");
    editor.undo();
    EXPECT_EQ(editor.Document(), bytes) << "undoing every edit gives back the document as loaded";
}

TEST(DocumentEditor, EveryChangeRaisesTheChangeEventOnce) {
    DocumentEditor editor;
    QSignalSpy changes(&editor, &DocumentEditor::documentChanged);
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
