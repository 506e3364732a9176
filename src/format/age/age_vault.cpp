#include "format/age/age_vault.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "crypto/age_primitives.h"
#include "crypto/secure_wipe.h"
#include "format/age/age_armor.h"
#include "format/age/age_header.h"

namespace vorlix {

namespace {

using Key = std::array<std::uint8_t, 32>;
using FileKey = std::array<std::uint8_t, 16>;
using Salt = std::array<std::uint8_t, 16>;

constexpr std::size_t kPayloadNonceLength = 16;
constexpr std::size_t kChunkLength = 64 * 1024;
constexpr std::size_t kSealedChunkLength = kChunkLength + kPoly1305TagLength;
// What the payload's shape tells without the key, in the words of a damaged file's reason.
constexpr std::string_view kEndsBeforePayload = "the file ends before its payload";
constexpr std::string_view kPayloadWithoutChunks = "payload without chunks";
constexpr std::string_view kChunkTooShort = "payload chunk too short";
constexpr std::string_view kEmptyLastChunk = "empty last chunk";
constexpr std::string_view kScryptSaltLabel = "age-encryption.org/v1/scrypt";
// The stanza body is the file key sealed under the wrap key, with a nonce of zeros: the wrap key
// is new for every salt, so it seals only this one message.
constexpr std::array<std::uint8_t, kChaChaNonceLength> kWrapNonce{};

ByteView View(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}
std::string_view Text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Runs work, turning a failure of the cryptographic library into the vault layer's error.
template <class Work>
decltype(auto) LibraryCalls(Work&& work) {
    try {
        return work();
    } catch (const CryptoPrimitiveError& error) {
        throw CryptoLibraryError(error.what());
    }
}

// Wipes a key held in an array when the scope ends.
template <std::size_t Length>
class WipedKey {
public:
    WipedKey() = default;
    WipedKey(const WipedKey&) = delete;
    WipedKey& operator=(const WipedKey&) = delete;
    ~WipedKey() { SecureWipe(bytes.data(), bytes.size()); }
    std::array<std::uint8_t, Length> bytes{};
};

Key DeriveWrapKey(std::string_view passphrase, const Salt& salt, int workFactor) {
    std::string labelledSalt(kScryptSaltLabel);
    labelledSalt.append(Text(salt));
    Key key{};
    Scrypt(View(passphrase), View(labelledSalt), workFactor, key);
    return key;
}

// The STREAM nonce of a payload chunk: an 11-byte big-endian chunk counter, then 1 for the last
// chunk and 0 for the others.
class ChunkNonce {
public:
    const std::array<std::uint8_t, kChaChaNonceLength>& For(bool last) {
        bytes_.back() = last ? 1 : 0;
        return bytes_;
    }
    void Next() {
        for (std::size_t i = bytes_.size() - 1; i-- > 0;) {
            if (++bytes_[i] != 0) {
                return;
            }
        }
        throw AgeFormatError("payload too long");
    }
    bool First() const noexcept { return first_; }
    void Started() noexcept { first_ = false; }

private:
    std::array<std::uint8_t, kChaChaNonceLength> bytes_{};
    bool first_ = true;
};

}  // namespace

void CheckAgePayloadLength(std::uint64_t length) {
    if (length < kPayloadNonceLength) {
        throw AgeFormatError(kEndsBeforePayload);
    }
    const std::uint64_t sealed = length - kPayloadNonceLength;
    if (sealed == 0) {
        throw AgeFormatError(kPayloadWithoutChunks);
    }
    // Every chunk but the last is full; a last chunk as long as a full one leaves nothing over.
    const std::uint64_t last = sealed % kSealedChunkLength;
    if (last != 0 && last < kPoly1305TagLength) {
        throw AgeFormatError(kChunkTooShort);
    }
    if (last == kPoly1305TagLength && sealed > kSealedChunkLength) {
        throw AgeFormatError(kEmptyLastChunk);
    }
}

// ---- The wrap -----------------------------------------------------------------------------------

AgeFileWrap AgeFileWrap::Derive(std::string_view passphrase, int workFactor) {
    if (workFactor < 1 || workFactor > kAgeMaxWorkFactor) {
        throw std::invalid_argument("AgeFileWrap: work factor out of range");
    }
    return LibraryCalls([&] {
        AgeFileWrap wrap;
        RandomBytes(wrap.salt_);
        wrap.key_ = DeriveWrapKey(passphrase, wrap.salt_, workFactor);
        wrap.workFactor_ = workFactor;
        return wrap;
    });
}

AgeFileWrap::AgeFileWrap(AgeFileWrap&& other) noexcept
    : salt_(other.salt_), key_(other.key_), workFactor_(other.workFactor_) {
    SecureWipe(other.key_.data(), other.key_.size());
    other.workFactor_ = 0;
}

AgeFileWrap& AgeFileWrap::operator=(AgeFileWrap&& other) noexcept {
    if (this != &other) {
        salt_ = other.salt_;
        key_ = other.key_;
        workFactor_ = other.workFactor_;
        SecureWipe(other.key_.data(), other.key_.size());
        other.workFactor_ = 0;
    }
    return *this;
}

AgeFileWrap::~AgeFileWrap() {
    SecureWipe(key_.data(), key_.size());
}

// ---- Writing ------------------------------------------------------------------------------------

struct AgeSealer::Work {
    explicit Work(Writer writer) : write(std::move(writer)) {}
    ~Work() { SecureWipe(payloadKey.data(), payloadKey.size()); }

    // Seals the chunk that waits, writes it out and starts the next one.
    void SealChunk(bool last) {
        sealed.resize(chunk.size() + kPoly1305TagLength);
        ChaChaPolySeal(payloadKey, nonce.For(last), chunk, sealed);
        SecureWipe(chunk.data(), chunk.size());
        chunk.clear();
        nonce.Next();
        armor.Add(Text(sealed), text);
        Flush();
    }
    void Flush() {
        write(text);
        text.clear();
    }

    Writer write;
    age::ArmorEncoder armor;
    Key payloadKey{};
    ChunkNonce nonce;
    SecretBytes chunk;  // the plaintext of the chunk being filled
    std::vector<std::uint8_t> sealed;
    std::string text;
    bool finished = false;
};

AgeSealer::AgeSealer(AgeFileWrap wrap, Writer write)
    : work_(std::make_unique<Work>(std::move(write))) {
    if (wrap.WorkFactor() < 1) {
        throw std::invalid_argument("AgeSealer: the wrap was spent already");
    }
    LibraryCalls([&] {
        WipedKey<16> fileKey;
        RandomBytes(fileKey.bytes);
        std::array<std::uint8_t, 16 + kPoly1305TagLength> wrapped{};
        ChaChaPolySeal(wrap.Key(), kWrapNonce, fileKey.bytes, wrapped);
        std::string header =
            age::ScryptHeaderMacInput(wrap.Salt(), wrap.WorkFactor(), Text(wrapped));
        WipedKey<32> macKey;
        macKey.bytes = HkdfSha256(fileKey.bytes, {}, "header");
        const Key mac = HmacSha256(macKey.bytes, View(header));
        header.append(" ").append(age::EncodeBase64(mac, /*padded=*/false)).append("\n");
        std::array<std::uint8_t, kPayloadNonceLength> nonce{};
        RandomBytes(nonce);
        work_->payloadKey = HkdfSha256(fileKey.bytes, nonce, "payload");
        work_->chunk.reserve(kChunkLength);
        work_->armor.Add(header, work_->text);
        work_->armor.Add(Text(nonce), work_->text);
        work_->Flush();
    });
}

AgeSealer::~AgeSealer() = default;

void AgeSealer::Add(std::string_view document) {
    if (work_->finished) {
        throw std::logic_error("AgeSealer: Add after Finish");
    }
    LibraryCalls([&] {
        while (!document.empty()) {
            // A full chunk is sealed only once more follows: the last chunk is marked as such,
            // and a document that ends on a chunk boundary ends with a full last chunk.
            if (work_->chunk.size() == kChunkLength) {
                work_->SealChunk(/*last=*/false);
            }
            const std::size_t take = std::min(document.size(), kChunkLength - work_->chunk.size());
            const ByteView piece = View(document.substr(0, take));
            work_->chunk.insert(work_->chunk.end(), piece.begin(), piece.end());
            document.remove_prefix(take);
        }
    });
}

void AgeSealer::Finish() {
    if (work_->finished) {
        throw std::logic_error("AgeSealer: Finish twice");
    }
    work_->finished = true;
    LibraryCalls([&] {
        work_->SealChunk(/*last=*/true);
        work_->armor.Finish(work_->text);
        work_->Flush();
    });
}

std::string EncryptAgeDocument(std::string_view document, AgeFileWrap wrap) {
    std::string file;
    // Armor: 4 characters for 3 bytes and a line feed for 64 of them, plus header and tags.
    file.reserve(document.size() / 3 * 4 * 65 / 64 + document.size() / kChunkLength * 23 + 512);
    AgeSealer sealer(std::move(wrap), [&file](std::string_view text) { file.append(text); });
    sealer.Add(document);
    sealer.Finish();
    return file;
}

// ---- The passphrase -----------------------------------------------------------------------------

struct AgePassphrase::Cache {
    ~Cache() { SecureWipe(key.data(), key.size()); }
    bool valid = false;
    Salt salt{};
    int workFactor = 0;
    Key key{};
};

AgePassphrase::AgePassphrase(std::string_view passphrase)
    : passphrase_(passphrase), cache_(std::make_unique<Cache>()) {}

AgePassphrase::~AgePassphrase() {
    SecureWipe(passphrase_);
}

const std::array<std::uint8_t, 32>& AgePassphrase::WrapKey(const std::array<std::uint8_t, 16>& salt,
                                                           int workFactor) {
    if (!cache_->valid || cache_->salt != salt || cache_->workFactor != workFactor) {
        cache_->valid = false;
        cache_->key = LibraryCalls([&] { return DeriveWrapKey(passphrase_, salt, workFactor); });
        cache_->salt = salt;
        cache_->workFactor = workFactor;
        cache_->valid = true;
    }
    return cache_->key;
}

// ---- Reading ------------------------------------------------------------------------------------

struct AgeOpener::Work {
    Work(AgePassphrase& key, Writer writer, int bound)
        : passphrase(key), write(std::move(writer)), maxWorkFactor(bound) {}
    ~Work() {
        SecureWipe(fileKey.data(), fileKey.size());
        SecureWipe(payloadKey.data(), payloadKey.size());
    }

    void Add(std::string_view bytes);
    OpenOutcome Finish();
    // The age file's own bytes, the armor taken off.
    void Feed(std::string_view bytes);
    void Unlock();
    // Opens a sealed chunk into plain; false when its tag does not match.
    bool OpenChunk(std::string_view sealedChunk, bool last);
    void Release();

    AgePassphrase& passphrase;
    Writer write;
    int maxWorkFactor;

    enum class Form { Unknown, Binary, Armored } form = Form::Unknown;
    age::ArmorDecoder armor;
    std::string decoded;
    age::HeaderReader header;
    OpenOutcome state = OpenOutcome::Undecided;
    int workFactor = 0;
    FileKey fileKey{};
    std::string payloadNonce;
    Key payloadKey{};
    ChunkNonce nonce;
    // Sealed bytes not yet opened: at most one chunk and the byte that shows whether another
    // follows.
    std::string pending;
    SecretBytes plain;
    std::exception_ptr failure;
    bool finished = false;
};

void AgeOpener::Work::Add(std::string_view bytes) {
    if (form == Form::Unknown && !bytes.empty()) {
        // A binary age file starts with its version line; anything else is read as armor, which
        // tells a file that is neither.
        const char first = bytes.front();
        form = first == '-' || age::IsArmorWhitespace(first) ? Form::Armored : Form::Binary;
    }
    if (form != Form::Armored) {
        Feed(bytes);
        return;
    }
    // A line at a time: each line's bytes reach the header and the payload before the next line
    // is looked at, so the file is judged in the order of its bytes, however it is cut into
    // pieces, and a large piece is never held decoded whole.
    while (!bytes.empty() && state != OpenOutcome::WrongPassphrase) {
        const std::size_t lineEnd = bytes.find('\n');
        const std::size_t take = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        armor.Add(bytes.substr(0, take), decoded);
        bytes.remove_prefix(take);
        Feed(decoded);
        decoded.clear();
    }
}

void AgeOpener::Work::Feed(std::string_view bytes) {
    if (state == OpenOutcome::WrongPassphrase) {
        return;
    }
    if (!header.Complete()) {
        bytes.remove_prefix(header.Add(bytes));
        if (!header.Complete()) {
            return;
        }
        Unlock();
        if (state == OpenOutcome::WrongPassphrase) {
            return;
        }
    }
    if (payloadNonce.size() < kPayloadNonceLength) {
        const std::size_t take = std::min(bytes.size(), kPayloadNonceLength - payloadNonce.size());
        payloadNonce.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (payloadNonce.size() < kPayloadNonceLength) {
            return;
        }
        payloadKey = HkdfSha256(fileKey, View(payloadNonce), "payload");
        SecureWipe(fileKey.data(), fileKey.size());
    }
    while (!bytes.empty()) {
        const std::size_t take = std::min(bytes.size(), kSealedChunkLength + 1 - pending.size());
        pending.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (pending.size() <= kSealedChunkLength) {
            continue;
        }
        // A whole chunk with more after it: not the last, unless the file goes on past its end.
        const std::string_view chunk = std::string_view(pending).substr(0, kSealedChunkLength);
        if (OpenChunk(chunk, /*last=*/false)) {
            Release();
        } else if (OpenChunk(chunk, /*last=*/true)) {
            Release();
            throw AgeFormatError("data after the payload's last chunk");
        } else {
            throw AgeFormatError("payload chunk fails its authentication");
        }
        pending.erase(0, kSealedChunkLength);
    }
}

void AgeOpener::Work::Unlock() {
    const age::Header& result = header.Result();
    const age::ScryptStanza stanza = age::ReadScryptStanza(result);
    workFactor = stanza.workFactor;
    if (workFactor < 1 || workFactor > maxWorkFactor) {
        throw AgeWorkFactorError(workFactor, maxWorkFactor);
    }
    const Key& wrapKey = passphrase.WrapKey(stanza.salt, workFactor);
    if (!ChaChaPolyOpen(wrapKey, kWrapNonce, View(stanza.body), fileKey)) {
        state = OpenOutcome::WrongPassphrase;
        return;
    }
    WipedKey<32> macKey;
    macKey.bytes = HkdfSha256(fileKey, {}, "header");
    const Key mac = HmacSha256(macKey.bytes, View(result.macInput));
    if (!ConstantTimeEqual(mac, result.mac)) {
        throw AgeFormatError("header MAC mismatch");
    }
    state = OpenOutcome::Opened;
}

bool AgeOpener::Work::OpenChunk(std::string_view sealedChunk, bool last) {
    plain.resize(sealedChunk.size() - kPoly1305TagLength);
    return ChaChaPolyOpen(payloadKey, nonce.For(last), View(sealedChunk), plain);
}

void AgeOpener::Work::Release() {
    nonce.Next();
    nonce.Started();
    write(Text(plain));
    SecureWipe(plain.data(), plain.size());
}

OpenOutcome AgeOpener::Work::Finish() {
    if (form == Form::Unknown) {
        throw AgeFormatError("empty file");
    }
    if (form == Form::Armored && state != OpenOutcome::WrongPassphrase) {
        armor.Finish(decoded);
        Feed(decoded);
        decoded.clear();
    }
    if (!header.Complete()) {
        throw AgeFormatError("the file ends inside its header");
    }
    if (state == OpenOutcome::WrongPassphrase) {
        return state;
    }
    if (payloadNonce.size() < kPayloadNonceLength) {
        throw AgeFormatError(kEndsBeforePayload);
    }
    if (pending.empty()) {
        throw AgeFormatError(nonce.First() ? kPayloadWithoutChunks
                                           : "the payload ends without its last chunk");
    }
    if (pending.size() < kPoly1305TagLength) {
        throw AgeFormatError(kChunkTooShort);
    }
    if (pending.size() == kSealedChunkLength && OpenChunk(pending, /*last=*/false)) {
        Release();
        throw AgeFormatError("the payload ends without its last chunk");
    }
    if (!OpenChunk(pending, /*last=*/true)) {
        throw AgeFormatError("payload chunk fails its authentication");
    }
    // Only an empty payload is sealed as one empty chunk; an empty last chunk after others is
    // not how the format ends a payload.
    if (plain.empty() && !nonce.First()) {
        throw AgeFormatError(kEmptyLastChunk);
    }
    Release();
    pending.clear();
    return state;
}

AgeOpener::AgeOpener(AgePassphrase& passphrase, Writer write, int maxWorkFactor)
    : work_(std::make_unique<Work>(passphrase, std::move(write), maxWorkFactor)) {}

AgeOpener::~AgeOpener() = default;

void AgeOpener::Add(std::string_view fileBytes) {
    if (work_->failure) {
        std::rethrow_exception(work_->failure);
    }
    if (work_->finished) {
        throw std::logic_error("AgeOpener: Add after Finish");
    }
    try {
        LibraryCalls([&] { work_->Add(fileBytes); });
    } catch (...) {
        // A file found damaged stays damaged: what follows is not read as if it were sound.
        work_->failure = std::current_exception();
        throw;
    }
}

OpenOutcome AgeOpener::Finish() {
    if (work_->failure) {
        std::rethrow_exception(work_->failure);
    }
    if (work_->finished) {
        throw std::logic_error("AgeOpener: Finish twice");
    }
    work_->finished = true;
    try {
        return LibraryCalls([&] { return work_->Finish(); });
    } catch (...) {
        work_->failure = std::current_exception();
        throw;
    }
}

OpenOutcome AgeOpener::Current() const noexcept {
    return work_->state;
}

int AgeOpener::WorkFactor() const noexcept {
    return work_->workFactor;
}

AgeDecryptedDocument DecryptAgeDocument(std::string_view fileBytes, AgePassphrase& passphrase,
                                        int maxWorkFactor) {
    // The payload is never longer than the file: with that room, the document never moves, so no
    // stale copy of it is left behind in freed memory.
    std::string document;
    ScopedWipe wipe(document);
    document.reserve(fileBytes.size());
    AgeOpener opener(
        passphrase, [&document](std::string_view piece) { document.append(piece); }, maxWorkFactor);
    opener.Add(fileBytes);
    AgeDecryptedDocument result;
    result.outcome = opener.Finish();
    result.workFactor = opener.WorkFactor();
    if (result.outcome == OpenOutcome::Opened) {
        result.document = std::move(document);
    }
    return result;
}

}  // namespace vorlix
