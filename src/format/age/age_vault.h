#pragma once

// The strong vault: an age file (version 1) with exactly one passphrase (scrypt) recipient,
// ASCII-armored so that the vault stays a text file, whose payload is the document's bytes exactly
// (no tag line): any age tool opens it with the passphrase. The key comes from scrypt, slow and
// memory-hard, with a fresh salt for every file, and every byte is authenticated: the header by
// its MAC, the payload chunk by chunk (STREAM), so a changed or cut file is refused as damaged,
// never opened as garbled text. Reading also accepts unarmored age files.
//
// A classic vault is the other format (vault_document.h); which one a file holds is told from its
// first bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "format/exceptions.h"
#include "format/open_outcome.h"
#include "format/vault_format.h"

namespace vorlix {

// The scrypt work factor (log2 of its cost parameter N) of new strong vaults: about half a second
// and 256 MiB.
inline constexpr int kAgeWorkFactor = 18;
// The highest work factor a vault may ask for to be opened, as age itself reads by default: a
// planted file must not take minutes or more memory than a desktop has (22 is about 8 s and
// 4 GiB). Work factors from 1 up to this are read.
inline constexpr int kAgeMaxWorkFactor = 22;

// Judges the length of a strong vault's payload (what follows the header, the armor taken off),
// which needs no key: a payload shorter than its nonce, one without chunks, one whose last chunk
// is shorter than its tag, or one that ends in an empty chunk after others cannot be one that
// opens, and throws AgeFormatError with the reason that opening it gives.
void CheckAgePayloadLength(std::uint64_t length);

// The passphrase's part of one new age file: a fresh random salt and the key that scrypt derives
// from the passphrase with it, which wraps that file's key. age files never share a salt, so each
// file written needs one of its own, made by the slow derivation; a writer that must not wait has
// it made beforehand (AgeWrapSupply). Move-only; the key is wiped on destruction.
class AgeFileWrap {
public:
    // Draws the salt and runs scrypt at 2^workFactor (about 0.5 s and 256 MiB at 18). Throws
    // CryptoLibraryError when the library fails, std::invalid_argument for a work factor outside
    // 1..kAgeMaxWorkFactor (a vault that could not be opened again).
    static AgeFileWrap Derive(std::string_view passphrase, int workFactor = kAgeWorkFactor);

    AgeFileWrap(AgeFileWrap&& other) noexcept;
    AgeFileWrap& operator=(AgeFileWrap&& other) noexcept;
    ~AgeFileWrap();

    int WorkFactor() const noexcept { return workFactor_; }
    const std::array<std::uint8_t, 16>& Salt() const noexcept { return salt_; }
    const std::array<std::uint8_t, 32>& Key() const noexcept { return key_; }

private:
    AgeFileWrap() = default;
    std::array<std::uint8_t, 16> salt_{};
    std::array<std::uint8_t, 32> key_{};
    int workFactor_ = 0;
};

// Writes a strong vault as the document arrives piece by piece: Add the pieces in order, then
// Finish. The text pieces handed to write, joined, are an armored age file whose payload is the
// pieces joined. Each sealer draws a fresh file key and payload nonce and spends the wrap it is
// given, so no two files share either. Throws CryptoLibraryError when the library fails. Its
// working state (file key, payload key, the chunk being filled) is wiped on destruction.
class AgeSealer {
public:
    using Writer = std::function<void(std::string_view text)>;

    AgeSealer(AgeFileWrap wrap, Writer write);
    AgeSealer(const AgeSealer&) = delete;
    AgeSealer& operator=(const AgeSealer&) = delete;
    ~AgeSealer();

    void Add(std::string_view document);
    // Writes the last chunk and the armor's end; nothing may be added afterwards.
    void Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The whole armored strong vault of document, under wrap.
std::string EncryptAgeDocument(std::string_view document, AgeFileWrap wrap);

// A passphrase that opens strong vaults. The derivation is the slow step, so the key derived for
// the last stanza opened is remembered with its salt and work factor: reading the same file again
// (a check pass, then an output pass) derives only once. Everything is wiped on destruction.
class AgePassphrase {
public:
    explicit AgePassphrase(std::string_view passphrase);
    AgePassphrase(const AgePassphrase&) = delete;
    AgePassphrase& operator=(const AgePassphrase&) = delete;
    ~AgePassphrase();

    // The key scrypt derives from the passphrase with salt at 2^workFactor; derived once per salt
    // and work factor. Throws CryptoLibraryError when the library fails.
    const std::array<std::uint8_t, 32>& WrapKey(const std::array<std::uint8_t, 16>& salt,
                                                int workFactor);

private:
    struct Cache;
    std::string passphrase_;
    std::unique_ptr<Cache> cache_;
};

// Opens a strong vault that arrives piece by piece, in pieces of any length, armored or not (told
// from its first bytes): Add the pieces in order, then Finish. Once the header has come, a work
// factor outside 1..maxWorkFactor throws AgeWorkFactorError, then the scrypt stanza is unlocked
// with the passphrase (the slow step): a passphrase that does not unlock it makes the state
// WrongPassphrase and the rest is ignored; otherwise the header MAC is checked and the state is
// Opened. The payload goes to write a chunk at a time, each only after its tag has been checked
// and once the next byte shows whether it is the last (so the last chunk is written by Finish).
// Anything damaged throws AgeFormatError, from the Add that brings it or from Finish (a cut
// file); what was written before stays written, and every later Add or Finish throws the same.
// The file is judged in the order of its bytes, so how it is cut into pieces changes neither the
// outcome nor what is written. The working state is wiped on destruction.
class AgeOpener {
public:
    using Writer = std::function<void(std::string_view document)>;

    AgeOpener(AgePassphrase& passphrase, Writer write, int maxWorkFactor = kAgeMaxWorkFactor);
    AgeOpener(const AgeOpener&) = delete;
    AgeOpener& operator=(const AgeOpener&) = delete;
    ~AgeOpener();

    void Add(std::string_view fileBytes);
    // The end of the file: Opened or WrongPassphrase (a file that ends before its header is
    // complete, or inside its payload, throws AgeFormatError).
    OpenOutcome Finish();
    OpenOutcome Current() const noexcept;
    // The work factor the header asks for, once the header has come; 0 before.
    int WorkFactor() const noexcept;

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

struct AgeDecryptedDocument {
    OpenOutcome outcome = OpenOutcome::Undecided;  // Opened or WrongPassphrase
    std::string document;                          // empty unless opened
    int workFactor = 0;
};

// The whole file at once, through an AgeOpener; throws as it does.
AgeDecryptedDocument DecryptAgeDocument(std::string_view fileBytes, AgePassphrase& passphrase,
                                        int maxWorkFactor = kAgeMaxWorkFactor);

}  // namespace vorlix
