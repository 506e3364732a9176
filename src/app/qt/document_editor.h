#pragma once

// The editor as the program uses it: a QPlainTextEdit whose content goes in and out as the
// document's bytes with CR LF line breaks, and whose positions count a line break as two
// characters. It reads its text block by block, never through Qt's plain-text export, which turns
// non-breaking spaces into spaces. Keys for the editing commands reach the main window's commands
// instead of the widget's own handling, so every edit goes through the controller and a disabled
// command stays disabled.

#include <QPlainTextEdit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/qt/document_codec.h"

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
    };
    void RouteKeysTo(const CommandKeys& commands);

    // Replaces the whole text; raises documentChanged once, also when the text is the same. The
    // editor keeps the bytes for an unedited save, so a caller that gives them up moves them in.
    void SetDocument(std::string bytes);
    // The whole text as bytes. A document not edited since it was placed comes back byte for byte.
    std::string Document();
    DocumentEncoding Encoding() const noexcept { return encoding_; }

    // Editing requests of the commands. On a disabled editor the ones that change text do nothing.
    void CutSelection();
    void CopySelection();
    void PasteClipboard();
    void SelectWholeText();
    void ClearSelection();  // deletes the selection, clipboard untouched
    void UndoLastEdit();

    // Positions: characters of the text with a line break counting as two.
    std::int64_t SelectionStart() const;
    std::int64_t SelectionLength() const;
    void SetSelectionStart(std::int64_t start);
    void SetSelectionLength(std::int64_t length);
    std::int64_t TextLength() const;
    // How many positions text (bytes, as a document holds them) spans.
    static std::int64_t PositionLength(std::string_view text);
    // First match of text in [start, start + length), letter case ignored; -1 when there is none.
    std::int64_t Find(std::string_view text, std::int64_t start, std::int64_t length) const;

signals:
    void documentChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    int ToCursorPosition(std::int64_t position) const;
    std::int64_t ToEditorPosition(int cursorPosition) const;
    QString TextWithLineBreaks(QStringView lineBreak) const;
    void ForgetLoadedDocument() noexcept;

    CommandKeys commands_;
    bool placing_ = false;  // SetDocument raises its own single change event
    DocumentEncoding encoding_ = DocumentEncoding::Utf8;
    // The bytes last placed, returned while the text is unedited: Qt turns a few characters (U+2029
    // and lone CR or LF among them) into line breaks, and an unedited save must not change a byte.
    std::string loadedDocument_;
};

}  // namespace vorlix
