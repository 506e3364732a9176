// The copy-saving parts of the vault pipeline: streams that adopt, borrow and hand over their
// bytes; the cipher stream over texts much larger than its working pieces, on every AES
// implementation; the cipher stream read from a later position; and TransformText end to end.

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "format/classic/base64.h"
#include "format/classic/byte_stream.h"
#include "format/classic/cipher_stream.h"
#include "format/classic/text_transform.h"
#include "format/exceptions.h"
#include "openssl_oracle.h"
#include "storage/vault_file.h"
#include "support/aes_implementations.h"
#include "support/test_support.h"

namespace vorlix {
namespace {

using test::AsText;
using test::Bytes;
using test::Contents;
using test::StreamOf;

TEST(ByteStreamTest, AdoptsBorrowsAndHandsOverWithoutCopies) {
    const std::string text = "borrowed bytes";
    ByteStream borrowing = ByteStream::Borrowing(text);
    EXPECT_EQ(borrowing.Data(), reinterpret_cast<const std::uint8_t*>(text.data()));
    EXPECT_EQ(borrowing.Size(), text.size());
    std::uint8_t first[8];
    EXPECT_EQ(borrowing.Read(first, 8), 8u);
    EXPECT_EQ(AsText(Bytes(first, first + 8)), "borrowed");

    // Writing makes the bytes the stream's own; the borrowed text stays as it was.
    borrowing.SetPosition(0);
    borrowing.Write(reinterpret_cast<const std::uint8_t*>("BORROWED"), 8);
    EXPECT_NE(borrowing.Data(), reinterpret_cast<const std::uint8_t*>(text.data()));
    EXPECT_EQ(AsText(Contents(borrowing)), "BORROWED bytes");
    EXPECT_EQ(borrowing.Position(), 8u);
    EXPECT_EQ(text, "borrowed bytes");

    SecretBytes buffer(100, 7);
    const std::uint8_t* address = buffer.data();
    ByteStream adopting(std::move(buffer));
    EXPECT_EQ(adopting.Data(), address);
    EXPECT_EQ(adopting.Size(), 100u);
    EXPECT_EQ(adopting.Position(), 0u);
    const SecretBytes released = adopting.Release();
    EXPECT_EQ(released.data(), address);
    EXPECT_EQ(adopting.Size(), 0u);
    EXPECT_EQ(adopting.Position(), 0u);

    // Handing over borrowed bytes hands over a copy of them.
    ByteStream again = ByteStream::Borrowing(text);
    const SecretBytes copy = again.Release();
    EXPECT_EQ(std::string(copy.begin(), copy.end()), text);
    EXPECT_EQ(ByteStream::Borrowing({}).Size(), 0u);
}

// A clean file is taken as it is read; a line break or NUL anywhere, even deep inside a large
// file, still sends it through normalising.
TEST(ByteStreamTest, LoadedFileIsNormalisedOnlyWhenItNeedsIt) {
    test::TempFolder folder;
    const std::string clean(10000, 'Q');
    for (const char odd : {'\r', '\n', '\0', 'A'}) {
        for (const std::size_t place : {0u, 4095u, 4096u, 9999u}) {
            SCOPED_TRACE(testing::Message() << "byte " << int{odd} << " at " << place);
            std::string raw = clean;
            raw[place] = odd;
            test::WriteFileBytes(folder / "Vorlix.bin", raw);
            std::string vaultText;
            ASSERT_TRUE(ReadVaultFile(folder / "Vorlix.bin", vaultText));
            EXPECT_EQ(vaultText, NormaliseLoadedText(raw));
        }
    }
}

class PipelineTest : public test::AesImplementationTest {};
VORLIX_ON_EACH_AES_IMPLEMENTATION(PipelineTest);

// Lengths that end in every way against the 48 KiB pieces the cipher works in.
TEST_P(PipelineTest, LargeStreamsMatchOpenSslAndRoundTrip) {
    std::mt19937 random(21);
    const Bytes key = test::RandomBytes(random, 32);
    for (const std::size_t length : {16384u - 16u, 16384u, 16384u + 15u, 3u * 16384u + 17u}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const Bytes plaintext = test::RandomBytes(random, length);
        StartValue startValue;
        const Bytes start = test::RandomBytes(random, 16);
        std::copy(start.begin(), start.end(), startValue.begin());

        ByteStream input = StreamOf(plaintext);
        ByteStream sealed;
        EncryptStreamCbc(input, sealed, key.data(), 32, true, startValue);
        const Bytes stream = Contents(sealed);
        ASSERT_EQ(stream.size(), 16 * (length / 16 + 2));

        Bytes chained(plaintext.begin(), plaintext.begin() + length / 16 * 16);
        Bytes finalBlock(16, 0);
        std::copy(plaintext.begin() + length / 16 * 16, plaintext.end(), finalBlock.begin());
        finalBlock[15] = static_cast<std::uint8_t>(length % 16);
        chained.insert(chained.end(), finalBlock.begin(), finalBlock.end());
        const Bytes firstBlock(stream.begin(), stream.begin() + 16);
        EXPECT_EQ(firstBlock, test::OpenSslAes(key, nullptr, start, true));
        EXPECT_EQ(Bytes(stream.begin() + 16, stream.end()),
                  test::OpenSslAes(key, &firstBlock, chained, true));

        sealed.SetPosition(0);
        ByteStream opened;
        EncryptStreamCbc(sealed, opened, key.data(), 32, false);
        EXPECT_EQ(Contents(opened), plaintext);
    }
}

// The block counts come from the whole stream, the reads from its position: a stream read from a
// later position runs short, writes what it could read whole, and raises.
TEST_P(PipelineTest, StreamReadFromALaterPositionRaisesAfterWhatItCouldRead) {
    struct Case {
        bool encrypt;
        std::size_t size;
        std::size_t position;
        std::size_t written;  // bytes in the output when the exception comes
    };
    const Case cases[] = {
        {true, 40, 8, 48},    // start block and two data blocks; the 8 remaining bytes are missing
        {true, 40, 24, 32},   // one data block readable of two
        {false, 64, 16, 32},  // start block and both data blocks; no final block
        {false, 64, 40, 0},   // start block, then not one whole data block
        {false, 40, 30, 0},   // not even the start block
    };
    std::mt19937 random(22);
    const Bytes key = test::RandomBytes(random, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.encrypt ? "encrypt " : "decrypt ") << c.size
                                        << " bytes from " << c.position);
        ByteStream input = StreamOf(test::RandomBytes(random, c.size));
        input.SetPosition(c.position);
        ByteStream output;
        EXPECT_THROW(EncryptStreamCbc(input, output, key.data(), 32, c.encrypt), ECipherException);
        EXPECT_EQ(output.Size(), c.written);
        EXPECT_EQ(input.Position(), c.size);
    }
    // What the decrypting stream wrote is the CBC decryption of the blocks it read.
    const Bytes stream = test::RandomBytes(random, 64);
    ByteStream input = StreamOf(stream);
    input.SetPosition(16);
    ByteStream output;
    EXPECT_THROW(EncryptStreamCbc(input, output, key.data(), 32, false), ECipherException);
    const Bytes chain(stream.begin() + 16, stream.begin() + 32);
    EXPECT_EQ(Contents(output),
              test::OpenSslAes(key, &chain, Bytes(stream.begin() + 32, stream.end()), false));
}

// TransformText gives what the stream functions give one after the other, for texts larger than
// every working piece.
TEST_P(PipelineTest, TransformTextEqualsTheStagesOneAfterTheOther) {
    std::mt19937 random(23);
    const Bytes key = test::RandomBytes(random, 32);
    for (const std::size_t length : {0u, 8u, 100000u, 200003u}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const std::string plaintext = AsText(test::RandomBytes(random, length));
        const std::string vaultText = TransformText(plaintext, key.data(), 32, true);
        ASSERT_EQ(vaultText.size(), (16 * (length / 16 + 2) + 2) / 3 * 4);

        ByteStream text = StreamOf(test::AsBytes(vaultText));
        ByteStream stream;
        DecodeBase64Stream(text, stream);
        stream.SetPosition(0);
        ByteStream reencoded;
        EncodeBase64Stream(stream, reencoded);
        EXPECT_EQ(AsText(Contents(reencoded)), vaultText);
        stream.SetPosition(0);
        ByteStream opened;
        EncryptStreamCbc(stream, opened, key.data(), 32, false);
        EXPECT_EQ(AsText(Contents(opened)), plaintext);

        EXPECT_EQ(TransformText(vaultText, key.data(), 32, false), plaintext);

        // The same bytes as the cipher stream makes from the start value that the start block
        // holds.
        const Bytes startBlock(stream.Data(), stream.Data() + 16);
        const Bytes start = test::OpenSslAes(key, nullptr, startBlock, false);
        StartValue startValue;
        std::copy(start.begin(), start.end(), startValue.begin());
        ByteStream plainStream = StreamOf(test::AsBytes(plaintext));
        ByteStream sealed;
        EncryptStreamCbc(plainStream, sealed, key.data(), 32, true, startValue);
        EXPECT_EQ(Contents(sealed), Contents(stream));

        // Under wrong keys the final count byte is mostly above 16: the same bytes either way.
        for (int k = 0; k < 8; ++k) {
            const Bytes wrongKey = test::RandomBytes(random, 32);
            stream.SetPosition(0);
            ByteStream wronglyOpened;
            EncryptStreamCbc(stream, wronglyOpened, wrongKey.data(), 32, false);
            EXPECT_EQ(TransformText(vaultText, wrongKey.data(), 32, false),
                      AsText(Contents(wronglyOpened)));
        }
    }
}

// A plaintext given in pieces seals to the cipher stream of the pieces joined, wherever they split
// it: inside a block, at the edges of blocks and of the 48 KiB working pieces, into empty pieces.
TEST_P(PipelineTest, PiecesSealAsTheTextTheyMakeTogether) {
    std::mt19937 random(25);
    const Bytes key = test::RandomBytes(random, 32);
    const std::string source = AsText(test::RandomBytes(random, 120000));
    const std::vector<std::vector<std::size_t>> splits = {
        {0, 0},         {8, 0},        {1, 1, 1, 13, 2},     {8, 100000},    {49152 - 8, 8, 9},
        {49152, 49152}, {49151, 0, 1}, {16, 49152 + 5, 100}, {3, 70000, 17},
    };
    for (const auto& lengths : splits) {
        std::vector<std::string_view> pieces;
        std::size_t joined = 0;
        for (const std::size_t length : lengths) {
            pieces.push_back(std::string_view(source).substr(joined, length));
            joined += length;
        }
        SCOPED_TRACE(testing::Message() << pieces.size() << " pieces, " << joined << " bytes");
        const std::string vaultText = EncryptTextPieces(pieces, key.data(), 32);

        ByteStream text = StreamOf(test::AsBytes(vaultText));
        ByteStream stream;
        DecodeBase64Stream(text, stream);
        const Bytes startBlock(stream.Data(),
                               stream.Data() + std::min<std::size_t>(16, stream.Size()));
        const Bytes start = test::OpenSslAes(key, nullptr, startBlock, false);
        StartValue startValue;
        std::copy(start.begin(), start.end(), startValue.begin());
        ByteStream plaintext = StreamOf(test::AsBytes(source.substr(0, joined)));
        ByteStream sealed;
        EncryptStreamCbc(plaintext, sealed, key.data(), 32, true, startValue);
        EXPECT_EQ(Contents(sealed), Contents(stream));
    }
}

// A vault text given in pieces of any length, groups and decoder chunks split anywhere, opens as
// the whole text does; a damaged piece raises as soon as it comes, a short last group at the end.
TEST_P(PipelineTest, OpenerTakesTheVaultTextInAnyPieces) {
    std::mt19937 random(26);
    const Bytes key = test::RandomBytes(random, 32);
    const std::string plaintext = AsText(test::RandomBytes(random, 70001));
    const std::string vaultText = TransformText(plaintext, key.data(), 32, true);
    const std::vector<std::vector<std::size_t>> splits = {
        {}, {1, 1, 1, 1, 1}, {3, 5, 0, 7}, {16191, 2, 16193}, {4 * 46 * 88 + 1, 40000},
    };
    for (const auto& lengths : splits) {
        SCOPED_TRACE(testing::PrintToString(lengths));
        TextOpener opener(key.data(), 32);
        std::size_t at = 0;
        for (const std::size_t length : lengths) {
            opener.Add(std::string_view(vaultText).substr(at, length));
            at += length;
        }
        opener.Add(std::string_view(vaultText).substr(at));
        EXPECT_EQ(opener.Finish(), plaintext);
    }

    TextOpener damaged(key.data(), 32);
    damaged.Add(vaultText.substr(0, 1001));
    EXPECT_THROW(damaged.Add("AA\nA" + vaultText.substr(1006)), Exception);
    for (const std::size_t cut : {1u, 3u}) {
        TextOpener shortGroup(key.data(), 32);
        shortGroup.Add(vaultText.substr(0, vaultText.size() - cut));
        try {
            shortGroup.Finish();
            ADD_FAILURE() << "no exception";
        } catch (const ECipherException&) {
            ADD_FAILURE() << "a short last group is a Base64 error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), kInvalidBase64CharacterMessage);
        }
    }
    TextOpener tooShort(key.data(), 32);
    tooShort.Add(vaultText.substr(0, 40));
    EXPECT_THROW(tooShort.Finish(), ECipherException);
}

// Errors come as from the layers run one after the other: any Base64 error before a stream too
// short, wherever in the text it stands.
TEST_P(PipelineTest, DecryptingDamagedTextsRaisesLikeTheStages) {
    std::mt19937 random(24);
    const Bytes key = test::RandomBytes(random, 32);
    const std::string valid = TransformText(std::string(70000, 'x'), key.data(), 32, true);
    const std::string shortStream = valid.substr(0, 40);  // 30 bytes: not two blocks
    struct Case {
        std::string text;
        bool base64Error;
    };
    const Case cases[] = {
        {"", false},
        {shortStream, false},
        {shortStream + " ", true},
        {valid.substr(0, 20000) + "\n" + valid.substr(20001), true},
        {valid + "\r\n", true},
        {valid.substr(0, valid.size() - 1), true},
    };
    const auto expectRaised = [](const Case& c, const auto& decode) {
        try {
            decode();
            ADD_FAILURE() << "no exception";
        } catch (const ECipherException& error) {
            EXPECT_FALSE(c.base64Error);
            EXPECT_EQ(error.Message(), kInvalidFileFormatMessage);
        } catch (const Exception& error) {
            EXPECT_TRUE(c.base64Error);
            EXPECT_EQ(error.Message(), kInvalidBase64CharacterMessage);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text of " << c.text.size());
        expectRaised(c, [&] { TransformText(c.text, key.data(), 32, false); });
        // The layout checker, without a key, in pieces that split groups.
        expectRaised(c, [&] {
            LayoutChecker layout;
            for (std::size_t at = 0; at < c.text.size(); at += 4093) {
                layout.Add(std::string_view(c.text).substr(at, 4093));
            }
            layout.Finish();
        });
        // In two parts at once, split where a group begins, each by a checker of its own: the
        // second part's error is raised only after the first part has passed.
        for (const std::size_t split : {std::size_t{0}, std::size_t{20000}, c.text.size() / 8 * 4}) {
            if (split > c.text.size()) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "split at " << split);
            expectRaised(c, [&] {
                LayoutChecker head;
                LayoutChecker tail;
                std::exception_ptr tailError;
                try {
                    tail.Add(std::string_view(c.text).substr(split));
                } catch (const Exception&) {
                    tailError = std::current_exception();
                }
                head.Add(std::string_view(c.text).substr(0, split));
                if (tailError) {
                    std::rethrow_exception(tailError);
                }
                tail.FinishAfter(head);
            });
        }
    }
    LayoutChecker layout;
    layout.Add(valid.substr(0, 3));
    layout.Add(valid.substr(3));
    EXPECT_EQ(layout.Finish(), 16u * (70000 / 16 + 2));  // the start, data and final blocks

    LayoutChecker head;
    LayoutChecker tail;
    head.Add(valid.substr(0, 4000));
    tail.Add(valid.substr(4000));
    EXPECT_EQ(tail.FinishAfter(head), 16u * (70000 / 16 + 2));
    LayoutChecker inGroup;
    inGroup.Add(valid.substr(0, 4001));
    EXPECT_THROW(LayoutChecker().FinishAfter(inGroup), std::logic_error);
}

}  // namespace
}  // namespace vorlix
