// The document codec against Qt's own UTF-8 converters as an independent oracle: the same bytes
// are valid UTF-8 to both, decode to the same characters, and the same texts encode to the same
// bytes or fail alike.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/document_codec.h"
#include "qt/qt_text.h"

namespace vorlix {
namespace {

constexpr auto kQtFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

// Compares the codec's reading of bytes with Qt's.
void ExpectDecodesLikeQt(const std::string& bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, kQtFlags);
    QString expected = decoder.decode(QByteArrayView(bytes.data(), std::ssize(bytes)));
    const bool valid = !decoder.hasError();
    ASSERT_EQ(IsValidUtf8(bytes), valid) << QByteArray::fromStdString(bytes).toHex().toStdString();
    const DecodedDocument decoded = DecodeDocument(bytes);
    ASSERT_EQ(decoded.encoding, valid ? DocumentEncoding::Utf8 : DocumentEncoding::Windows1252)
        << QByteArray::fromStdString(bytes).toHex().toStdString();
    if (valid) {
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        expected.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        ASSERT_EQ(decoded.text, expected.toStdU16String())
            << QByteArray::fromStdString(bytes).toHex().toStdString();
    }
}

TEST(DocumentCodecAgainstQt, EverySequenceOfUpToTwoBytesAndEachLeadOfLongerOnes) {
    for (int first = 0; first < 256; ++first) {
        ExpectDecodesLikeQt(std::string(1, static_cast<char>(first)));
        for (int second = 0; second < 256; ++second) {
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            ExpectDecodesLikeQt(pair);
            if (first < 0xE0) {
                continue;
            }
            // Longer sequences: every lead and second byte, the rest at the edges of the
            // continuation range and just outside it.
            for (const char rest : {'\x7F', '\x80', '\xBF', '\xC0'}) {
                ExpectDecodesLikeQt(pair + rest);
                for (const char last : {'\x7F', '\x80', '\xBF', '\xC0'}) {
                    ExpectDecodesLikeQt(pair + rest + last);
                }
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

TEST(DocumentCodecAgainstQt, DocumentsOfMixedPieces) {
    // Pieces that meet the word-at-a-time reading at every offset: ASCII runs, line breaks of
    // each kind, sequences of every length, and broken ones.
    const std::vector<std::string> pieces = {
        "a",
        "plain words ",
        "\r",
        "\n",
        "\r\n",
        "\t",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xEF\xBB\xBF",
        "\xF0\x9F\x98\x80",
        "\xEF\xBF\xBF",
        "\xEF\xB7\x90",
        "\xE2\x80\xA9",
        "\xC2\xA0",
        "\x80",
        "\xC3",
        "\xE2\x82",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xC0\xAF",
        "\xFF",
    };
    std::mt19937 random(27);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 40);
    // Mostly valid documents: broken pieces only now and then.
    std::bernoulli_distribution clean(0.6);
    for (int document = 0; document < 3000; ++document) {
        const bool onlyValid = clean(random);
        std::string bytes;
        for (int n = count(random); n > 0; --n) {
            const std::string& next = pieces[piece(random)];
            if (onlyValid && !IsValidUtf8(next)) {
                continue;
            }
            bytes += next;
        }
        ExpectDecodesLikeQt(bytes);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(DocumentCodecAgainstQt, EncodesUtf8LikeQtAndRefusesWhatQtCannotEncode) {
    const std::vector<char16_t> units = {u'a', u'Z',   u' ',   u'\n',  u'\r',  0x7F,
                                         0x80, 0x7FF,  0x800,  0xFEFF, 0xFFFF, 0x2029,
                                         0xA0, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000};
    std::mt19937 random(1252);
    std::uniform_int_distribution<std::size_t> unit(0, units.size() - 1);
    std::uniform_int_distribution<int> count(0, 24);
    for (int text = 0; text < 5000; ++text) {
        std::u16string characters;
        for (int n = count(random); n > 0; --n) {
            characters += units[unit(random)];
        }
        const QString shown = QString::fromStdU16String(characters);
        QStringEncoder encoder(QStringConverter::Utf8, kQtFlags);
        QByteArray expected = encoder.encode(shown);
        expected.replace("\n", "\r\n");
        DocumentEncoding encoding = DocumentEncoding::Utf8;
        if (encoder.hasError()) {
            EXPECT_THROW(EncodeDocument(ToU16View(shown), encoding), std::runtime_error);
        } else {
            EXPECT_EQ(EncodeDocument(ToU16View(shown), encoding), expected.toStdString());
        }
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace vorlix
