#include "qt/document_editor.h"

#include <QAction>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QVariant>
#include <QWheelEvent>
#include <algorithm>
#include <iterator>
#include <utility>

#include "crypto/secure_wipe.h"
#include "qt/qt_text.h"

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

// A block break made by a character other than a line break is remembered in the format of the
// block behind it, as that character. Qt keeps a block's format with the break in front of the
// block: deleting the break drops the format with it, and undo brings both back.
constexpr int kBreakCharacter = QTextFormat::UserProperty;

// The characters besides CR and LF that Qt's text document turns into a block break.
constexpr char16_t kBlockBreakCharacters[] = {u'\u2029', u'\uFDD0', u'\uFDD1'};

bool IsBlockBreakCharacter(QChar character) {
    return std::find(std::begin(kBlockBreakCharacters), std::end(kBlockBreakCharacters),
                     character.unicode()) != std::end(kBlockBreakCharacters);
}

bool HoldsBlockBreakCharacter(QStringView text) {
    return std::any_of(std::begin(kBlockBreakCharacters), std::end(kBlockBreakCharacters),
                       [text](char16_t character) { return text.contains(QChar(character)); });
}

// The character of the break in front of block: '\n' for a line break.
QChar BreakBefore(const QTextBlock& block) {
    const QVariant character = block.blockFormat().property(kBreakCharacter);
    return character.isValid() ? QChar(static_cast<char16_t>(character.toUInt())) : QChar(u'\n');
}

QTextBlockFormat WithBreakBefore(QTextBlockFormat format, QChar character) {
    if (character == QLatin1Char('\n')) {
        format.clearProperty(kBreakCharacter);
    } else {
        format.setProperty(kBreakCharacter, static_cast<unsigned>(character.unicode()));
    }
    return format;
}

// Whether any block of the document may carry a break character: a format with one exists.
bool MayHoldMarkedBreaks(const QTextDocument& document) {
    const QList<QTextFormat> formats = document.allFormats();
    return std::any_of(formats.begin(), formats.end(), [](const QTextFormat& format) {
        return format.isBlockFormat() && format.hasProperty(kBreakCharacter);
    });
}

// Find reads the text in pieces that grow from the first to the largest size: a near match costs
// little, and a long search few reads.
constexpr int kFirstSearchPiece = 4096;
constexpr int kLargestSearchPiece = 1 << 20;

}  // namespace

DocumentEditor::DocumentEditor(QWidget* parent) : QPlainTextEdit(parent) {
    setAccessibleName(QStringLiteral("Document"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ShowSelectionWithoutFocus(false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!placing_) {
            emit DocumentChanged();
        }
    });
}

DocumentEditor::~DocumentEditor() {
    ForgetLoadedDocument();
}

void DocumentEditor::ShowSelectionWithoutFocus(bool show) {
    // The editor paints its selection in the inactive colours while it has no focus: invisible
    // ones hide it until the editor has the focus again, the active ones keep it in sight.
    QPalette colours = palette();
    colours.setBrush(QPalette::Inactive, QPalette::Highlight,
                     show ? colours.brush(QPalette::Active, QPalette::Highlight)
                          : QBrush(Qt::transparent));
    colours.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     show ? colours.brush(QPalette::Active, QPalette::HighlightedText)
                          : colours.brush(QPalette::Inactive, QPalette::Text));
    setPalette(colours);
}

void DocumentEditor::RouteKeysTo(const CommandKeys& commands) {
    commands_ = commands;
}

void DocumentEditor::SetDocument(std::string bytes) {
    // Moving leaves a short text behind in the string's inline buffer; it is wiped there too.
    const ScopedWipe wipeGiven(bytes);
    ShownDocument decoded = DecodeShownDocument(bytes);
    ForgetLoadedDocument();
    loadedDocument_ = std::move(bytes);
    encoding_ = decoded.encoding;
    {
        const QScopedValueRollback<bool> placing(placing_, true);
        setPlainText(decoded.text);
        MarkBlockBreaks(decoded.text);
    }
    document()->setModified(false);
    WipeText(decoded.text);
    emit DocumentChanged();
}

std::string DocumentEditor::Document() {
    // Undoing every edit also brings the document back to unmodified, and to the text placed.
    if (!document()->isModified()) {
        return loadedDocument_;
    }
    QString text = TextBetween(0, document()->characterCount() - 1);
    std::string bytes = EncodeDocument(ToU16View(text), encoding_);
    WipeText(text);
    return bytes;
}

bool DocumentEditor::Published(const QMimeData* mime) const {
    return mime != nullptr &&
           std::any_of(published_.begin(), published_.end(),
                       [mime](const QPointer<QMimeData>& mine) { return mine == mime; });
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

void DocumentEditor::RedoLastEdit() {
    if (isEnabled()) {
        redo();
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
    const auto length = static_cast<std::int64_t>(
        decoded.text.size() +
        static_cast<std::size_t>(std::count(decoded.text.begin(), decoded.text.end(), u'\n')));
    SecureWipe(decoded.text.data(), decoded.text.size() * sizeof(char16_t));
    return length;
}

std::int64_t DocumentEditor::Find(std::string_view text, std::int64_t start,
                                  std::int64_t length) const {
    ShownDocument needle = DecodeShownDocument(text);
    // The search sees every block break as a line break, so a search text holding U+2029, U+FDD0
    // or U+FDD1 has nothing to match.
    if (needle.text.isEmpty() || start < 0 || length <= 0 ||
        HoldsBlockBreakCharacter(needle.text)) {
        WipeText(needle.text);
        return -1;
    }
    // The text cursor reads every block break as U+2029.
    needle.text.replace(QLatin1Char('\n'), QChar::ParagraphSeparator);
    const qsizetype needleLength = needle.text.size();
    const std::int64_t end = std::min(start + length, TextLength());
    int from = ToCursorPosition(start);
    // A start between the CR and the LF of a line break: no match begins at the LF.
    if (ToEditorPosition(from) < start) {
        ++from;
    }
    const int to = ToCursorPosition(std::max(start, end));
    QTextCursor cursor(document());
    qsizetype piece = std::max<qsizetype>(kFirstSearchPiece, 2 * needleLength);
    std::int64_t found = -1;
    while (to - from >= needleLength) {
        const int pieceEnd = static_cast<int>(std::min<qsizetype>(to, from + piece));
        cursor.setPosition(from);
        cursor.setPosition(pieceEnd, QTextCursor::KeepAnchor);
        QString haystack = cursor.selectedText();
        const qsizetype inPiece = haystack.indexOf(needle.text, 0, Qt::CaseInsensitive);
        WipeText(haystack);
        if (inPiece >= 0) {
            found = ToEditorPosition(from + static_cast<int>(inPiece));
            break;
        }
        if (pieceEnd == to) {
            break;
        }
        // The next piece starts where a match could still begin that this one cut off.
        from = pieceEnd - static_cast<int>(needleLength - 1);
        piece = std::min<qsizetype>(2 * piece, std::max<qsizetype>(kLargestSearchPiece, piece));
    }
    WipeText(needle.text);
    return found;
}

void DocumentEditor::keyPressEvent(QKeyEvent* event) {
    const std::pair<QKeySequence::StandardKey, QAction*> routes[] = {
        {QKeySequence::Cut, commands_.cut},     {QKeySequence::Copy, commands_.copy},
        {QKeySequence::Paste, commands_.paste}, {QKeySequence::SelectAll, commands_.selectAll},
        {QKeySequence::Undo, commands_.undo},   {QKeySequence::Redo, commands_.redo},
    };
    for (const auto& [key, command] : routes) {
        if (command != nullptr && event->matches(key)) {
            Trigger(command);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        TypedBreakIsALineBreak();
    }
}

void DocumentEditor::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        emit ZoomWheel(event->angleDelta().y());
        event->accept();
        return;
    }
    QPlainTextEdit::wheelEvent(event);
}

QMimeData* DocumentEditor::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    mime->setText(TextBetween(cursor.selectionStart(), cursor.selectionEnd()));
    // The concealment hint: clipboard managers that honour it keep no history of the text.
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    std::erase_if(published_, [](const QPointer<QMimeData>& made) { return made.isNull(); });
    published_.emplace_back(mime);
    return mime;
}

void DocumentEditor::insertFromMimeData(const QMimeData* source) {
    // Qt's own insertion makes a line break of every block break character.
    if (!source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    if (HoldsBlockBreakCharacter(text)) {
        InsertWithBlockBreaks(text);
    } else {
        QPlainTextEdit::insertFromMimeData(source);
    }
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

QString DocumentEditor::TextBetween(int from, int to) const {
    // Either way every block break comes as U+2029, and only they do: a block never holds one.
    // The whole text comes in one copy; the text cursor reads a part fragment by fragment.
    QString text;
    if (from == 0 && to == document()->characterCount() - 1) {
        text = document()->toRawText();
    } else {
        QTextCursor cursor(document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    if (!MayHoldMarkedBreaks(*document())) {
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return text;
    }
    QTextBlock block = document()->findBlock(from);
    // Blocks share a handful of formats: each is looked into once.
    int knownFormat = -1;
    QChar knownBreak;
    for (QChar& character : text) {
        if (character == QChar::ParagraphSeparator) {
            block = block.next();
            if (block.blockFormatIndex() != knownFormat) {
                knownFormat = block.blockFormatIndex();
                knownBreak = BreakBefore(block);
            }
            character = knownBreak;
        }
    }
    return text;
}

void DocumentEditor::MarkBlockBreaks(QStringView text) {
    if (!HoldsBlockBreakCharacter(text)) {
        return;
    }
    // Part of placing the document, so nothing to undo.
    document()->setUndoRedoEnabled(false);
    int blockNumber = 0;
    for (const QChar character : text) {
        if (character == QLatin1Char('\n')) {
            ++blockNumber;
        } else if (IsBlockBreakCharacter(character)) {
            ++blockNumber;
            QTextCursor cursor(document()->findBlockByNumber(blockNumber));
            cursor.setBlockFormat(WithBreakBefore(cursor.blockFormat(), character));
        }
    }
    document()->setUndoRedoEnabled(true);
}

void DocumentEditor::InsertWithBlockBreaks(QStringView text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype lineEnd = i;
        QChar character = text[i];
        if (character == QLatin1Char('\r')) {
            // CR LF, a lone CR and a lone LF are each one line break.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            character = QLatin1Char('\n');
        }
        if (character == QLatin1Char('\n') || IsBlockBreakCharacter(character)) {
            cursor.insertText(text.sliced(lineStart, lineEnd - lineStart).toString());
            cursor.insertBlock(WithBreakBefore(cursor.blockFormat(), character));
            lineStart = i + 1;
        }
    }
    cursor.insertText(text.sliced(lineStart).toString());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void DocumentEditor::TypedBreakIsALineBreak() {
    QTextCursor cursor = textCursor();
    if (!cursor.atBlockStart() || BreakBefore(cursor.block()) == QLatin1Char('\n')) {
        return;
    }
    // One step with the Enter for undo, and no second change event.
    const QScopedValueRollback<bool> placing(placing_, true);
    cursor.joinPreviousEditBlock();
    cursor.setBlockFormat(WithBreakBefore(cursor.blockFormat(), QLatin1Char('\n')));
    cursor.endEditBlock();
}

void DocumentEditor::ForgetLoadedDocument() noexcept {
    SecureWipe(loadedDocument_);
    // Releasing the wiped buffer lets the next document move in without a second wipe of it.
    std::string().swap(loadedDocument_);
}

}  // namespace vorlix
