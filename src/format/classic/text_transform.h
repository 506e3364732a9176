#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vorlix {

// Text to text through the cipher stream and Base64. Encrypting: plaintext -> cipher stream ->
// Base64 vault text; raises nothing but memory exhaustion. Decrypting: vault text -> bytes ->
// plaintext; lets through Exception("Invalid Base64 Character") and ECipherException("Invalid file
// format"). Working buffers that held plaintext are wiped before the call returns, also on an
// exception.
std::string TransformText(std::string_view text, const std::uint8_t* key, std::int32_t keyLength,
                          bool encrypt);

// Encrypting a plaintext given as consecutive pieces (the tag line and the document, say): the
// vault text that TransformText makes of the pieces joined, without joining them.
std::string EncryptTextPieces(std::span<const std::string_view> plaintext, const std::uint8_t* key,
                              std::int32_t keyLength);

// Encrypting a plaintext that arrives piece by piece, the vault text leaving piece by piece, so
// that neither exists whole: Add the pieces in order, then Finish. The pieces handed to write,
// joined, are the vault text that TransformText makes of the plaintext pieces joined. Each sealer
// draws a fresh start value; its working state is wiped when it is destroyed.
class TextSealer {
public:
    using Writer = std::function<void(std::string_view vaultText)>;

    TextSealer(const std::uint8_t* key, std::int32_t keyLength, Writer write);
    TextSealer(const TextSealer&) = delete;
    TextSealer& operator=(const TextSealer&) = delete;
    ~TextSealer();

    void Add(std::string_view plaintext);
    // Writes the rest of the vault text; nothing may be added afterwards.
    void Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Decrypting a vault text that arrives piece by piece, in pieces of any length, the plaintext
// leaving piece by piece, so that neither exists whole: Add the pieces in order, then Finish. The
// pieces handed to write, joined, are the plaintext that TransformText gives for the vault text
// pieces joined. A Base64 error comes out of the Add that brings it (or out of Finish for a short
// last group), a cipher stream too short out of Finish; what was written before stays written. The
// working state is wiped when the opener is destroyed.
class StreamOpener {
public:
    using Writer = std::function<void(std::string_view plaintext)>;

    StreamOpener(const std::uint8_t* key, std::int32_t keyLength, Writer write);
    StreamOpener(const StreamOpener&) = delete;
    StreamOpener& operator=(const StreamOpener&) = delete;
    ~StreamOpener();

    void Add(std::string_view vaultText);
    // Writes the rest of the plaintext; nothing may be added afterwards.
    void Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// The same, collecting the plaintext: Finish gives the plaintext that TransformText gives for the
// pieces joined. sizeHint, the length of the whole vault text when it is known, lets the plaintext
// be made to size at once. Buffers that held plaintext are wiped, also when the opener is dropped
// unfinished.
class TextOpener {
public:
    TextOpener(const std::uint8_t* key, std::int32_t keyLength, std::size_t sizeHint = 0);
    TextOpener(const TextOpener&) = delete;
    TextOpener& operator=(const TextOpener&) = delete;
    ~TextOpener();

    void Add(std::string_view vaultText);
    // Nothing may be added afterwards.
    std::string Finish();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

// Checks the layout of a vault text that arrives piece by piece, without a key: Add raises the
// Base64 errors and Finish the cipher stream too short exactly as decrypting the pieces joined
// would, under any key. Nothing is decrypted, and only a piece at a time is held.
class LayoutChecker {
public:
    LayoutChecker();
    LayoutChecker(const LayoutChecker&) = delete;
    LayoutChecker& operator=(const LayoutChecker&) = delete;
    ~LayoutChecker();

    void Add(std::string_view vaultText);
    // The length of the cipher stream in bytes; nothing may be added afterwards.
    std::size_t Finish();
    // The same for a text checked in two parts at once, each by a checker of its own: this one
    // took the second part, which begins at a multiple of four characters, and head took the
    // whole first part. Raises what Finish would raise for the text joined, when neither part
    // raised before. Throws std::logic_error when head stopped inside a group of four.
    std::size_t FinishAfter(const LayoutChecker& head);

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace vorlix
