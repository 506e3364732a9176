#pragma once

// The framing of the cipher stream (see cipher_stream.h), shared by the stream functions and by
// TransformText, which runs it a piece at a time between the Base64 layers: the start block, the
// data blocks and the final block with its count byte.
//
// Both chains work through a piece buffer of whole blocks and hand their output to a sink, a
// callable taking (const std::uint8_t* bytes, std::size_t count). The encrypting chain hands over
// whole pieces only, except for its last, so a sink can rely on every piece but the last being
// kFramingPiece bytes long (a multiple of three, as whole Base64 groups need). All working state
// is wiped when a chain goes out of scope, an exception included.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/aes.h"
#include "crypto/secure_wipe.h"
#include "format/classic/cipher_stream.h"
#include "format/exceptions.h"

namespace vorlix::framing {

inline constexpr std::size_t kBlock = kAesBlockSize;
// 48 KiB: whole blocks and whole Base64 groups, small enough to stay in the cache from one layer
// to the next.
inline constexpr std::size_t kFramingPiece = 3 * 1024 * kBlock;

using Block = std::array<std::uint8_t, kBlock>;

// The key context, the chain value and the piece buffer of one chain.
class ChainState {
public:
    ChainState(const std::uint8_t* key, std::int32_t keyLength, bool encrypt) {
        InitAes(key, keyLength, context_, encrypt);
    }
    ChainState(const ChainState&) = delete;
    ChainState& operator=(const ChainState&) = delete;
    ~ChainState() {
        SecureWipe(&context_, sizeof context_);
        SecureWipe(chain_.data(), chain_.size());
        SecureWipe(block_.data(), block_.size());
        SecureWipe(piece_.data(), piece_.size());
    }

protected:
    AesContext context_{};
    Block chain_{};
    Block block_{};  // an unfinished block, or the final block
    std::array<std::uint8_t, kFramingPiece> piece_;
};

// Plaintext to cipher stream: Start, then the plaintext in pieces of any length, then Finish.
class EncryptingChain : private ChainState {
public:
    EncryptingChain(const std::uint8_t* key, std::int32_t keyLength)
        : ChainState(key, keyLength, true) {}

    // The start block: the encrypted start value, which is the chain value for what follows.
    void Start(const StartValue& startValue) {
        std::copy(startValue.begin(), startValue.end(), piece_.begin() + filled_);
        AesBlock(context_, piece_.data() + filled_);
        std::copy_n(piece_.begin() + filled_, kBlock, chain_.begin());
        filled_ += kBlock;
    }

    // Whole blocks are encrypted as they fill; the bytes of an unfinished block wait for the next
    // piece or for Finish.
    template <class Sink>
    void Add(const std::uint8_t* data, std::size_t count, Sink&& sink) {
        if (waiting_ > 0) {
            const std::size_t take = std::min(count, kBlock - waiting_);
            std::copy_n(data, take, block_.begin() + waiting_);
            waiting_ += take;
            data += take;
            count -= take;
            if (waiting_ < kBlock) {
                return;
            }
            waiting_ = 0;
            EncryptBlocks(block_.data(), 1, sink);
        }
        const std::size_t blocks = count / kBlock;
        EncryptBlocks(data, blocks, sink);
        waiting_ = count - kBlock * blocks;
        std::copy_n(data + kBlock * blocks, waiting_, block_.begin());
    }

    // The final block: the bytes of the unfinished block, zero filler and their count in its last
    // byte. Hands everything still in the piece buffer to sink.
    template <class Sink>
    void Finish(Sink&& sink) {
        std::fill(block_.begin() + waiting_, block_.end(), std::uint8_t{0});
        block_[kBlock - 1] = static_cast<std::uint8_t>(waiting_);
        waiting_ = 0;
        EncryptBlocks(block_.data(), 1, sink);
        Flush(sink);
    }

    // Hands what is encrypted so far to sink, a short piece included: for a stream that ends
    // early.
    template <class Sink>
    void Flush(Sink&& sink) {
        if (filled_ > 0) {
            sink(piece_.data(), filled_);
            filled_ = 0;
        }
    }

private:
    template <class Sink>
    void EncryptBlocks(const std::uint8_t* in, std::size_t blocks, Sink&& sink) {
        while (blocks > 0) {
            const std::size_t step = std::min(blocks, (kFramingPiece - filled_) / kBlock);
            AesCbcBlocks(context_, chain_.data(), in, piece_.data() + filled_, step);
            filled_ += kBlock * step;
            in += kBlock * step;
            blocks -= step;
            if (filled_ == kFramingPiece) {
                Flush(sink);
            }
        }
    }

    std::size_t filled_ = 0;   // bytes of the piece buffer in use
    std::size_t waiting_ = 0;  // bytes of an unfinished block, in block_
};

// Cipher stream to plaintext. The start block is the chain value itself, so the start value is
// never needed; every later block but the last is a data block; the last is the final block, cut
// to its count. A final block whose count is above 16 (only under a wrong key) gives all its 16
// bytes, and the tag check above reports the wrong passphrase.
//
// A caller that knows the layout calls Start, DataBlocks and FinalBlock; one that learns where the
// stream ends only at its end feeds it with Add and ends it with Finish.
class DecryptingChain : private ChainState {
public:
    DecryptingChain(const std::uint8_t* key, std::int32_t keyLength)
        : ChainState(key, keyLength, false) {}

    void Start(const std::uint8_t* startBlock) { std::copy_n(startBlock, kBlock, chain_.begin()); }

    // Hands the plaintext to sink a piece at a time.
    template <class Sink>
    void DataBlocks(const std::uint8_t* in, std::size_t blocks, Sink&& sink) {
        while (blocks > 0) {
            const std::size_t step = std::min(blocks, kFramingPiece / kBlock);
            AesCbcBlocks(context_, chain_.data(), in, piece_.data(), step);
            sink(piece_.data(), kBlock * step);
            in += kBlock * step;
            blocks -= step;
        }
    }

    template <class Sink>
    void FinalBlock(const std::uint8_t* in, Sink&& sink) {
        std::copy_n(in, kBlock, block_.begin());
        AesCbcBlock(context_, chain_.data(), block_.data());
        const std::size_t count = block_[kBlock - 1];
        sink(block_.data(), std::min(count, kBlock));
    }

    // Cipher bytes in pieces of any length. Each whole block is held back, still encrypted, until
    // the next one shows that it is not the final block.
    template <class Sink>
    void Add(const std::uint8_t* data, std::size_t count, Sink&& sink) {
        while (count > 0) {
            if (waiting_ > 0 || count < kBlock) {
                const std::size_t take = std::min(count, kBlock - waiting_);
                std::copy_n(data, take, pending_.begin() + waiting_);
                waiting_ += take;
                data += take;
                count -= take;
                if (waiting_ == kBlock) {
                    waiting_ = 0;
                    TakeBlocks(pending_.data(), 1, sink);
                }
                continue;
            }
            const std::size_t blocks = count / kBlock;
            TakeBlocks(data, blocks, sink);
            data += kBlock * blocks;
            count -= kBlock * blocks;
        }
    }

    // The stream has ended: the block held back is the final block. Bytes after the last whole
    // block are never used. Raises ECipherException when there were not two whole blocks.
    template <class Sink>
    void Finish(Sink&& sink) {
        if (!started_ || !holding_) {
            throw ECipherException(kInvalidFileFormatMessage);
        }
        holding_ = false;
        FinalBlock(held_.data(), sink);
    }

private:
    // Whole blocks in stream order, at least one.
    template <class Sink>
    void TakeBlocks(const std::uint8_t* in, std::size_t blocks, Sink&& sink) {
        if (!started_) {
            Start(in);
            started_ = true;
            in += kBlock;
            --blocks;
        }
        if (blocks == 0) {
            return;
        }
        if (holding_) {
            DataBlocks(held_.data(), 1, sink);
        }
        DataBlocks(in, blocks - 1, sink);
        std::copy_n(in + kBlock * (blocks - 1), kBlock, held_.begin());
        holding_ = true;
    }

    Block pending_{};  // bytes of an unfinished block
    Block held_{};     // the last whole block, not yet known to be a data block
    std::size_t waiting_ = 0;
    bool started_ = false;
    bool holding_ = false;
};

}  // namespace vorlix::framing
