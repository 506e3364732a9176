#pragma once

// The program's texts are UTF-8 bytes; Qt's are QString.

#include <QString>
#include <string_view>

namespace vorlix {

inline QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace vorlix
