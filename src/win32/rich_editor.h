#pragma once

// The editor: a RichEdit 5 control (Msftedit.dll) in plain-text mode, with no length limit,
// wrapping long lines at its right edge. Its content goes in and out as the document's bytes with
// CR LF line breaks, through the document text codec; its positions count a line break as two
// characters, where the control counts a paragraph break as one. The bytes last placed come back
// unchanged while the text is unedited, so an unedited save changes no byte.

#include <windows.h>
#include <richedit.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/document_codec.h"
#include "editor/window_layer.h"

namespace vorlix::win32 {

class RichEditor {
public:
    RichEditor() = default;
    ~RichEditor();  // wipes the loaded document
    RichEditor(const RichEditor&) = delete;
    RichEditor& operator=(const RichEditor&) = delete;

    // Makes the control as a child of parent with the given id; it reports its changes to parent
    // as EN_CHANGE. Throws std::runtime_error when the control cannot be made.
    void Create(HWND parent, int id);
    HWND Handle() const noexcept { return control_; }
    void SetFont(HFONT font);
    // Ctrl with the mouse wheel goes to zoom (its turn in WHEEL_DELTA parts of a notch) in place
    // of the control's own zoom, which would show the text at a size the program does not know.
    void SetZoomWheel(std::function<void(int delta)> zoom) { zoomWheel_ = std::move(zoom); }

    // Replaces the whole text; the undo history starts anew. The caller raises the change event.
    void SetDocument(std::string bytes);
    // The whole text as bytes.
    std::string Document();
    // An edit happened: the positions of the line breaks are read afresh when next needed.
    void TextChanged() noexcept {
        breaksKnown_ = false;
        if (!hint_.empty()) {
            InvalidateRect(control_, nullptr, TRUE);  // the hint comes and goes with the text
        }
    }

    // Editing requests; on a disabled control the ones that change text do nothing.
    void CutSelection();
    void CopySelection();
    void PasteClipboard();
    void SelectWholeText();
    void ClearSelection();
    void UndoLastEdit();
    void RedoLastEdit();
    // Empties the control and its undo history, its text overwritten with blanks first; the
    // loaded document is wiped. The caller keeps the change event from being raised.
    void WipeDocument();
    // Empties the clipboard when it still holds the text of this editor's last copy or cut.
    void ClearOwnClipboardText();

    // The selection (from its start to its end: the control tells no direction) and the scroll
    // position in pixels; ShowView puts them back.
    EditorView View();
    void ShowView(const EditorView& view);

    // A hint the control shows in grey while it holds no text, empty for none; never part of
    // the text. Returns whether it differs from the hint shown before.
    bool SetHint(std::wstring hint);

    // Positions: characters of the text with a line break counting as two.
    std::int64_t SelectionStart();
    std::int64_t SelectionLength();
    void SetSelectionStart(std::int64_t start);
    void SetSelectionLength(std::int64_t length);
    std::int64_t TextLength();
    static std::int64_t PositionLength(std::string_view text);
    // First match of text in [start, start + length), letter case ignored; -1 when there is none.
    std::int64_t Find(std::string_view text, std::int64_t start, std::int64_t length);
    void ScrollCaretIntoView();
    // The caret's place in the client area of the control (the bottom left of the caret line).
    POINT CaretPoint();

private:
    // The control's own positions, where a paragraph break counts one.
    LONG ToControlPosition(std::int64_t position);
    std::int64_t ToEditorPosition(LONG controlPosition);
    LONG ControlLength();
    CHARRANGE Selection();
    // The characters from..to of the control, paragraph breaks as CR.
    std::wstring TextRange(LONG from, LONG to);
    void ReadBreaks();
    void ForgetLoadedDocument() noexcept;
    // The control's own handling of its messages, Ctrl with the wheel taken to zoom; then the
    // hint painted over an empty control.
    static LRESULT CALLBACK Paint(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR self);
    void PaintHint();

    HWND control_ = nullptr;
    DocumentEncoding encoding_ = DocumentEncoding::Utf8;
    std::string loadedDocument_;
    // The control positions of the paragraph breaks, ascending, while breaksKnown_.
    std::vector<LONG> breaks_;
    bool breaksKnown_ = false;
    LONG lineHeight_ = 0;  // of the control's font, in pixels
    HFONT font_ = nullptr;
    std::wstring hint_;
    // The clipboard's sequence number right after the last copy or cut put text there.
    std::optional<DWORD> copiedSequence_;
    std::function<void(int delta)> zoomWheel_;
};

}  // namespace vorlix::win32
