#include "app/qt/document_editor.h"

#include <QAction>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <utility>

#include "crypto/secure_wipe.h"

namespace vorlix {

namespace {

void WipeText(QString& text) {
    std::fill(text.begin(), text.end(), QChar());
    text.clear();
}

void Trigger(QAction* command) {
    if (command->isEnabled()) {
        command->trigger();
    }
}

}  // namespace

DocumentEditor::DocumentEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The editor paints its selection in the inactive colours while it has no focus; making those
    // invisible hides the selection until the editor has the focus again.
    QPalette colours = palette();
    colours.setBrush(QPalette::Inactive, QPalette::Highlight, QBrush(Qt::transparent));
    colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     colours.brush(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!placing_) {
            emit documentChanged();
        }
    });
}

DocumentEditor::~DocumentEditor() {
    ForgetLoadedDocument();
}

void DocumentEditor::RouteKeysTo(const CommandKeys& commands) {
    commands_ = commands;
}

void DocumentEditor::SetDocument(std::string bytes) {
    // Moving leaves a short text behind in the string's inline buffer; it is wiped there too.
    const ScopedWipe wipeGiven(bytes);
    DecodedDocument decoded = DecodeDocument(bytes);
    ForgetLoadedDocument();
    loadedDocument_ = std::move(bytes);
    encoding_ = decoded.encoding;
    {
        const QScopedValueRollback<bool> placing(placing_, true);
        setPlainText(decoded.text);
    }
    document()->setModified(false);
    WipeText(decoded.text);
    emit documentChanged();
}

std::string DocumentEditor::Document() {
    // Undoing every edit also brings the document back to unmodified, and to the text placed.
    if (!document()->isModified()) {
        return loadedDocument_;
    }
    QString text = TextWithLineBreaks(u"\n");
    std::string bytes = EncodeDocument(text, encoding_);
    WipeText(text);
    return bytes;
}

void DocumentEditor::CutSelection() {
    if (isEnabled()) {
        cut();
    }
}

void DocumentEditor::CopySelection() {
    copy();
}

void DocumentEditor::PasteClipboard() {
    if (isEnabled()) {
        paste();
    }
}

void DocumentEditor::SelectWholeText() {
    selectAll();
}

void DocumentEditor::ClearSelection() {
    if (!isEnabled()) {
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void DocumentEditor::UndoLastEdit() {
    if (isEnabled()) {
        undo();
    }
}

std::int64_t DocumentEditor::SelectionStart() const {
    return ToEditorPosition(textCursor().selectionStart());
}

std::int64_t DocumentEditor::SelectionLength() const {
    const QTextCursor cursor = textCursor();
    return ToEditorPosition(cursor.selectionEnd()) - ToEditorPosition(cursor.selectionStart());
}

void DocumentEditor::SetSelectionStart(std::int64_t start) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(ToCursorPosition(start));
    setTextCursor(cursor);
}

void DocumentEditor::SetSelectionLength(std::int64_t length) {
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    cursor.setPosition(start);
    cursor.setPosition(
        ToCursorPosition(ToEditorPosition(start) + std::max<std::int64_t>(length, 0)),
        QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

std::int64_t DocumentEditor::TextLength() const {
    // characterCount counts one separator per block, the last block's included.
    const QTextDocument& text = *document();
    return std::int64_t{text.characterCount()} - 1 + (text.blockCount() - 1);
}

std::int64_t DocumentEditor::PositionLength(std::string_view text) {
    DecodedDocument decoded = DecodeDocument(text);
    const std::int64_t length = decoded.text.size() + decoded.text.count(QLatin1Char('\n'));
    WipeText(decoded.text);
    return length;
}

std::int64_t DocumentEditor::Find(std::string_view text, std::int64_t start,
                                  std::int64_t length) const {
    DecodedDocument needle = DecodeDocument(text);
    needle.text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString haystack = TextWithLineBreaks(u"\r\n");
    const std::int64_t end = std::min<std::int64_t>(start + length, haystack.size());
    std::int64_t found = -1;
    if (!needle.text.isEmpty() && start >= 0 && start <= end) {
        const qsizetype inRange =
            QStringView(haystack)
                .mid(static_cast<qsizetype>(start), static_cast<qsizetype>(end - start))
                .indexOf(needle.text, 0, Qt::CaseInsensitive);
        if (inRange >= 0) {
            found = start + inRange;
        }
    }
    WipeText(needle.text);
    WipeText(haystack);
    return found;
}

void DocumentEditor::keyPressEvent(QKeyEvent* event) {
    const std::pair<QKeySequence::StandardKey, QAction*> routes[] = {
        {QKeySequence::Cut, commands_.cut},     {QKeySequence::Copy, commands_.copy},
        {QKeySequence::Paste, commands_.paste}, {QKeySequence::SelectAll, commands_.selectAll},
        {QKeySequence::Undo, commands_.undo},
    };
    for (const auto& [key, command] : routes) {
        if (command != nullptr && event->matches(key)) {
            Trigger(command);
            event->accept();
            return;
        }
    }
    // The program has no Redo command, so the editor's own redo keys do nothing either.
    if (commands_.undo != nullptr && event->matches(QKeySequence::Redo)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* DocumentEditor::createMimeDataFromSelection() const {
    // selectedText keeps every character as it is (the default export turns U+00A0 into a space)
    // but marks line breaks with U+2029.
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* mime = new QMimeData;
    mime->setText(text);
    return mime;
}

int DocumentEditor::ToCursorPosition(std::int64_t position) const {
    const QTextDocument& text = *document();
    position = std::clamp<std::int64_t>(position, 0, TextLength());
    // The last block whose first editor position is at or before position. Block n begins at
    // editor position block.position() + n: each earlier line break counts one more there.
    int low = 0;
    int high = text.blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (text.findBlockByNumber(middle).position() + std::int64_t{middle} <= position) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    const QTextBlock block = text.findBlockByNumber(low);
    // A position between the CR and the LF of a line break falls back to the end of the line.
    const std::int64_t offset =
        std::min<std::int64_t>(position - (block.position() + low), block.length() - 1);
    return block.position() + static_cast<int>(offset);
}

std::int64_t DocumentEditor::ToEditorPosition(int cursorPosition) const {
    return std::int64_t{cursorPosition} + document()->findBlock(cursorPosition).blockNumber();
}

QString DocumentEditor::TextWithLineBreaks(QStringView lineBreak) const {
    QString text;
    text.reserve(document()->characterCount() + document()->blockCount() * lineBreak.size());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) {
            text += lineBreak;
        }
        text += block.text();
    }
    return text;
}

void DocumentEditor::ForgetLoadedDocument() noexcept {
    SecureWipe(loadedDocument_);
    // Releasing the wiped buffer lets the next document move in without a second wipe of it.
    std::string().swap(loadedDocument_);
}

}  // namespace vorlix
