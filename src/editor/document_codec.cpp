#include "editor/document_codec.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "crypto/crypto_memory.h"
#include "crypto/secure_wipe.h"

namespace vorlix {

namespace {

// Windows-1252 bytes 0x80 to 0x9F. The five bytes the code page leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of the same value, so every byte has a
// character.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QChar Windows1252ToChar(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        return QChar(kWindows1252High[byte - 0x80]);
    }
    return QChar(byte);
}

std::optional<char> CharToWindows1252(QChar character) {
    const char16_t code = character.unicode();
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        return static_cast<char>(code);
    }
    const auto* found = std::find(kWindows1252High.begin(), kWindows1252High.end(), code);
    if (found == kWindows1252High.end()) {
        return std::nullopt;
    }
    return static_cast<char>(0x80 + (found - kWindows1252High.begin()));
}

QStringConverter::Flags Utf8Flags() {
    // Stateless: the whole text is one piece. ConvertInitialBom: a leading byte order mark is a
    // character of the document like any other, kept in both directions.
    return QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
}

// Turns every CR LF, lone CR and lone LF of the characters from begin to end into one LF, in
// place, and returns the new end. The runs between carriage returns are found by Qt's vectorised
// search and moved whole.
QChar* JoinLineBreaks(QChar* begin, QChar* end) {
    QChar* out = begin;
    const QChar* in = begin;
    while (in != end) {
        const QStringView rest(in, end - in);
        const qsizetype found = rest.indexOf(QLatin1Char('\r'));
        const qsizetype run = found < 0 ? rest.size() : found;
        // Until a CR LF has been joined into one character, the run is already in place.
        if (out != in) {
            std::copy(in, in + run, out);
        }
        out += run;
        in += run;
        if (in == end) {
            break;
        }
        *out++ = QLatin1Char('\n');
        ++in;
        if (in != end && *in == QLatin1Char('\n')) {
            ++in;
        }
    }
    return out;
}

std::optional<std::string> EncodeWindows1252(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) +
                  static_cast<std::size_t>(text.count('\n')));
    for (const QChar character : text) {
        if (character == QLatin1Char('\n')) {
            bytes += "\r\n";
            continue;
        }
        const std::optional<char> byte = CharToWindows1252(character);
        if (!byte) {
            SecureWipe(bytes);
            return std::nullopt;
        }
        bytes += *byte;
    }
    return bytes;
}

std::string EncodeUtf8(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf8, Utf8Flags());
    QByteArray utf8 = encoder.encode(text);
    if (encoder.hasError()) {
        SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
        throw std::runtime_error("The document holds a character that cannot be saved");
    }
    // Each LF gains its CR; the runs between them are copied whole.
    const std::string_view lines(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    std::string bytes(
        lines.size() + static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')),
        '\0');
    char* out = bytes.data();
    std::size_t lineStart = 0;
    for (std::size_t lineEnd = lines.find('\n'); lineEnd != std::string_view::npos;
         lineEnd = lines.find('\n', lineStart)) {
        out = std::copy(lines.begin() + lineStart, lines.begin() + lineEnd, out);
        *out++ = '\r';
        *out++ = '\n';
        lineStart = lineEnd + 1;
    }
    std::copy(lines.begin() + lineStart, lines.end(), out);
    SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return bytes;
}

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, Utf8Flags());
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const bool valid = !decoder.hasError();
    std::fill(text.begin(), text.end(), QChar());
    return valid;
}

DecodedDocument DecodeDocument(std::string_view bytes) {
    DecodedDocument decoded;
    QStringDecoder decoder(QStringConverter::Utf8, Utf8Flags());
    // One buffer, decoded into at once and then worked in place: a large document is never held
    // twice. Either encoding gives at most one character per byte.
    const auto capacity = std::max(decoder.requiredSpace(static_cast<qsizetype>(bytes.size())),
                                   static_cast<qsizetype>(bytes.size()));
    decoded.text = QString(capacity, Qt::Uninitialized);
    PreferLargePages(decoded.text.data(), static_cast<std::size_t>(capacity) * sizeof(QChar));
    QChar* const begin = decoded.text.data();
    QChar* end = decoder.appendToBuffer(
        begin, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        decoded.encoding = DocumentEncoding::Windows1252;
        end = std::transform(bytes.begin(), bytes.end(), begin, [](char byte) {
            return Windows1252ToChar(static_cast<unsigned char>(byte));
        });
    } else {
        decoded.encoding = DocumentEncoding::Utf8;
    }
    end = JoinLineBreaks(begin, end);
    // What lies behind the text held characters of the document too.
    std::fill(end, begin + capacity, QChar());
    decoded.text.resize(end - begin);
    return decoded;
}

std::string EncodeDocument(const QString& text, DocumentEncoding& encoding) {
    if (encoding == DocumentEncoding::Windows1252) {
        std::optional<std::string> bytes = EncodeWindows1252(text);
        // Bytes that are valid UTF-8 would open as UTF-8 next time and show other characters;
        // pure ASCII reads the same either way.
        if (bytes && (IsAscii(*bytes) || !IsValidUtf8(*bytes))) {
            return std::move(*bytes);
        }
        if (bytes) {
            SecureWipe(*bytes);
        }
        encoding = DocumentEncoding::Utf8;
    }
    return EncodeUtf8(text);
}

}  // namespace vorlix
