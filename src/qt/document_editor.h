#pragma once

// The editor as the program uses it: a QPlainTextEdit whose content goes in and out as the
// document's bytes with CR LF line breaks, and whose positions count a line break as two
// characters. It reads its text through the text cursor, never through Qt's plain-text export,
// which turns non-breaking spaces into spaces. Qt's text document also makes a block break of
// U+2029 and of U+FDD0 and U+FDD1; the editor remembers each such break with the block behind it,
// so the character comes back on save, on copy and through undo. Keys for the editing commands
// reach the main window's commands instead of the widget's own handling, so every edit goes
// through the controller and a disabled command stays disabled.

#include <QPlainTextEdit>
#include <QPointer>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document_codec.h"

class QAction;

namespace vorlix {

class DocumentEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit DocumentEditor(QWidget* parent = nullptr);
    ~DocumentEditor() override;  // wipes the loaded document

    // The editing commands that take over the editor's own keys (Ctrl+X, Shift+Del, Ctrl+Z ...).
    struct CommandKeys {
        QAction* cut = nullptr;
        QAction* copy = nullptr;
        QAction* paste = nullptr;
        QAction* selectAll = nullptr;
        QAction* undo = nullptr;
        QAction* redo = nullptr;
    };
    void RouteKeysTo(const CommandKeys& commands);
    // Whether the selection shows while the editor has no keyboard focus: hidden as a rule,
    // shown while the find dialog has the focus, so its matches are seen.
    void ShowSelectionWithoutFocus(bool show);

    // Replaces the whole text; raises DocumentChanged once, also when the text is the same. The
    // editor keeps the bytes for an unedited save, so a caller that gives them up moves them in.
    void SetDocument(std::string bytes);
    // The whole text as bytes. A document not edited since it was placed comes back byte for byte.
    std::string Document();
    DocumentEncoding Encoding() const noexcept { return encoding_; }
    // Whether data is one the editor made of its selection for the clipboard, the primary
    // selection or a drag, and it still exists.
    bool Published(const QMimeData* mime) const;

    // Editing requests of the commands. On a disabled editor the ones that change text do nothing.
    void CutSelection();
    void CopySelection();
    void PasteClipboard();
    void SelectWholeText();
    void ClearSelection();  // deletes the selection, clipboard untouched
    void UndoLastEdit();
    void RedoLastEdit();

    // Positions: characters of the text with a line break counting as two.
    std::int64_t SelectionStart() const;
    std::int64_t SelectionLength() const;
    void SetSelectionStart(std::int64_t start);
    void SetSelectionLength(std::int64_t length);
    std::int64_t TextLength() const;
    // How many positions text (bytes, as a document holds them) spans.
    static std::int64_t PositionLength(std::string_view text);
    // First match of text in [start, start + length), letter case ignored; -1 when there is none.
    // Reads the text piece by piece from start and stops at the first match. A line break in text
    // matches any block break.
    std::int64_t Find(std::string_view text, std::int64_t start, std::int64_t length) const;

signals:
    void DocumentChanged();
    // The wheel turned with Ctrl held, by angle eighths of a degree (positive away from the user).
    void ZoomWheel(int angle);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The selection as plain text, marked as a secret so that clipboard managers keep no copy.
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int ToCursorPosition(std::int64_t position) const;
    std::int64_t ToEditorPosition(int cursorPosition) const;
    // The characters between two cursor positions, a line break as '\n' and every other block
    // break as the character that made it.
    QString TextBetween(int from, int to) const;
    // Marks the block breaks of text (as placed by setPlainText) that are not line breaks.
    void MarkBlockBreaks(QStringView text);
    // Inserts text at the cursor, each block break as the character it is.
    void InsertWithBlockBreaks(QStringView text);
    // After Enter: Qt gives the new block the format of the one it split, and with it that
    // block's break character; the break typed is a line break.
    void TypedBreakIsALineBreak();
    void ForgetLoadedDocument() noexcept;

    CommandKeys commands_;
    bool placing_ = false;  // SetDocument raises its own single change event
    DocumentEncoding encoding_ = DocumentEncoding::Utf8;
    // The bytes last placed, returned while the text is unedited: Qt turns a few characters (U+2029
    // and lone CR or LF among them) into line breaks, and an unedited save must not change a byte.
    std::string loadedDocument_;
    // The data made of the selection that still exist: the clipboard deletes each it lets go.
    mutable std::vector<QPointer<QMimeData>> published_;
};

}  // namespace vorlix
