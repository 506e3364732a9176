// The strong vault format (an armored age file with one scrypt recipient) through the built
// vorlix-vault, and both ways with the system's age. Vaults written here use a small work factor
// (--work-factor), so that each derivation takes a millisecond; files made by age use its own, 18.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "format/classic/base64.h"
#include "format/classic/vault_document.h"
#include "storage/vault_file.h"
#include "support/age_files.h"
#include "vault_fixture.h"

namespace vorlix::cli::test {
namespace {

constexpr std::string_view kBegin = "-----BEGIN AGE ENCRYPTED FILE-----\n";
constexpr std::string_view kEnd = "-----END AGE ENCRYPTED FILE-----\n";
const std::string kSystemAge = "/usr/bin/age";

// A document of every byte value and line break kind, several age chunks (64 KiB) long.
std::string MixedDocument() {
    return "CR LF\r\nlone LF\nlone CR\r" + AllByteValues() + LargeDocument();
}

// ASCII armor of bytes: standard Base64 with padding, in lines of 64 columns, between the lines.
std::string Armor(std::string_view bytes) {
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EncodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                 reinterpret_cast<std::uint8_t*>(text.data()));
    std::string armored(kBegin);
    for (std::size_t at = 0; at < text.size(); at += 64) {
        armored += text.substr(at, 64) + "\n";
    }
    return armored + std::string(kEnd);
}

using vorlix::test::Unarmor;

class StrongVaultTest : public VaultToolTest {
protected:
    static constexpr std::string_view kSmallWorkFactor = "10";

    // Seals document into the default vault as a strong vault under the passphrase in file p.
    void SealStrong(std::string_view document, std::string_view passphrase) const {
        PassphraseFile("p", std::string(passphrase) + "\n");
        const ProgramRun run = Tool({"seal", "--passphrase-file", "p", "--format", "age",
                                     "--work-factor", std::string(kSmallWorkFactor)},
                                    document);
        ASSERT_EQ(run.ending.exitStatus, 0) << run.err;
    }

    ProgramRun Open(const std::string& vault = "Vorlix.bin") const {
        return Tool({"open", "--passphrase-file", "p", vault});
    }

    std::string CheckReport(std::size_t bytes, std::string_view workFactor) const {
        return "Vorlix.bin: strong vault (age format, armored) of " + std::to_string(bytes) +
               " bytes, scrypt work factor " + std::string(workFactor) +
               ": armor and header well-formed\n";
    }
};

TEST_F(StrongVaultTest, SealOpenCheckAndRekeyAStrongVault) {
    const std::string document = MixedDocument();
    SealStrong(document, "strong one");
    const std::string vault = ReadBytes(DefaultVault());
    EXPECT_TRUE(vault.starts_with(kBegin));
    EXPECT_TRUE(vault.ends_with(kEnd));

    const ProgramRun opened = Open();
    ASSERT_EQ(opened.ending.exitStatus, 0) << opened.err;
    EXPECT_TRUE(opened.out == document) << "document changed on its way through the vault";
    EXPECT_EQ(opened.err, "");

    const ProgramRun layout = Tool({"check"});
    EXPECT_EQ(layout.ending.exitStatus, 0) << layout.err;
    EXPECT_EQ(layout.out, CheckReport(vault.size(), kSmallWorkFactor));
    const ProgramRun checked = Tool({"check", "--passphrase-file", "p"});
    EXPECT_EQ(checked.ending.exitStatus, 0) << checked.err;
    EXPECT_EQ(checked.out, CheckReport(vault.size(), kSmallWorkFactor) +
                               "Vorlix.bin: the passphrase opens it, and every byte is authentic; "
                               "the document holds " +
                               std::to_string(document.size()) + " bytes\n");

    // A replacement keeps the format; with no work factor asked for it gets the default, never
    // less.
    const ProgramRun resealed = Tool({"seal", "--passphrase-file", "p"}, "second version");
    ASSERT_EQ(resealed.ending.exitStatus, 0) << resealed.err;
    const ProgramRun relayout = Tool({"check"});
    EXPECT_EQ(relayout.out, CheckReport(ReadBytes(DefaultVault()).size(), "18"));

    PassphraseFile("new", "new one\n");
    const ProgramRun rekeyed = Tool({"rekey", "--passphrase-file", "p", "--new-passphrase-file",
                                     "new", "--work-factor", std::string(kSmallWorkFactor)});
    ASSERT_EQ(rekeyed.ending.exitStatus, 0) << rekeyed.err;
    EXPECT_EQ(Tool({"check"}).out,
              CheckReport(ReadBytes(DefaultVault()).size(), kSmallWorkFactor));
    EXPECT_EQ(Open().ending.exitStatus, 2);
    const ProgramRun reopened = Tool({"open", "--passphrase-file", "new"});
    EXPECT_EQ(reopened.ending.exitStatus, 0) << reopened.err;
    EXPECT_EQ(reopened.out, "second version");

    // Asked for, a replacement takes the other format.
    const ProgramRun toClassic =
        Tool({"seal", "--passphrase-file", "new", "--format", "classic"}, "third version");
    ASSERT_EQ(toClassic.ending.exitStatus, 0) << toClassic.err;
    EXPECT_TRUE(Tool({"check"}).out.starts_with("Vorlix.bin: well-formed vault of "));
    EXPECT_EQ(Tool({"open", "--passphrase-file", "new"}).out, "third version");
}

TEST_F(StrongVaultTest, RekeyFormatConvertsBothWaysKeepingTheDocument) {
    const std::string document = MixedDocument();
    Seal(document, "pw");
    PassphraseFile("p", "pw\n");
    const std::vector<std::string> rekey = {"rekey", "--passphrase-file", "p",
                                            "--new-passphrase-file", "p"};
    const auto rekeyTo = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = rekey;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Tool(arguments);
    };

    // A work factor belongs to the strong format only; nothing changes.
    const std::string classic = ReadBytes(DefaultVault());
    const ProgramRun refused = rekeyTo({"--work-factor", "10"});
    EXPECT_EQ(refused.ending.exitStatus, 1);
    EXPECT_EQ(refused.err, "Error: --work-factor applies to the strong (age) format only\n");
    EXPECT_EQ(ReadBytes(DefaultVault()), classic);

    const ProgramRun toStrong = rekeyTo({"--format", "age", "--work-factor", "10"});
    ASSERT_EQ(toStrong.ending.exitStatus, 0) << toStrong.err;
    EXPECT_TRUE(ReadBytes(DefaultVault()).starts_with(kBegin));
    const ProgramRun opened = Open();
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.err;
    EXPECT_TRUE(opened.out == document);

    const ProgramRun toClassic = rekeyTo({"--format=classic"});
    ASSERT_EQ(toClassic.ending.exitStatus, 0) << toClassic.err;
    // Classic again: the editor's own code opens it.
    std::string vaultText;
    ASSERT_TRUE(ReadVaultFile(DefaultVault(), vaultText));
    VaultKeyBytes key{};
    DeriveVaultKey("pw", key);
    const DecryptedDocument decrypted = DecryptVaultText(vaultText, key);
    EXPECT_EQ(decrypted.outcome, OpenOutcome::Opened);
    EXPECT_TRUE(decrypted.document == document);
}

// Every damage shows before anything of the document goes out, whether it lies in the armor, the
// header or far into the payload; a cut file too. A wrong passphrase is not damage.
TEST_F(StrongVaultTest, DamagedOrCutStrongVaultIsRefusedShowingNothing) {
    SealStrong(LargeDocument(), "pw");
    const std::string intact = ReadBytes(DefaultVault());
    const std::size_t endLine = intact.size() - kEnd.size();
    // A Base64 character of the armor's body changed into another one.
    const auto changed = [&](std::size_t at) {
        std::string text = intact;
        text[at] = text[at] == 'A' ? 'B' : 'A';
        return text;
    };
    // Line n of the body (0 is the first after the BEGIN line).
    const auto line = [&](std::size_t n) { return kBegin.size() + n * 65; };
    const std::size_t lastFullLine = (endLine - kBegin.size()) / 65 - 1;

    // withoutPassphrase: the exit status of check without a passphrase, which sees the armor and
    // the header's layout only; none where a changed character may or may not break the layout.
    const struct {
        std::string what;
        std::string content;
        int exitStatus;
        std::optional<int> withoutPassphrase;
    } cases[] = {
        {"the version line", changed(line(0) + 4), 3, 3},
        {"the scrypt salt", changed(line(0) + 44), 3, std::nullopt},
        {"the header MAC", changed(line(2) + 20), 3, std::nullopt},
        {"the first payload chunk", changed(line(4) + 3), 3, 0},
        {"the last payload chunk", changed(line(lastFullLine) + 20), 3, 0},
        {"a body line one character short", intact.substr(0, line(5)) + intact.substr(line(5) + 1),
         3, 3},
        {"cut after a full body line, the END line kept",
         intact.substr(0, line(lastFullLine)) + std::string(kEnd), 3, 0},
        {"cut inside the payload, no END line", intact.substr(0, intact.size() / 2), 3, 3},
        {"text after the END line", intact + "more\n", 3, 3},
        {"intact, wrong passphrase", intact, 2, 0},
    };
    PassphraseFile("wrong", "Pw\n");
    for (const auto& [what, content, exitStatus, withoutPassphrase] : cases) {
        SCOPED_TRACE(what);
        WriteBytes(DefaultVault(), content);
        if (withoutPassphrase) {
            EXPECT_EQ(Tool({"check"}).ending.exitStatus, *withoutPassphrase);
        }
        const std::string passphrase = exitStatus == 2 ? "wrong" : "p";
        for (const std::string command : {"open", "check", "seal"}) {
            SCOPED_TRACE(command);
            const ProgramRun run =
                Tool({command, "--passphrase-file", passphrase}, "must not be stored");
            EXPECT_EQ(run.ending.exitStatus, exitStatus) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(ReadBytes(DefaultVault()), content);
            if (exitStatus == 3) {
                EXPECT_TRUE(run.err.starts_with("Error: Invalid file format: ")) << run.err;
            } else {
                EXPECT_EQ(run.err, "Error: wrong passphrase\n");
            }
        }
    }
}

// A strong vault cut inside its header, or with a payload too short to hold its nonce and one
// chunk's tag, is damaged by its length alone: check says so without a passphrase too, binary or
// armored. A cut inside the last chunk only the key can tell.
TEST_F(StrongVaultTest, CheckWithoutAPassphraseTellsACutHeaderOrATooShortPayload) {
    SealStrong("four", "pw");
    const std::string binary = Unarmor(ReadBytes(DefaultVault()));
    const std::size_t header = binary.find("\n--- ") + 5 + 43 + 1;
    ASSERT_EQ(binary.size(), header + 16 + 4 + 16);
    const struct {
        std::string what;
        std::size_t length;
        std::string reason;  // check's reason without a passphrase; empty: check passes
    } cases[] = {
        {"inside the version line", 20, "the file ends inside its header"},
        {"inside the stanza", 40, "the file ends inside its header"},
        {"inside the MAC line", header - 1, "the file ends inside its header"},
        {"right after the header", header, "the file ends before its payload"},
        {"inside the nonce", header + 15, "the file ends before its payload"},
        {"after the nonce", header + 16, "payload without chunks"},
        {"inside the chunk's tag", header + 16 + 15, "payload chunk too short"},
        {"inside the last chunk", binary.size() - 1, ""},
    };
    for (const auto& [what, length, reason] : cases) {
        for (const bool armored : {false, true}) {
            SCOPED_TRACE(what + (armored ? ", armored" : ", binary"));
            const std::string cut = binary.substr(0, length);
            WriteBytes(DefaultVault(), armored ? Armor(cut) : cut);
            const ProgramRun layout = Tool({"check"});
            if (reason.empty()) {
                EXPECT_EQ(layout.ending.exitStatus, 0) << layout.err;
            } else {
                EXPECT_EQ(layout.ending.exitStatus, 3);
                EXPECT_EQ(layout.out, "");
                EXPECT_EQ(layout.err, "Error: Invalid file format: " + reason + "\n");
            }
            const ProgramRun opened = Tool({"check", "--passphrase-file", "p"});
            EXPECT_EQ(opened.ending.exitStatus, 3) << opened.err;
            EXPECT_EQ(opened.out, "");
        }
    }
}

// A planted file that asks for more than the bound is refused from its header, before scrypt
// would spend seconds and gigabytes, armored or not, with or without a passphrase.
TEST_F(StrongVaultTest, WorkFactorAboveTheBoundIsRefusedFromTheHeader) {
    // A header of a sound layout (canonical Base64 throughout), a nonce, one payload chunk.
    const std::string canonical43(43, 'A');
    const std::string binary = "age-encryption.org/v1\n-> scrypt AAAAAAAAAAAAAAAAAAAAAA 23\n" +
                               canonical43 + "\n--- " + canonical43 + "\n" +
                               std::string(16 + 17, 'x');
    PassphraseFile("p", "pw\n");
    for (const std::string& content : {binary, Armor(binary)}) {
        SCOPED_TRACE(content.substr(0, 10));
        WriteBytes(DefaultVault(), content);
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"open", "--passphrase-file", "p"},
              std::vector<std::string>{"check"}}) {
            SCOPED_TRACE(arguments.front());
            const ProgramRun run = Tool(arguments);
            EXPECT_EQ(run.ending.exitStatus, 3);
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("23"), std::string::npos) << run.err;
        }
    }
}

// scrypt that cannot have its memory (here, under a limit of the address space the derivation at
// work factor 20 needs, 1 GiB) fails the command as a failure of the cryptographic library: no
// vault is written or replaced, and a vault that asks for it is not called a wrong passphrase.
TEST_F(StrongVaultTest, ScryptWithoutItsMemoryIsAFailureNeverAVault) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory cannot start under an address space "
                    "limit";
#endif
    const auto limited = [&](const std::vector<std::string>& arguments,
                             std::string_view input = {}) {
        std::vector<std::string> shell = {"-c", "ulimit -v 524288 && exec \"$0\" \"$@\"",
                                          VORLIX_VAULT_PROGRAM};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return RunProgramFile("/bin/sh", Folder(), shell, input);
    };
    PassphraseFile("p", "pw\n");
    const std::vector<std::string> sealStrong = {"seal", "--passphrase-file", "p", "--format",
                                                 "age", "--work-factor"};
    const auto sealAt = [&](std::string_view workFactor) {
        std::vector<std::string> arguments = sealStrong;
        arguments.emplace_back(workFactor);
        return limited(arguments, "document");
    };
    const auto expectLibraryFailure = [](const ProgramRun& run) {
        EXPECT_EQ(run.ending.exitStatus, 4) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(run.err.starts_with("Error: scrypt failed")) << run.err;
    };

    // A new vault.
    expectLibraryFailure(sealAt("20"));
    EXPECT_FALSE(fs::exists(DefaultVault()));
    // Under the same limit, a derivation that fits works: the limit leaves the tool room.
    ASSERT_EQ(sealAt(kSmallWorkFactor).ending.exitStatus, 0);
    // A vault replaced.
    const std::string sealed = ReadBytes(DefaultVault());
    expectLibraryFailure(sealAt("20"));
    EXPECT_EQ(ReadBytes(DefaultVault()), sealed);
    // A vault that asks for work factor 20 to be opened: its derivation fails before its stanza
    // is tried.
    const std::string canonical43(43, 'A');
    WriteBytes(DefaultVault(), "age-encryption.org/v1\n-> scrypt AAAAAAAAAAAAAAAAAAAAAA 20\n" +
                                   canonical43 + "\n--- " + canonical43 + "\n" +
                                   std::string(16 + 17, 'x'));
    const std::string planted = ReadBytes(DefaultVault());
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"open", "--passphrase-file", "p"},
          std::vector<std::string>{"check", "--passphrase-file", "p"},
          std::vector<std::string>{"rekey", "--passphrase-file", "p", "--new-passphrase-file",
                                   "p"}}) {
        SCOPED_TRACE(arguments.front());
        expectLibraryFailure(limited(arguments));
        EXPECT_EQ(ReadBytes(DefaultVault()), planted);
    }
}

// The system's age and vorlix-vault read each other's files: the strong vault is a plain age file.
// age asks for passphrases on its terminal only.
TEST_F(StrongVaultTest, TheSystemsAgeAndTheToolOpenEachOthersFiles) {
    if (!fs::exists(kSystemAge)) {
        GTEST_SKIP() << kSystemAge << " is missing (scripts/install-deps installs it)";
    }
    const std::string document = MixedDocument();
    SealStrong(document, "both ways");
    const TerminalSession decrypted = RunFileOnTerminal(
        kSystemAge, ": ", Folder(), {"-d", "-o", "by-age", "Vorlix.bin"}, {"both ways\n"});
    EXPECT_EQ(decrypted.ending.exitStatus, 0) << decrypted.transcript;
    EXPECT_TRUE(ReadBytes(Folder() / "by-age") == document);

    // age asks for the passphrase twice when it encrypts; armored and binary files alike open.
    WriteBytes(Folder() / "document", document);
    const struct {
        std::vector<std::string> options;
        std::string kind;
    } made[] = {{{"-a"}, "armored"}, {{}, "binary"}};
    for (const auto& [options, kind] : made) {
        SCOPED_TRACE(kind);
        std::vector<std::string> arguments = {"-p", "-o", "Vorlix.bin"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("document");
        fs::remove(DefaultVault());
        const TerminalSession encrypted =
            RunFileOnTerminal(kSystemAge, ": ", Folder(), arguments, {"both ways\n", "both ways\n"});
        ASSERT_EQ(encrypted.ending.exitStatus, 0) << encrypted.transcript;

        const ProgramRun checked = Tool({"check"});
        EXPECT_EQ(checked.ending.exitStatus, 0) << checked.err;
        EXPECT_NE(checked.out.find("(age format, " + kind + ")"), std::string::npos)
            << checked.out;
        EXPECT_NE(checked.out.find("work factor 18"), std::string::npos) << checked.out;
        const ProgramRun opened = Open();
        EXPECT_EQ(opened.ending.exitStatus, 0) << opened.err;
        EXPECT_TRUE(opened.out == document);
    }
}

}  // namespace
}  // namespace vorlix::cli::test
