#pragma once

// The document's bytes and the characters the editor shows. A document that is valid UTF-8 is shown
// as UTF-8; any other is shown as Windows-1252, every byte standing for exactly one character, so
// no document fails to open and none loses a byte. The encoding a document came in is the one it is
// written back in, unless it then holds a character that encoding cannot carry.

#include <QString>
#include <string>
#include <string_view>

namespace vorlix {

enum class DocumentEncoding { Utf8, Windows1252 };

struct DecodedDocument {
    QString text;  // line breaks as '\n'
    DocumentEncoding encoding = DocumentEncoding::Utf8;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool IsValidUtf8(std::string_view bytes);

// CR LF, a lone CR and a lone LF each become one '\n'.
DecodedDocument DecodeDocument(std::string_view bytes);

// '\n' becomes CR LF. encoding is the document's encoding on the way in and the one used on the way
// out: a Windows-1252 document switches to UTF-8 when it holds a character Windows-1252 lacks, or
// when its Windows-1252 bytes would read back as different UTF-8 characters. Throws
// std::runtime_error for a text that is not valid UTF-16 (a lone surrogate), which no encoding can
// carry.
std::string EncodeDocument(const QString& text, DocumentEncoding& encoding);

}  // namespace vorlix
