#pragma once

// Stand-in for the editor's document text codec (bytes <-> UTF-16), so the window layer's demo
// builds before the codec takes its UTF-16 form. It handles UTF-8 only and is for the demo
// alone; the program uses the codec of src/editor.

#include <string>
#include <string_view>

namespace vorlix {

enum class DocumentEncoding { Utf8, Windows1252 };

struct DecodedDocument {
    std::u16string text;  // line breaks as '\n'
    DocumentEncoding encoding = DocumentEncoding::Utf8;
};

DecodedDocument DecodeDocument(std::string_view bytes);
std::string EncodeDocument(std::u16string_view text, DocumentEncoding& encoding);

}  // namespace vorlix
