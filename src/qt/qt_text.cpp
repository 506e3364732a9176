/*
 * Decodes straight into a string sized for the longest possible result, then cuts it to the
 * decoded length.
 */
#include "qt/qt_text.h"

#include <span>

#include "crypto/crypto_memory.h"

namespace vorlix {

ShownDocument DecodeShownDocument(std::string_view bytes) {
    ShownDocument shown;
    // Either encoding gives at most one character per byte.
    shown.text = QString(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    char16_t* const characters = reinterpret_cast<char16_t*>(shown.text.data());
    PreferLargePages(characters, bytes.size() * sizeof(char16_t));
    const DecodedLength decoded =
        DecodeDocumentInto(bytes, std::span<char16_t>(characters, bytes.size()));
    // Read as UTF-8, the 3 bytes of "é!" give 2 characters; the third, never written, is dropped
    // here.
    shown.text.resize(static_cast<qsizetype>(decoded.length));
    shown.encoding = decoded.encoding;
    return shown;
}

}  // namespace vorlix
