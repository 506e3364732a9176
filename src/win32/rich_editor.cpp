/*
 * Wraps a RichEdit control as the document's editor, translating between the document's bytes and
 * the control's text, and between two ways of counting positions. The control counts a line break
 * as one character, a CR; callers count it as two, CR and LF. breaks_ lists the control positions
 * of the CRs, is read when first needed while breaksKnown_ is false, and serves both conversions.
 * SetDocument keeps the bytes it was given, so Document can return them unchanged until the
 * control reports an edit. Create has to come first, because the other work is done by messages to
 * control_.
 */
#include "win32/rich_editor.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "crypto/secure_wipe.h"
#include "win32/clipboard.h"

namespace vorlix::win32 {

namespace {

// The most characters a RichEdit control can be told to hold; the default is 64 Ki.
constexpr LPARAM kNoLengthLimit = 0x7FFFFFFE;
// The code page that tells the control a text is UTF-16.
constexpr UINT kUtf16CodePage = 1200;
// The line breaks are read in pieces of this many characters, each wiped after use.
constexpr LONG kBreakReadPiece = 1 << 20;

// Growing to the full capacity first lets the wipe reach characters left behind by a longer text
// the buffer held before. A resize within the capacity does not allocate, so it cannot throw here.
void Wipe(std::u16string& text) noexcept {
    text.resize(text.capacity());
    SecureWipe(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

void Wipe(std::wstring& text) noexcept {
    text.resize(text.capacity());
    SecureWipe(text.data(), text.size() * sizeof(wchar_t));
    text.clear();
}

// The codec's line breaks are LF; the control's paragraph breaks are CR.
template <class Text>
void ReplaceAll(Text& text, typename Text::value_type from, typename Text::value_type to) {
    // One unit replaces one unit, so lengths and positions stay as they were.
    std::replace(text.begin(), text.end(), from, to);
}

// The text the control reads through its stream-in callback, in whole UTF-16 units.
struct TextStream {
    // Points into the decoded text, which has to outlive the stream-in call.
    const char* next;
    std::size_t left;  // bytes
};

DWORD CALLBACK ReadTextStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
    auto& stream = *reinterpret_cast<TextStream*>(cookie);
    // The mask drops an odd last byte: a buffer of 4095 bytes is given 4094, so no UTF-16 unit is
    // split between two calls.
    const std::size_t room = static_cast<std::size_t>(std::max<LONG>(wanted, 0)) &
                             ~(sizeof(char16_t) - 1);
    const std::size_t count = std::min(stream.left, room);
    std::memcpy(buffer, stream.next, count);
    stream.next += count;
    stream.left -= count;
    *given = static_cast<LONG>(count);
    // Zero means no error; the control knows the end of the text by a call that gives it no bytes.
    return 0;
}

HMODULE LoadRichEditLibrary() {
    // Loaded at the first call and kept, since the control's window class and code live in it. A
    // failed load is remembered too: later calls throw without another try.
    static HMODULE library = LoadLibraryW(L"Msftedit.dll");
    if (library == nullptr) {
        throw std::runtime_error("The rich-edit control (Msftedit.dll) cannot be loaded");
    }
    return library;
}

}  // namespace

RichEditor::~RichEditor() {
    ForgetLoadedDocument();
}

void RichEditor::Create(HWND parent, int id) {
    // Loading the library registers MSFTEDIT_CLASS; without it CreateWindowExW would not know the
    // class.
    LoadRichEditLibrary();
    // No ES_AUTOHSCROLL: long lines wrap at the right edge. No ES_NOHIDESEL: the selection is
    // hidden while the control has no focus.
    constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL |
                             ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    control_ = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"", kStyle, 0, 0, 0, 0, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
    if (control_ == nullptr) {
        throw std::runtime_error("The editor cannot be made");
    }
    // Plain text, set while the control is still empty, as the control requires.
    SendMessageW(control_, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    SendMessageW(control_, EM_EXLIMITTEXT, 0, kNoLengthLimit);
    // Wrap at the window's width.
    SendMessageW(control_, EM_SETTARGETDEVICE, 0, 0);
    // Without ENM_CHANGE the control sends its parent no EN_CHANGE when the text changes.
    SendMessageW(control_, EM_SETEVENTMASK, 0, ENM_CHANGE);
    // The control holds a plain pointer to this object from here on, so the object must stay at
    // its address while the control handles messages.
    if (!SetWindowSubclass(control_, &RichEditor::Paint, 0, reinterpret_cast<DWORD_PTR>(this))) {
        throw std::runtime_error("The editor's hint cannot be set up");
    }
}

LRESULT CALLBACK RichEditor::Paint(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR /*id*/, DWORD_PTR self) {
    // The last message a window gets: the subclass is taken off before it is passed on, and the
    // object behind self is not touched.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, &RichEditor::Paint, 0);
        return DefSubclassProc(control, message, wParam, lParam);
    }
    auto* editor = reinterpret_cast<RichEditor*>(self);
    // Handled here and not passed on, or the control would also apply its own zoom to the same
    // turn of the wheel.
    if (message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) != 0) {
        if (editor->zoomWheel_) {
            editor->zoomWheel_(GET_WHEEL_DELTA_WPARAM(wParam));
        }
        return 0;
    }
    // The control paints first; drawn before it, the hint would be covered by the control's
    // background.
    const LRESULT result = DefSubclassProc(control, message, wParam, lParam);
    if (message == WM_PAINT) {
        editor->PaintHint();
    }
    return result;
}

void RichEditor::PaintHint() {
    if (hint_.empty() || ControlLength() != 0) {
        return;
    }
    RECT area{};
    // The control's formatting rectangle, so the hint begins where typed text would.
    SendMessageW(control_, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    // GetDC and not BeginPaint: the control has already painted and validated its update region,
    // which would leave BeginPaint nothing to draw in.
    HDC dc = GetDC(control_);
    const HGDIOBJ old = font_ != nullptr ? SelectObject(dc, font_) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, hint_.c_str(), static_cast<int>(hint_.size()), &area,
              DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    if (old != nullptr) {
        SelectObject(dc, old);
    }
    ReleaseDC(control_, dc);
}

// Returns whether the hint changed; the same text again causes no repaint.
bool RichEditor::SetHint(std::wstring hint) {
    if (hint == hint_) {
        return false;
    }
    hint_ = std::move(hint);
    InvalidateRect(control_, nullptr, TRUE);
    return true;
}

void RichEditor::SetFont(HFONT font) {
    // The font is not owned here, and PaintHint selects it again later, so the caller must keep it
    // alive until another one is set.
    font_ = font;
    SendMessageW(control_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    HDC dc = GetDC(control_);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control_, dc);
    // CaretPoint adds this to reach the lower edge of the caret's line.
    lineHeight_ = metrics.tmHeight + metrics.tmExternalLeading;
}

void RichEditor::SetDocument(std::string bytes) {
    const ScopedWipe wipeGiven(bytes);
    // Decoded before anything kept is replaced, so an error here leaves the earlier document as it
    // was.
    DecodedDocument decoded = DecodeDocument(bytes);
    ForgetLoadedDocument();
    loadedDocument_ = std::move(bytes);
    encoding_ = decoded.encoding;
    ReplaceAll(decoded.text, u'\n', u'\r');
    // This also keeps the cast to LONG further down within range.
    if (decoded.text.size() > static_cast<std::size_t>(kNoLengthLimit)) {
        Wipe(decoded.text);
        ForgetLoadedDocument();
        throw std::runtime_error("The editor cannot hold the document");
    }
    // Streamed in with its length, replacing the whole content: a text set in one piece ends at
    // its first NUL, and an edit would then save the document cut off there. A control that
    // still holds fewer characters than the text is an error, never a shorter document. The
    // control's drawing is held until the whole text is in: under Wine this takes a long
    // document several times faster than EM_SETTEXTEX or WM_SETTEXT, which grow with the square
    // of its length there.
    const auto length = static_cast<LONG>(decoded.text.size());
    TextStream text{reinterpret_cast<const char*>(decoded.text.data()),
                    decoded.text.size() * sizeof(char16_t)};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&text), 0, &ReadTextStream};
    SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(control_, EM_STREAMIN, SF_TEXT | SF_UNICODE, reinterpret_cast<LPARAM>(&stream));
    SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(control_, nullptr, TRUE);
    Wipe(decoded.text);
    // The list still describes the former text; the next position asked for reads it anew.
    breaksKnown_ = false;
    // Three separate signs of failure: an error the stream reports, bytes the control never took,
    // and a count that differs. The counts can be compared because "a\nb" and "a\rb" are both 3
    // characters.
    if (stream.dwError != 0 || text.left != 0 || ControlLength() != length) {
        ForgetLoadedDocument();
        throw std::runtime_error("The editor cannot hold the document");
    }
    // Otherwise an undo could reach back past the loading of this document.
    SendMessageW(control_, EM_EMPTYUNDOBUFFER, 0, 0);
    // Comes after the stream-in, which is itself a change of the text; Document relies on this
    // flag to tell a user's edit from a load.
    SendMessageW(control_, EM_SETMODIFY, FALSE, 0);
}

std::string RichEditor::Document() {
    // Without an edit the bytes go back just as they came, with no decoding and encoding in
    // between that could alter them.
    if (SendMessageW(control_, EM_GETMODIFY, 0, 0) == 0) {
        return loadedDocument_;
    }
    const LONG length = ControlLength();
    // The extra unit is for the NUL the control writes at the end. For 3 characters the buffer has
    // 4 units, how.cb is 8, and the resize below cuts the text back to the 3 copied.
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    GETTEXTEX how{};
    how.cb = static_cast<DWORD>(text.size() * sizeof(char16_t));
    // Keeps each break as a single CR; asking for CR and LF would need more room than
    // ControlLength counted.
    how.flags = GT_DEFAULT;
    how.codepage = kUtf16CodePage;
    const LRESULT copied = SendMessageW(control_, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, length)));
    ReplaceAll(text, u'\r', u'\n');
    try {
        // Written in the encoding that SetDocument found.
        std::string bytes = EncodeDocument(text, encoding_);
        Wipe(text);
        return bytes;
    } catch (...) {
        Wipe(text);
        throw;
    }
}

void RichEditor::CutSelection() {
    // Disabling a window stops the user's input but not messages sent by code, so each editing
    // method has to check for itself.
    if (!IsWindowEnabled(control_)) {
        return;
    }
    const CHARRANGE selection = Selection();
    if (selection.cpMin == selection.cpMax) {
        return;
    }
    // Copied before it is removed: when the clipboard fails, the exception leaves the selection in
    // the text.
    CopySelection();
    // TRUE makes the removal an edit that can be undone.
    SendMessageW(control_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
}

void RichEditor::CopySelection() {
    const CHARRANGE selection = Selection();
    if (selection.cpMin == selection.cpMax) {
        return;
    }
    std::wstring text = TextRange(selection.cpMin, selection.cpMax);
    std::wstring withLineBreaks;
    try {
        // Reserved in full, one more place for each CR, so the appends below never reallocate and
        // leave an unwiped copy in freed memory. For "a\rb" that is 3 + 1 = 4.
        withLineBreaks.reserve(text.size() + static_cast<std::size_t>(std::count(
                                                 text.begin(), text.end(), L'\r')));
        for (const wchar_t character : text) {
            withLineBreaks += character;
            if (character == L'\r') {
                withLineBreaks += L'\n';
            }
        }
        // Remembered so that ClearOwnClipboardText can tell this copy from whatever is put on the
        // clipboard later.
        copiedSequence_ = PutPrivateTextOnClipboard(GetParent(control_), withLineBreaks);
    } catch (...) {
        Wipe(text);
        Wipe(withLineBreaks);
        throw;
    }
    Wipe(text);
    Wipe(withLineBreaks);
}

void RichEditor::PasteClipboard() {
    if (IsWindowEnabled(control_)) {
        // Only the clipboard's plain text, whatever else it holds.
        SendMessageW(control_, EM_PASTESPECIAL, CF_UNICODETEXT, 0);
    }
}

void RichEditor::SelectWholeText() {
    // From 0 to -1 stands for the whole text, whatever its length.
    SendMessageW(control_, EM_SETSEL, 0, -1);
}

void RichEditor::ClearSelection() {
    if (IsWindowEnabled(control_)) {
        SendMessageW(control_, WM_CLEAR, 0, 0);
    }
}

void RichEditor::UndoLastEdit() {
    if (IsWindowEnabled(control_)) {
        SendMessageW(control_, EM_UNDO, 0, 0);
    }
}

void RichEditor::RedoLastEdit() {
    if (IsWindowEnabled(control_)) {
        SendMessageW(control_, EM_REDO, 0, 0);
    }
}

// Removes the document from this object and from the control, and throws when the control still
// holds characters afterwards.
void RichEditor::WipeDocument() {
    ForgetLoadedDocument();
    encoding_ = DocumentEncoding::Utf8;
    breaksKnown_ = false;
    // Blanks of the text's length first, so the control's own buffer holds them in place of the
    // text before it is given up; then nothing, and no undo history with the text in it.
    const LONG length = ControlLength();
    SETTEXTEX how{ST_DEFAULT, kUtf16CodePage};
    if (length > 0) {
        const std::wstring blank(static_cast<std::size_t>(length), L' ');
        SendMessageW(control_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                     reinterpret_cast<LPARAM>(blank.c_str()));
    }
    SendMessageW(control_, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&how),
                 reinterpret_cast<LPARAM>(L""));
    SendMessageW(control_, EM_EMPTYUNDOBUFFER, 0, 0);
    // With the flag off, Document returns the kept bytes, which are empty now.
    SendMessageW(control_, EM_SETMODIFY, FALSE, 0);
    if (ControlLength() != 0) {
        throw std::runtime_error("The editor cannot be emptied");
    }
}

void RichEditor::ClearOwnClipboardText() {
    if (copiedSequence_) {
        EmptyClipboardIfStill(GetParent(control_), *copiedSequence_);
        // Each copy is dealt with once; a second call does nothing until something is copied
        // again.
        copiedSequence_.reset();
    }
}

EditorView RichEditor::View() {
    const CHARRANGE selection = Selection();
    POINT scroll{};
    SendMessageW(control_, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    return EditorView{ToEditorPosition(selection.cpMin), ToEditorPosition(selection.cpMax),
                      static_cast<int>(scroll.x), static_cast<int>(scroll.y)};
}

void RichEditor::ShowView(const EditorView& view) {
    CHARRANGE selection{};
    selection.cpMin = ToControlPosition(view.anchor);
    selection.cpMax = ToControlPosition(view.caret);
    // The selection goes first, because setting it may scroll the control; the saved scroll
    // position then has the last word.
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    POINT scroll{view.horizontalScroll, view.verticalScroll};
    SendMessageW(control_, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
}

std::int64_t RichEditor::SelectionStart() {
    return ToEditorPosition(Selection().cpMin);
}

std::int64_t RichEditor::SelectionLength() {
    const CHARRANGE selection = Selection();
    // Each end is converted before subtracting, so breaks inside the selection count twice: all of
    // "a\rb" is 3 for the control and 4 here.
    return ToEditorPosition(selection.cpMax) - ToEditorPosition(selection.cpMin);
}

// Leaves a bare caret at start. SetSelectionLength measures from the selection's beginning, so it
// has to be called after this.
void RichEditor::SetSelectionStart(std::int64_t start) {
    CHARRANGE selection{};
    selection.cpMin = selection.cpMax = ToControlPosition(start);
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

void RichEditor::SetSelectionLength(std::int64_t length) {
    CHARRANGE selection = Selection();
    // A negative length counts as 0, and an end beyond the text is brought back to it by
    // ToControlPosition.
    selection.cpMax =
        ToControlPosition(ToEditorPosition(selection.cpMin) + std::max<std::int64_t>(length, 0));
    SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

std::int64_t RichEditor::TextLength() {
    ReadBreaks();
    // Each break adds the LF that the control does not count.
    return std::int64_t{ControlLength()} + static_cast<std::int64_t>(breaks_.size());
}

// The length text would have in the editor's counting: "a\nb" decodes to 3 units and its break
// adds one, giving 4.
std::int64_t RichEditor::PositionLength(std::string_view text) {
    DecodedDocument decoded = DecodeDocument(text);
    const auto length = static_cast<std::int64_t>(
        decoded.text.size() +
        static_cast<std::size_t>(std::count(decoded.text.begin(), decoded.text.end(), u'\n')));
    Wipe(decoded.text);
    return length;
}

// Searches length positions from start and returns the match's editor position, or -1 when there
// is none or the arguments leave nothing to search.
std::int64_t RichEditor::Find(std::string_view text, std::int64_t start, std::int64_t length) {
    if (text.empty() || start < 0 || length <= 0) {
        return -1;
    }
    DecodedDocument needle = DecodeDocument(text);
    // The control can match a line break only in its own form, the CR.
    ReplaceAll(needle.text, u'\n', u'\r');
    const std::int64_t end = std::min(start + length, TextLength());
    LONG from = ToControlPosition(start);
    // A start between the CR and the LF of a line break: no match begins at the LF.
    if (ToEditorPosition(from) < start) {
        ++from;
    }
    FINDTEXTEXW find{};
    find.chrg.cpMin = from;
    find.chrg.cpMax = ToControlPosition(std::max(start, end));
    find.lpstrText = reinterpret_cast<LPCWSTR>(needle.text.c_str());
    // The control is not asked when the range is shorter than the text sought, or empty, or
    // reversed. FR_DOWN alone ignores case and also matches parts of words.
    const LRESULT found =
        find.chrg.cpMax - from >= static_cast<LONG>(needle.text.size())
            ? SendMessageW(control_, EM_FINDTEXTEXW, FR_DOWN, reinterpret_cast<LPARAM>(&find))
            : -1;
    Wipe(needle.text);
    // A match that begins inside the range but ends past it does not count.
    if (found < 0 || find.chrgText.cpMax > find.chrg.cpMax) {
        return -1;
    }
    return ToEditorPosition(static_cast<LONG>(found));
}

void RichEditor::ScrollCaretIntoView() {
    SendMessageW(control_, EM_SCROLLCARET, 0, 0);
}

// The point just below the caret's line, held inside the client area: with a height of 400, a
// caret scrolled away to 900 gives 399.
POINT RichEditor::CaretPoint() {
    POINTL at{};
    SendMessageW(control_, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), Selection().cpMax);
    RECT visible{};
    GetClientRect(control_, &visible);
    return POINT{std::clamp<LONG>(at.x, visible.left, std::max(visible.left, visible.right - 1)),
                 std::clamp<LONG>(at.y + lineHeight_, visible.top,
                                  std::max(visible.top, visible.bottom - 1))};
}

LONG RichEditor::ToControlPosition(std::int64_t position) {
    ReadBreaks();
    // Positions outside the text are moved to its nearer end.
    position = std::clamp<std::int64_t>(position, 0, TextLength());
    // Break i sits at control position breaks_[i] and takes editor positions breaks_[i] + i and
    // breaks_[i] + i + 1. Count the breaks wholly before position.
    std::size_t low = 0;
    // For "a\rb\rc" the breaks are at 1 and 3. Position 6 has both wholly before it (3 + 1 + 2 =
    // 6), so it becomes 6 - 2 = 4, the "c". Position 5 has only the first before it and equals 3 +
    // 1 + 1, the second break's LF, so it falls back to 3.
    std::size_t high = breaks_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (std::int64_t{breaks_[middle]} + static_cast<std::int64_t>(middle) + 2 <= position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // A position between the CR and the LF of a line break falls back to the end of the line.
    if (low < breaks_.size() &&
        std::int64_t{breaks_[low]} + static_cast<std::int64_t>(low) + 1 == position) {
        return breaks_[low];
    }
    return static_cast<LONG>(position - static_cast<std::int64_t>(low));
}

std::int64_t RichEditor::ToEditorPosition(LONG controlPosition) {
    ReadBreaks();
    // A break at the position itself is not counted, only those before it: with breaks at 1 and 3,
    // position 3 becomes 3 + 1 = 4 and position 4 becomes 4 + 2 = 6.
    const auto before = std::lower_bound(breaks_.begin(), breaks_.end(), controlPosition);
    return std::int64_t{controlPosition} + (before - breaks_.begin());
}

LONG RichEditor::ControlLength() {
    // An exact count in UTF-16 units with each break as one; without GTL_PRECISE the control may
    // answer with an estimate.
    GETTEXTLENGTHEX how{GTL_NUMCHARS | GTL_PRECISE, kUtf16CodePage};
    return static_cast<LONG>(
        SendMessageW(control_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
}

CHARRANGE RichEditor::Selection() {
    CHARRANGE selection{};
    SendMessageW(control_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    return selection;
}

// Needs from to be no greater than to. The text has one place more than the range for the closing
// NUL, which the resize drops again.
std::wstring RichEditor::TextRange(LONG from, LONG to) {
    std::wstring text(static_cast<std::size_t>(to - from) + 1, L'\0');
    TEXTRANGEW range{};
    range.chrg.cpMin = from;
    range.chrg.cpMax = to;
    range.lpstrText = text.data();
    const LRESULT copied =
        SendMessageW(control_, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(copied, 0, to - from)));
    return text;
}

void RichEditor::ReadBreaks() {
    if (breaksKnown_) {
        return;
    }
    breaks_.clear();
    const LONG length = ControlLength();
    // Pieces are read front to back, which leaves breaks_ in the ascending order both conversions
    // search by. A break is one character and cannot be split between pieces; one at index 5 of
    // the second piece is stored as 1048576 + 5 = 1048581.
    for (LONG from = 0; from < length; from += kBreakReadPiece) {
        std::wstring piece = TextRange(from, std::min(length, from + kBreakReadPiece));
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] == L'\r') {
                breaks_.push_back(from + static_cast<LONG>(i));
            }
        }
        Wipe(piece);
    }
    // Set last, so an exception on the way leaves the list marked unknown and the next call reads
    // it from the start.
    breaksKnown_ = true;
}

void RichEditor::ForgetLoadedDocument() noexcept {
    SecureWipe(loadedDocument_);
    // The swap gives the memory back, which clear() need not do; the wipe has to come before it,
    // while the bytes can still be reached.
    std::string().swap(loadedDocument_);
}

}  // namespace vorlix::win32
