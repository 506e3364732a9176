// The demo's stand-in codec: UTF-8 through Windows' own conversion, CR LF <-> '\n'.

#include <windows.h>

#include <string>

#include "editor/document_codec.h"
#include "win32/wide_text.h"

namespace vorlix {

// Converts between the document's bytes and UTF-16 text with '\n' breaks. Decoding takes CR LF or
// a lone CR as one break, so "a\r\nb\rc" becomes "a\nb\nc"; encoding writes each '\n' as CR LF, so
// lone breaks do not come back as they were.
DecodedDocument DecodeDocument(std::string_view bytes) {
    const std::wstring wide = win32::Widen(bytes);
    DecodedDocument decoded;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\r') {
            decoded.text += u'\n';
            if (i + 1 < wide.size() && wide[i + 1] == L'\n') {
                ++i;
            }
        } else {
            decoded.text += static_cast<char16_t>(wide[i]);
        }
    }
    return decoded;
}

std::string EncodeDocument(std::u16string_view text, DocumentEncoding& encoding) {
    // Overwrites whatever encoding the caller passed in.
    encoding = DocumentEncoding::Utf8;
    std::wstring wide;
    for (const char16_t character : text) {
        if (character == u'\n') {
            wide += L"\r\n";
        } else {
            wide += static_cast<wchar_t>(character);
        }
    }
    return win32::Narrow(wide);
}

}  // namespace vorlix
