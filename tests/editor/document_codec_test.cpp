/*
 * Checks the conversion between a document's bytes and the editor's UTF-16 text in both
 * directions. Decoding reads the bytes as UTF-8 when they are valid as a whole and otherwise byte
 * for byte as Windows-1252, with CR LF, lone CR and LF each becoming one LF. Encoding writes CR LF
 * and takes the encoding by reference, because it may have to switch from Windows-1252 to UTF-8.
 * The round-trip tests therefore hand the decoded encoding straight back in and look at it again
 * after the call, and iconv serves as an independent source for the Windows-1252 table.
 */
#include "editor/document_codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorlix {
namespace {

struct DecodeCase {
    const char* name;
    // A plain literal ends at its first NUL when it becomes a std::string, so the case with a NUL
    // inside passes its length, 7 bytes for 6 characters.
    std::string bytes;
    DocumentEncoding encoding;
    std::u16string shown;
};

TEST(DocumentCodec, DecodesUtf8AsUtf8AndEverythingElseByteForByte) {
    using enum DocumentEncoding;
    // One bad sequence sends the whole document to Windows-1252. E2 82 CR LF, for example, lacks
    // its third byte, so it gives U+00E2 and U+201A, and the CR LF still becomes a single LF.
    const DecodeCase cases[] = {
        {"empty", "", Utf8, u""},
        {"line breaks of every kind", "a\r\nb\rc\nd\r\n", Utf8, u"a\nb\nc\nd\n"},
        {"breaks back to back, a lone CR last", "\r\r\n\n\n\r\r", Utf8, u"\n\n\n\n\n\n"},
        {"UTF-8 letters and a byte order mark", "\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         Utf8, u"\uFEFF\u00E9\u20AC\U0001F600"},
        {"UTF-8 non-breaking space and controls", std::string("\xC2\xA0\t\x01\x7F\0z", 7), Utf8,
         std::u16string(u"\u00A0\t\u0001\u007F\0z", 6)},
        {"lone Windows-1252 letter", "caf\xE9", Windows1252, u"caf\u00E9"},
        {"Windows-1252 high bytes, unassigned ones as controls",
         "\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xFF", Windows1252,
         u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178\u00A0\u00FF"},
        {"overlong form", "\xC0\x80", Windows1252, u"\u00C0\u20AC"},
        {"encoded surrogate", "\xED\xA0\x80", Windows1252, u"\u00ED\u00A0\u20AC"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Windows1252, u"\u00F4\u0090\u20AC\u20AC"},
        {"sequence cut off by a line break", "\xE2\x82\r\n", Windows1252, u"\u00E2\u201A\n"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDocument decoded = DecodeDocument(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.text, c.shown);
    }
}

TEST(DocumentCodec, DecodesIntoTheCallersBufferAndLeavesNoCharacterBehindTheText) {
    constexpr char16_t kUntouched = 0xABCD;
    const std::string documents[] = {
        "",
        "short\r\n",
        // Many joined line breaks and characters of several bytes, then a byte that makes it
        // Windows-1252: both readings wrote the buffer, the UTF-8 one with fewer characters.
        "\xE2\x82\xAC\r\n\xE2\x82\xAC\r\n\xE2\x82\xAC\r\n\xF0\x9F\x98\x80 text\r\n\r\n\xFF",
        "plain ASCII words with CR LF breaks\r\nand more of them\r\n",
    };
    for (const std::string& bytes : documents) {
        SCOPED_TRACE(bytes);
        // One unit per byte is enough for either reading: four UTF-8 bytes give two UTF-16 units,
        // and a Windows-1252 byte gives one. The three extra units make a write behind the text
        // visible.
        std::vector<char16_t> buffer(bytes.size() + 3, kUntouched);
        const DecodedLength decoded = DecodeDocumentInto(bytes, buffer);
        const DecodedDocument expected = DecodeDocument(bytes);
        EXPECT_EQ(decoded.encoding, expected.encoding);
        ASSERT_EQ(std::u16string(buffer.data(), decoded.length), expected.text);
        // A first reading as UTF-8 may leave units in the buffer, so whatever lies behind the
        // reported length must be zero or never written. A leftover character there would be
        // document text the caller does not know about.
        for (std::size_t i = decoded.length; i < buffer.size(); ++i) {
            EXPECT_TRUE(buffer[i] == u'\0' || buffer[i] == kUntouched)
                << "behind the text at " << i;
        }
    }
    std::vector<char16_t> tooSmall(3);
    // Four ASCII bytes need four units and the buffer has three, so the call must throw instead of
    // cutting the text short.
    EXPECT_THROW(DecodeDocumentInto("four", tooSmall), std::length_error);
}

// The character glibc's iconv gives for one Windows-1252 byte; nothing for a byte the code page
// leaves unassigned.
std::optional<char16_t> Windows1252ByIconv(unsigned char byte) {
    // Naming the byte order keeps iconv from putting a byte order mark in front, and it fixes the
    // low byte first for the sum at the end.
    const iconv_t converter = iconv_open("UTF-16LE", "WINDOWS-1252");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no Windows-1252";
        return std::nullopt;
    }
    char in[1] = {static_cast<char>(byte)};
    // Room for two units, so that exactly two bytes left over proves that one unit was written and
    // not a surrogate pair.
    unsigned char out[4] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = sizeof in;
    std::size_t outLeft = sizeof out;
    const std::size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    // Taken before iconv_close, which may change errno.
    const int error = errno;
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1)) {
        // EILSEQ is the one error that means an unassigned byte; another error would be a mistake
        // in the call and must not pass as a gap in the table.
        EXPECT_EQ(error, EILSEQ) << "byte " << int{byte};
        return std::nullopt;
    }
    EXPECT_EQ(outLeft, 2U) << "one UTF-16 unit for byte " << int{byte};
    // Byte 0x80 comes out as AC 20, which gives 0x20AC.
    return static_cast<char16_t>(out[0] | (out[1] << 8));
}

TEST(DocumentCodec, Windows1252TableAgreesWithIconv) {
    // The run starts with 0x80, which cannot begin a UTF-8 sequence, so these bytes are certain to
    // be read as Windows-1252.
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        bytes += static_cast<char>(byte);
    }
    DecodedDocument decoded = DecodeDocument(bytes);
    ASSERT_EQ(decoded.encoding, DocumentEncoding::Windows1252);
    ASSERT_EQ(decoded.text.size(), 0x80U);
    std::vector<int> unassigned;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const std::optional<char16_t> expected =
            Windows1252ByIconv(static_cast<unsigned char>(byte));
        if (!expected) {
            unassigned.push_back(byte);
        }
        // An unassigned byte stands for the control character of the same value.
        EXPECT_EQ(decoded.text[static_cast<std::size_t>(byte - 0x80)],
                  expected.value_or(static_cast<char16_t>(byte)))
            << "byte " << byte;
    }
    // Guards the fallback in the loop: if iconv refused further bytes, comparing them with their
    // own value could hide it, but this list would differ.
    EXPECT_EQ(unassigned, std::vector<int>({0x81, 0x8D, 0x8F, 0x90, 0x9D}));
    // And back: every character to its byte.
    EXPECT_EQ(EncodeDocument(decoded.text, decoded.encoding), bytes);
    EXPECT_EQ(decoded.encoding, DocumentEncoding::Windows1252);
}

TEST(DocumentCodec, EncodesBackInTheDocumentsEncodingWithCrLf) {
    const std::string documents[] = {
        "caf\xE9\r\n\tline\xA0two\r\n\r\n\x81\x8D\x8F\x90\x9D\x80\x01\r\n",
        "caf\xC3\xA9\r\n\tline\xC2\xA0two\r\n\r\n\x01\xF0\x9F\x98\x80\r\n",
        "no break at the end",
    };
    // The documents hold no lone CR or LF, since such a break would come back as CR LF and the
    // bytes would differ.
    for (const std::string& bytes : documents) {
        SCOPED_TRACE(bytes);
        DecodedDocument decoded = DecodeDocument(bytes);
        // Kept apart because EncodeDocument may overwrite decoded.encoding.
        const DocumentEncoding loaded = decoded.encoding;
        EXPECT_EQ(EncodeDocument(decoded.text, decoded.encoding), bytes);
        EXPECT_EQ(decoded.encoding, loaded);
    }
}

TEST(DocumentCodec, Windows1252DocumentSwitchesToUtf8RatherThanLoseACharacter) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string saved;
        DocumentEncoding encoding;
    };
    using enum DocumentEncoding;
    const Case cases[] = {
        {"every character fits", u"caf\u00E9 \u20AC\n", "caf\xE9 \x80\r\n", Windows1252},
        {"plain ASCII", u"abc", "abc", Windows1252},
        {"a character Windows-1252 lacks", u"caf\u00E9 \u03A9", "caf\xC3\xA9 \xCE\xA9", Utf8},
        {"C1 control without a Windows-1252 byte", u"\u0080", "\xC2\x80", Utf8},
        // As Windows-1252 these are the bytes C3 A9, which would open as UTF-8 "é".
        {"bytes that would read back as UTF-8", u"\u00C3\u00A9", "\xC3\x83\xC2\xA9", Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts as Windows-1252, so Utf8 after the call can only come from the switch.
        // U+0080 forces it because byte 0x80 already stands for the euro sign.
        DocumentEncoding encoding = Windows1252;
        const std::string saved = EncodeDocument(c.text, encoding);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(encoding, c.encoding);
        // Compares the text alone: "abc" saved as Windows-1252 opens as UTF-8, since plain ASCII
        // is valid as both.
        EXPECT_EQ(DecodeDocument(saved).text, c.text) << "reads back as written";
    }
}

TEST(DocumentCodec, TextThatIsNotValidUtf16CannotBeSaved) {
    DocumentEncoding encoding = DocumentEncoding::Utf8;
    // A high surrogate with no low one behind it has no form in UTF-8, so encoding must throw
    // instead of writing a replacement.
    EXPECT_THROW(EncodeDocument(std::u16string(u"a") + char16_t{0xD800}, encoding),
                 std::runtime_error);
}

}  // namespace
}  // namespace vorlix
