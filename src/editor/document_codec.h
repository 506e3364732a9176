#pragma once

// The document's bytes and the characters the editor shows, as UTF-16. A document that is valid
// UTF-8 is shown as UTF-8; any other is shown as Windows-1252, every byte standing for exactly one
// character, so no document fails to open and none loses a byte. The encoding a document came in
// is the one it is written back in, unless it then holds a character that encoding cannot carry.
// Standard C++ only, so that every window layer shares the same rules.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vorlix {

enum class DocumentEncoding { Utf8, Windows1252 };

struct DecodedDocument {
    std::u16string text;  // line breaks as '\n'
    DocumentEncoding encoding = DocumentEncoding::Utf8;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool IsValidUtf8(std::string_view bytes);

// CR LF, a lone CR and a lone LF each become one '\n'.
DecodedDocument DecodeDocument(std::string_view bytes);

// What DecodeDocumentInto wrote: the first length characters of the buffer.
struct DecodedLength {
    std::size_t length = 0;
    DocumentEncoding encoding = DocumentEncoding::Utf8;
};

// DecodeDocument into a buffer the caller supplies, so that a large document is decoded straight
// into the place that shows it: either encoding gives at most one character per byte, so a buffer
// of bytes.size() characters always has room (std::length_error for a smaller one). The characters
// behind length that the decoding wrote are zeros again when it returns.
DecodedLength DecodeDocumentInto(std::string_view bytes, std::span<char16_t> buffer);

// '\n' becomes CR LF. encoding is the document's encoding on the way in and the one used on the way
// out: a Windows-1252 document switches to UTF-8 when it holds a character Windows-1252 lacks, or
// when its Windows-1252 bytes would read back as different UTF-8 characters. Throws
// std::runtime_error for a text that is not valid UTF-16 (a lone surrogate), which no encoding can
// carry.
std::string EncodeDocument(std::u16string_view text, DocumentEncoding& encoding);

}  // namespace vorlix
