// Opening a strong vault from any bytes: fed whole and fed in small pieces, the opener ends the
// same way, and raises nothing but its two errors; what opens is sealed again and opens to the
// same document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "format/age/age_vault.h"
#include "fuzz_support.h"

namespace vorlix::fuzz {
namespace {

// The passphrase of the seed vaults, and a bound that keeps every derivation quick.
constexpr std::string_view kPassphrase = "correct horse";
// Open hands this bound to every opener, and its handler for AgeWorkFactorError checks that the
// reported factor lies above it.
constexpr int kFuzzMaxWorkFactor = 10;

// Damaged and WorkFactor stand for the two exceptions, the other two for what Finish returns, so a
// thrown end and a returned one compare as one value.
enum class End { Opened, WrongPassphrase, Damaged, WorkFactor };

struct Result {
    End end;
    std::string document;
};

// pieceLength must be above zero, or the loop would never advance. An empty file gets no Add at
// all and goes straight to Finish.
Result Open(std::string_view file, std::size_t pieceLength) {
    static AgePassphrase passphrase(kPassphrase);
    // Damaged is the starting value because the AgeFormatError handler only checks the error and
    // leaves the end as it is.
    Result result{End::Damaged, {}};
    // The callback appends to result by reference, so result is declared before the opener and
    // outlives it.
    AgeOpener opener(
        passphrase, [&](std::string_view piece) { result.document.append(piece); },
        kFuzzMaxWorkFactor);
    try {
        for (std::size_t at = 0; at < file.size(); at += pieceLength) {
            // substr cuts the last piece to what is left: 20 bytes in pieces of 7 arrive as 7, 7
            // and 6.
            opener.Add(file.substr(at, pieceLength));
        }
        const OpenOutcome state = opener.Finish();
        Check(state == opener.Current(), "Finish gives the current state");
        // Undecided would be stored as WrongPassphrase here, so the next check must stay to catch
        // it.
        result.end = state == OpenOutcome::Opened ? End::Opened : End::WrongPassphrase;
        Check(state != OpenOutcome::Undecided, "a finished file is decided");
        if (result.end == End::WrongPassphrase) {
            Check(result.document.empty(), "a wrong passphrase writes nothing");
        }
    } catch (const AgeFormatError& error) {
        Check(error.Message() == kInvalidFileFormatMessage, "a damaged vault has its message");
        Check(!error.Reason().empty(), "a damaged vault says why");
    } catch (const AgeWorkFactorError& error) {
        Check(error.WorkFactor() > kFuzzMaxWorkFactor, "only a work factor above the bound");
        Check(result.document.empty(), "nothing is written before the work factor is checked");
        result.end = End::WorkFactor;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected exception %s: %s\n", typeid(error).name(), error.what());
        Fail("only the opener's two errors leave it");
    }
    return result;
}

}  // namespace
}  // namespace vorlix::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlix;
    using namespace vorlix::fuzz;
    const std::string_view file = AsText(data, size);
    // The added 1 keeps the length above zero for an empty file and still passes any other file in
    // one Add.
    const Result whole = Open(file, file.size() + 1);
    const Result pieces = Open(file, 7);
    Check(whole.end == pieces.end, "pieces of any length end the same way");
    // For any other end only the ends are compared, not what the callback had received by then.
    if (whole.end != End::Opened) {
        return 0;
    }
    Check(whole.document == pieces.document, "pieces of any length open the same document");
    // The same passphrase as in Open seals the document, so the third opening has to end as
    // Opened.
    const std::string resealed =
        EncryptAgeDocument(whole.document, AgeFileWrap::Derive(kPassphrase, 1));
    Check(DetectVaultFormat(resealed) == VaultFormat::Age, "a sealed vault is told as age");
    const Result reopened = Open(resealed, 4096);
    Check(reopened.end == End::Opened && reopened.document == whole.document,
          "a sealed document opens again unchanged");
    return 0;
}
