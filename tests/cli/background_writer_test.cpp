// The writer thread of seal: bytes reach the file in order, and the first failed write ends the
// writing.

#include "cli/background_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlix::cli {
namespace {

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 31 + i / 7);
    }
    return bytes;
}

TEST(BackgroundWriterTest, WritesEveryByteInOrderWhateverThePieces) {
    // Several stretches, pieces that straddle their ends, and a short last stretch.
    const std::string bytes = Pattern(5 * BackgroundWriter::kStretch + 12345);
    std::string written;
    BackgroundWriter writer([&written](std::string_view stretch) {
        written.append(stretch);
        return FileResult{true, {}};
    });
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
        EXPECT_TRUE(writer.Add(std::string_view(bytes).substr(at, piece)));
    }
    EXPECT_TRUE(writer.Finish());
    EXPECT_TRUE(written == bytes);
}

// Around each end of a stretch: nothing, a single byte, or a stretch less, just or one more.
TEST(BackgroundWriterTest, EveryByteArrivesAroundTheStretchLength) {
    constexpr std::size_t kStretch = BackgroundWriter::kStretch;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kStretch - 1,
                                   kStretch, kStretch + 1, 2 * kStretch + 1, 3 * kStretch - 1}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        std::string written;
        BackgroundWriter writer([&written](std::string_view stretch) {
            written.append(stretch);
            return FileResult{true, {}};
        });
        EXPECT_TRUE(writer.Add(bytes));
        EXPECT_TRUE(writer.Finish());
        EXPECT_EQ(written.size(), size);
        EXPECT_TRUE(written == bytes);
    }
}

TEST(BackgroundWriterTest, TheFirstFailureEndsTheWriting) {
    const std::string bytes = Pattern(BackgroundWriter::kStretch);
    int writes = 0;
    BackgroundWriter writer([&writes](std::string_view) {
        ++writes;
        return writes == 2 ? FileResult{false, "disk full"} : FileResult{true, {}};
    });
    bool accepted = true;
    for (int i = 0; i < 6 && accepted; ++i) {
        accepted = writer.Add(bytes);
    }
    EXPECT_FALSE(accepted);
    const FileResult result = writer.Finish();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.reason, "disk full");
    EXPECT_EQ(writes, 2);
}

}  // namespace
}  // namespace vorlix::cli
