#include "vault/text_transform.h"

#include <algorithm>
#include <array>

#include "crypto/aes.h"
#include "crypto/secure_wipe.h"
#include "vault/base64.h"
#include "vault/byte_stream.h"
#include "vault/cipher_stream.h"
#include "vault/exceptions.h"

namespace vorlix {

namespace {

// The three layers run a piece at a time, each piece staying in the cache from one layer to the
// next, so a large document never exists as a whole cipher stream: the only large buffer is the
// result. The pieces are whole Base64 groups, whole cipher blocks and, when decoding, whole
// decoder chunks, so the bytes are exactly those of the cipher stream and the Base64 codec run one
// after the other on whole streams, errors included.
constexpr std::size_t kBlock = kAesBlockSize;
constexpr std::size_t kCipherPiece = 3 * 1024 * kBlock;    // 48 KiB: whole blocks and groups
constexpr std::size_t kTextPiece = 4 * 46 * 88;            // whole groups and 88-character chunks
constexpr std::size_t kDecodedPiece = kTextPiece / 4 * 3;  // at most what a text piece gives

// Working state that may hold key material or plaintext; wiped on every way out.
struct Work {
    AesContext context{};
    std::array<std::uint8_t, kBlock> chain{};
    std::array<std::uint8_t, kBlock> block{};
    std::array<std::uint8_t, kCipherPiece> piece;

    Work() = default;
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    ~Work() {
        SecureWipe(&context, sizeof context);
        SecureWipe(chain.data(), chain.size());
        SecureWipe(block.data(), block.size());
        SecureWipe(piece.data(), piece.size());
    }
};

// Wipes the result on an exception; the caller owns it once it is returned.
class WipeUnlessReturned {
public:
    explicit WipeUnlessReturned(std::string& text) : text_(text) {}
    WipeUnlessReturned(const WipeUnlessReturned&) = delete;
    WipeUnlessReturned& operator=(const WipeUnlessReturned&) = delete;
    ~WipeUnlessReturned() {
        if (!returned_) {
            SecureWipe(text_);
        }
    }
    void Returned() noexcept { returned_ = true; }

private:
    std::string& text_;
    bool returned_ = false;
};

std::string_view AsText(const std::uint8_t* bytes, std::size_t count) {
    return {reinterpret_cast<const char*>(bytes), count};
}

// Base64 of cipher bytes, appended to text. Only the last piece of a stream may end in a short
// group; every other piece is a whole number of groups.
void AppendBase64(const std::uint8_t* bytes, std::size_t count, ByteStream& characters,
                  std::string& text) {
    ByteStream input = ByteStream::Borrowing(AsText(bytes, count));
    characters.SetPosition(0);
    EncodeBase64Stream(input, characters);
    text.append(AsText(characters.Data(), characters.Position()));
}

// Plaintext to vault text: the start block, the data blocks and the final block of the cipher
// stream, each piece of the stream encoded as soon as it is full.
std::string Seal(std::string_view plaintext, const std::uint8_t* key, std::int32_t keyLength) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(plaintext.data());
    const std::size_t wholeBlocks = plaintext.size() / kBlock;
    const std::size_t remainder = plaintext.size() % kBlock;
    const std::size_t streamSize = kBlock * (wholeBlocks + 2);

    Work work;
    InitAes(key, keyLength, work.context, true);
    std::string text;
    text.reserve((streamSize + 2) / 3 * 4);
    PreferLargePages(text.data(), text.capacity());
    ByteStream characters;
    characters.Reserve(kCipherPiece / 3 * 4);

    // The start block: the encrypted start value, which is the chain value for what follows.
    const StartValue startValue = MakeStartValue();
    std::copy(startValue.begin(), startValue.end(), work.piece.begin());
    AesBlock(work.context, work.piece.data());
    std::copy_n(work.piece.begin(), kBlock, work.chain.begin());
    std::size_t filled = kBlock;

    for (std::size_t done = 0; done < wholeBlocks;) {
        const std::size_t blocks = std::min(wholeBlocks - done, (kCipherPiece - filled) / kBlock);
        AesCbcBlocks(work.context, work.chain.data(), in + kBlock * done,
                     work.piece.data() + filled, blocks);
        filled += kBlock * blocks;
        done += blocks;
        if (filled == kCipherPiece) {
            AppendBase64(work.piece.data(), filled, characters, text);
            filled = 0;
        }
    }

    // The final block: the remaining bytes, zero filler and their count in its last byte.
    work.block.fill(0);
    std::copy_n(in + kBlock * wholeBlocks, remainder, work.block.begin());
    work.block[kBlock - 1] = static_cast<std::uint8_t>(remainder);
    AesCbcBlocks(work.context, work.chain.data(), work.block.data(), work.piece.data() + filled, 1);
    filled += kBlock;
    AppendBase64(work.piece.data(), filled, characters, text);
    return text;
}

// Vault text to plaintext. The decoded bytes flow through in pieces; the first whole block is the
// chain value, every later whole block is decrypted into the result, and the last of them, the
// final block, is cut to its count once the end shows which block that is. Bytes after the last
// whole block are never used.
std::string Open(std::string_view vaultText, const std::uint8_t* key, std::int32_t keyLength) {
    Work work;
    InitAes(key, keyLength, work.context, false);
    std::string plaintext;
    WipeUnlessReturned wipe(plaintext);
    plaintext.reserve(vaultText.size() / 4 * 3);
    PreferLargePages(plaintext.data(), plaintext.capacity());
    ByteStream decoded;
    decoded.Reserve(kDecodedPiece);

    std::size_t streamSize = 0;  // decoded bytes so far
    std::size_t pending = 0;     // bytes of an unfinished block, in work.block
    auto takeBlocks = [&](const std::uint8_t* bytes, std::size_t blocks) {
        while (blocks > 0) {
            const std::size_t step = std::min(blocks, kCipherPiece / kBlock);
            AesCbcBlocks(work.context, work.chain.data(), bytes, work.piece.data(), step);
            plaintext.append(AsText(work.piece.data(), kBlock * step));
            bytes += kBlock * step;
            blocks -= step;
        }
    };
    for (std::size_t done = 0; done < vaultText.size(); done += kTextPiece) {
        ByteStream text = ByteStream::Borrowing(vaultText.substr(done, kTextPiece));
        decoded.SetPosition(0);
        // Raises "Invalid Base64 Character" just as decoding the whole text would.
        DecodeBase64Stream(text, decoded);
        const std::uint8_t* bytes = decoded.Data();
        std::size_t count = decoded.Position();
        while (count > 0) {
            if (pending > 0 || count < kBlock) {
                const std::size_t take = std::min(count, kBlock - pending);
                std::copy_n(bytes, take, work.block.begin() + static_cast<std::ptrdiff_t>(pending));
                pending += take;
                bytes += take;
                count -= take;
                streamSize += take;
                if (pending < kBlock) {
                    continue;
                }
                pending = 0;
                if (streamSize == kBlock) {
                    work.chain = work.block;
                } else {
                    takeBlocks(work.block.data(), 1);
                }
                continue;
            }
            std::size_t blocks = count / kBlock;
            if (streamSize == 0) {
                std::copy_n(bytes, kBlock, work.chain.begin());
                bytes += kBlock;
                count -= kBlock;
                streamSize += kBlock;
                --blocks;
            }
            takeBlocks(bytes, blocks);
            bytes += kBlock * blocks;
            count -= kBlock * blocks;
            streamSize += kBlock * blocks;
        }
    }

    // A start block and a final block at the least; the whole text was decoded first, so a Base64
    // error always comes before this one.
    if (streamSize < 2 * kBlock) {
        throw ECipherException(kInvalidFileFormatMessage);
    }
    // Only a wrong key gives a count above 16: the whole final block stays, and the tag check of
    // the caller reports the wrong passphrase.
    const std::size_t count = static_cast<std::uint8_t>(plaintext.back());
    plaintext.resize(plaintext.size() - kBlock + std::min(count, kBlock));
    wipe.Returned();
    return plaintext;
}

}  // namespace

std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt) {
    return encrypt ? Seal(text, key, keyLength) : Open(text, key, keyLength);
}

}  // namespace vorlix
