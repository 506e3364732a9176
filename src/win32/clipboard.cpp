#include "win32/clipboard.h"

#include <cstring>
#include <stdexcept>

namespace vorlix::win32 {

namespace {

// Opens the clipboard for the scope; another program may hold it for a moment, so a few tries
// are made before giving up.
class OpenClipboardScope {
public:
    explicit OpenClipboardScope(HWND owner) {
        constexpr int kTries = 10;
        constexpr DWORD kPauseMilliseconds = 20;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            if (OpenClipboard(owner)) {
                return;
            }
            Sleep(kPauseMilliseconds);
        }
        throw std::runtime_error("The clipboard is in use by another program");
    }
    ~OpenClipboardScope() { CloseClipboard(); }
    OpenClipboardScope(const OpenClipboardScope&) = delete;
    OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
};

HGLOBAL CopyToGlobal(const void* data, std::size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) {
        throw std::runtime_error("Out of memory for the clipboard");
    }
    void* target = GlobalLock(memory);
    std::memcpy(target, data, size);
    GlobalUnlock(memory);
    return memory;
}

void Put(UINT format, const void* data, std::size_t size) {
    HGLOBAL memory = CopyToGlobal(data, size);
    if (SetClipboardData(format, memory) == nullptr) {
        GlobalFree(memory);
        throw std::runtime_error("The clipboard did not take the text");
    }
}

void PutDword(const wchar_t* formatName, DWORD value) {
    const UINT format = RegisterClipboardFormatW(formatName);
    if (format == 0) {
        throw std::runtime_error("The clipboard formats for private text cannot be registered");
    }
    Put(format, &value, sizeof value);
}

// The clipboard's new content, with the clipboard open.
void PutPrivateText(std::wstring_view text) {
    if (!EmptyClipboard()) {
        throw std::runtime_error("The clipboard cannot be emptied");
    }
    // The text first, NUL-terminated, then the marks; a clipboard without the marks would let the
    // text into the history, so a failure to set one fails the whole copy.
    std::wstring_view::size_type size = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) {
        throw std::runtime_error("Out of memory for the clipboard");
    }
    auto* target = static_cast<wchar_t*>(GlobalLock(memory));
    std::memcpy(target, text.data(), text.size() * sizeof(wchar_t));
    target[text.size()] = L'\0';
    GlobalUnlock(memory);
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        GlobalFree(memory);
        throw std::runtime_error("The clipboard did not take the text");
    }
    try {
        PutDword(L"ExcludeClipboardContentFromMonitorProcessing", 0);
        PutDword(L"CanIncludeInClipboardHistory", 0);
        PutDword(L"CanUploadToCloudClipboard", 0);
    } catch (...) {
        EmptyClipboard();
        throw;
    }
}

}  // namespace

DWORD PutPrivateTextOnClipboard(HWND owner, std::wstring_view text) {
    {
        const OpenClipboardScope open(owner);
        PutPrivateText(text);
    }
    // Read once the clipboard is closed again: every change of the content above counts.
    return GetClipboardSequenceNumber();
}

void EmptyClipboardIfStill(HWND owner, DWORD sequence) {
    // The content is still the one put there while its sequence number is unchanged, or while
    // owner still owns the clipboard: any other program's copy makes that program its owner.
    const auto stillOurs = [&] {
        return GetClipboardSequenceNumber() == sequence || GetClipboardOwner() == owner;
    };
    if (!stillOurs()) {
        return;
    }
    const OpenClipboardScope open(owner);
    // Checked again while open: nothing can change the content between this check and the
    // emptying.
    if (stillOurs() && !EmptyClipboard()) {
        throw std::runtime_error("The clipboard cannot be emptied");
    }
}

}  // namespace vorlix::win32
