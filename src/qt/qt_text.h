#pragma once

// The program's texts are UTF-8 bytes; Qt's are QString. The document's text goes through the
// editor's document codec, whose characters are the UTF-16 units a QString holds.

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

#include "editor/document_codec.h"

namespace vorlix {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string_view ToU16View(QStringView text) {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

struct ShownDocument {
    QString text;  // line breaks as '\n'
    DocumentEncoding encoding = DocumentEncoding::Utf8;
};

// DecodeDocument straight into the QString that shows it: a large document is never held twice.
ShownDocument DecodeShownDocument(std::string_view bytes);

}  // namespace vorlix
