/*
 * Runs the built vault program as a child process and judges it from outside, by its exit status,
 * its two output streams and the bytes left in the vault file. A typical test seals a document
 * through the fixture, writes passphrase files beside the vault, runs one or more commands and
 * reads the vault again to see whether it changed. The expected statuses are 0 for success, 1 for
 * a usage or passphrase-source error, 2 for a wrong passphrase, 3 for a damaged vault and 4 for a
 * file or stream error. Names given to the program are relative to the test's own folder, and
 * writing a passphrase file under a used name replaces it. A few tests step outside the program,
 * calling the editor's vault functions directly or the system's attribute tools, to check the
 * result independently.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "format/classic/vault_document.h"
#include "storage/vault_file.h"
#include "support/ordinary_user.h"
#include "support/test_support.h"
#include "support/vault_files.h"
#include "vault_fixture.h"

namespace vorlix::cli::test {
namespace {

using vorlix::test::PermissionsOf;

// Takes each document through seal, open and check in turn. Success must be silent apart from the
// document itself, so both streams are compared as well as the statuses.
TEST_F(VaultToolTest, SealThenOpenGivesBackEveryByte) {
    // The sizes matter: 5 MiB / 2 + 7 is 2,621,447 bytes, two whole mebibyte writes and a partial
    // third, while 3 MiB + 5 is 3,145,733 bytes, which Base64 turns into more than 4 Mi
    // characters.
    const std::string documents[] = {
        "",
        "one line, no line end",
        "CR LF\r\nlone LF\nlone CR\rCR LF at the end\r\n",
        std::string("NUL\0inside", 10),
        AllByteValues(),
        LargeDocument(),
        // Open writes standard output a mebibyte at a time: a few of those and a short end.
        LargeDocument((std::size_t{5} << 20) / 2 + 7),
        // A vault large enough to be checked in two halves at once.
        LargeDocument((std::size_t{3} << 20) + 5),
    };
    const std::string passphrase = PassphraseFile("p", "correct horse\n");
    // Some documents run to megabytes, so the trace shows just the first 40 bytes.
    for (const std::string& document : documents) {
        SCOPED_TRACE(testing::PrintToString(document.substr(0, 40)));
        // Without a vault in the way, seal creates the file anew, which is what the permission
        // check below is about; a rewrite would take over the permissions of the old file. On the
        // first pass there is nothing to remove, and fs::remove then returns false without
        // throwing.
        fs::remove(DefaultVault());

        const ProgramRun sealed = Tool({"seal", "--passphrase-file", passphrase}, document);
        ASSERT_EQ(sealed.ending.exitStatus, 0) << sealed.err;
        EXPECT_EQ(sealed.out, "");
        EXPECT_EQ(sealed.err, "");
        EXPECT_EQ(PermissionsOf(DefaultVault()), fs::perms::owner_read | fs::perms::owner_write);

        // The option is joined to its value with an equals sign here and given as two arguments to
        // seal above, so both spellings are exercised.
        const ProgramRun opened = Tool({"open", "--passphrase-file=" + passphrase});
        ASSERT_EQ(opened.ending.exitStatus, 0) << opened.err;
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing megabytes of
        // document, as EXPECT_EQ would.
        EXPECT_TRUE(opened.out == document) << "document changed on its way through the vault";
        EXPECT_EQ(opened.err, "");

        // Without a passphrase check reports on the layout alone. The count it prints must equal
        // the file's size, so the vault is text with nothing uncounted after it.
        const ProgramRun checked = Tool({"check"});
        EXPECT_EQ(checked.out, "Vorlix.bin: well-formed vault of " +
                                   std::to_string(fs::file_size(DefaultVault())) +
                                   " characters\n");
    }
}

// Sealing over an existing vault needs the passphrase that opens it, and the same passphrase then
// protects the new document. The junk put after a NUL byte must neither make the old vault count
// as damaged nor survive in the new one's text.
TEST_F(VaultToolTest, SealReplacesAnExistingVaultUnderItsOwnPassphrase) {
    Seal("first version", "same");
    // The vault text ends at a NUL byte, as in the editor; what follows does not count.
    WriteBytes(DefaultVault(), ReadBytes(DefaultVault()) + std::string("\0junk", 5));
    // One passphrase file does both jobs here: it opens the old vault and seals the replacement.
    // With another passphrase the command would end with status 2, as the wrong-passphrase test
    // shows.
    const ProgramRun replaced =
        Tool({"seal", "--passphrase-file", PassphraseFile("p", "same\n")}, "second version");
    ASSERT_EQ(replaced.ending.exitStatus, 0) << replaced.err;

    const ProgramRun opened = Tool({"open", "--passphrase-file", "p"});
    EXPECT_EQ(opened.ending.exitStatus, 0);
    EXPECT_EQ(opened.out, "second version");
}

// Crosses the two implementations in both directions with one key: the program seals and the
// editor's functions decrypt, then those functions encrypt and the program opens.
TEST_F(VaultToolTest, VaultsAreInterchangeableWithTheEditorsVaultCode) {
    const std::string passphrase = "pass phrase \xC3\xA9";
    // The file ends its line with CR LF, but the key below is derived from the bare passphrase.
    // The two agree only if the program drops both line-end bytes and leaves the two UTF-8 bytes
    // of the accented letter as they are.
    const std::string file = PassphraseFile("p", passphrase + "\r\n");
    VaultKeyBytes key{};
    DeriveVaultKey(passphrase, key);

    // Sealed here, opened as the editor opens it.
    const std::string fromTool = "written by the tool\r\nsecond line";
    // The vault's name stands before the option here, so arguments are accepted in either order. A
    // named vault must also leave the default one uncreated, which the next check confirms.
    ASSERT_EQ(Tool({"seal", "other.vault", "--passphrase-file", file}, fromTool).ending.exitStatus,
              0);
    EXPECT_FALSE(fs::exists(DefaultVault()));
    std::string vaultText;
    ASSERT_TRUE(ReadVaultFile(Folder() / "other.vault", vaultText));
    const DecryptedDocument decrypted = DecryptVaultText(vaultText, key);
    EXPECT_EQ(decrypted.outcome, OpenOutcome::Opened);
    EXPECT_EQ(decrypted.document, fromTool);

    // Saved as the editor saves it, opened here.
    const std::string fromEditor = "written by the editor\r\n\r\n\xE4\xF6\xFC";
    ASSERT_TRUE(
        WriteVaultFile(DefaultVault(), WholeVaultText(EncryptDocumentText(fromEditor, key))));
    // The \"--\" ends the options, so what follows is taken as the vault's name. The document
    // holds the bytes E4 F6 FC, which are not valid UTF-8, and must come back as raw bytes.
    const ProgramRun opened = Tool({"open", "--passphrase-file", file, "--", "Vorlix.bin"});
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.err;
    EXPECT_EQ(opened.out, fromEditor);
}

// Runs the four commands that take a current passphrase against one vault. Even check, which could
// report the layout without a passphrase, must print nothing once the given one proves wrong.
TEST_F(VaultToolTest, WrongPassphraseExitsTwoShowsNothingAndChangesNothing) {
    const std::string document = "the private document";
    Seal(document, "right");
    const std::string before = ReadBytes(DefaultVault());
    // Differs from the real passphrase in the case of one letter, so any folding of case would let
    // it through.
    const std::string wrong = PassphraseFile("wrong", "Right\n");
    // Rekey needs a readable new passphrase, or it could fail for want of one with status 1 and
    // never show how it treats the wrong current passphrase.
    PassphraseFile("new", "new\n");

    const std::vector<std::string> commands[] = {
        {"open", "--passphrase-file", wrong},
        {"check", "--passphrase-file", wrong},
        {"seal", "--passphrase-file", wrong},
        {"rekey", "--passphrase-file", wrong, "--new-passphrase-file", "new"},
    };
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments.front());
        // Every command gets the same input, though only seal has a use for it. The comparison
        // with the bytes read beforehand shows that seal stored none of it.
        const ProgramRun run = Tool(arguments, "a replacement that must not be stored");
        EXPECT_EQ(run.ending.exitStatus, 2);
        EXPECT_EQ(run.err, "Error: wrong passphrase\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(DefaultVault()), before);
    }
}

// Builds damaged variants of a small and a large vault and expects each command to refuse them
// with the exact message. The message tells the kinds of damage apart: text that does not decode
// as Base64, and text that decodes but has no sound cipher stream.
TEST_F(VaultToolTest, DamagedVaultExitsThreeWithTheCodecsMessage) {
    Seal("", "p");
    const std::string intact = ReadBytes(DefaultVault());  // 44 characters
    const std::string passphrase = PassphraseFile("p", "p\n");

    // Sealing again over the vault works because the passphrase stays \"p\"; a different one would
    // be refused as wrong for the existing vault. The same holds for the larger document below.
    Seal(LargeDocument(), "p");
    // Damage far behind the tag line, where a reader that stops early would not look.
    std::string damagedAtTheEnd = ReadBytes(DefaultVault());
    damagedAtTheEnd[damagedAtTheEnd.size() - 100] = ' ';

    // A vault that only reading commands check in two halves at once, split at a group's start
    // near the middle: damage on either side of the split, and a short last group.
    Seal(LargeDocument((std::size_t{3} << 20) + 5), "p");
    const std::string large = ReadBytes(DefaultVault());
    // Guards the premise of the split cases. The document's 3,145,733 bytes plus 8 are padded to
    // 3,145,744, and one more block of 16 makes 3,145,760, which is 4,194,348 characters, just 44
    // above the bound. A smaller document could fall below it and leave the two-halves path
    // untested.
    ASSERT_GE(large.size(), std::size_t{4} << 20);
    // Dividing by 4 and multiplying again rounds down to the start of a Base64 group: 4,194,348 /
    // 2 is 2,097,174, which becomes 2,097,172. The character at half - 1 then ends the group
    // before the split, and the one at half begins the group after it.
    const std::size_t half = large.size() / 2 / 4 * 4;
    std::string damagedBeforeTheSplit = large;
    damagedBeforeTheSplit[half - 1] = '!';
    std::string damagedAfterTheSplit = large;
    damagedAfterTheSplit[half] = '!';

    // The cuts use multiples of 64 characters, which hold 48 bytes or three whole 16-byte blocks,
    // so neither Base64 nor the block size gives them away. Three quarters of 4,194,348 is
    // 3,145,761, rounded down to 3,145,728. The zero-filled case keeps the file's length, but its
    // text ends at the first NUL, at character 1,048,576.
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {damagedAtTheEnd, "Invalid Base64 Character"},
        {damagedBeforeTheSplit, "Invalid Base64 Character"},
        {damagedAfterTheSplit, "Invalid Base64 Character"},
        {large.substr(0, large.size() - 1), "Invalid Base64 Character"},
        {intact + "\n", "Invalid Base64 Character"},  // a text editor added a line end
        {intact.substr(0, 20) + " " + intact.substr(20), "Invalid Base64 Character"},
        {"", "Invalid file format"},
        {intact.substr(0, 40), "Invalid file format"},  // 30 bytes: no room for two blocks
        // Cut, or zero-filled, at a group's start: the final block is gone, in either half of
        // a vault checked in two halves at once.
        {large.substr(0, large.size() * 3 / 4 / 64 * 64), "Invalid file format"},
        {large.substr(0, large.size() / 4 / 64 * 64) +
             std::string(large.size() - large.size() / 4 / 64 * 64, '\0'),
         "Invalid file format"},
    };
    for (const auto& [content, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(content.substr(0, 60)));
        // Written once for the four commands below. Each of them must leave the file as it was, so
        // the next one meets the same damage.
        WriteBytes(DefaultVault(), content);
        for (const std::string command : {"open", "check", "seal", "rekey"}) {
            SCOPED_TRACE(command);
            std::vector<std::string> arguments = {command, "--passphrase-file", passphrase};
            // Rekey needs a source for the new passphrase, since without one it stops with status
            // 1 when there is no terminal. The option cannot simply be given to all four commands,
            // because open rejects it as a usage error.
            if (command == "rekey") {
                arguments.insert(arguments.end(), {"--new-passphrase-file", passphrase});
            }
            const ProgramRun run = Tool(arguments, "replacement");
            EXPECT_EQ(run.ending.exitStatus, 3);
            EXPECT_EQ(run.err, "Error: " + message + "\n");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(ReadBytes(DefaultVault()), content);
        }
    }
}

// A classic vault cut short, or zero-filled from some point on, at 160 offsets of every kind:
// open and check with the passphrase refuse each as damaged and show nothing, where a reader that
// takes the last whole block as the final one would give the shorter document.
TEST_F(VaultToolTest, ACutOrZeroFilledVaultIsRefusedAsDamaged) {
    Seal(vorlix::test::NotesDocument(), "p");
    const std::string passphrase = PassphraseFile("p", "p\n");
    // The intact vault is read once, before the first pass, so each copy is made from sound text
    // and not from the damage written by the pass before.
    for (const auto& copy : vorlix::test::DamagedCopies(ReadBytes(DefaultVault()))) {
        SCOPED_TRACE(testing::Message() << (copy.zeroFilled ? "zero-filled" : "cut") << " at "
                                        << copy.offset);
        WriteBytes(DefaultVault(), copy.bytes);
        // Base64 works in groups of four characters. A cut at offset 40 leaves ten whole groups
        // that decode, so the missing final block is what fails; a cut at 41 leaves a lone
        // character, which is already an error in the Base64.
        const std::string message =
            copy.offset % 4 == 0 ? "Invalid file format" : "Invalid Base64 Character";
        for (const std::string command : {"open", "check"}) {
            SCOPED_TRACE(command);
            const ProgramRun run = Tool({command, "--passphrase-file", passphrase});
            EXPECT_EQ(run.ending.exitStatus, 3);
            EXPECT_EQ(run.err, "Error: " + message + "\n");
            EXPECT_EQ(run.out, "");
        }
    }
}

// Covers a missing vault, a missing passphrase file, a missing folder and an output that cannot be
// written. They share status 4, so the reason in the message is what tells them apart.
TEST_F(VaultToolTest, FileErrorsExitFourWithTheReason) {
    Seal("document", "p");
    const std::string passphrase = PassphraseFile("p", "p\n");

    // For the vault in a missing folder the row asks for no more than the word \"cannot\", leaving
    // the rest of that message open. The last two rows use a sound vault and the right passphrase,
    // so the output is the one thing that can fail.
    const struct {
        std::vector<std::string> arguments;
        Output output;
        std::string reason;
    } cases[] = {
        {{"open", "--passphrase-file", passphrase, "missing.bin"},
         Output::Captured,
         "No such file or directory"},
        {{"check", "missing.bin"}, Output::Captured, "No such file or directory"},
        {{"rekey", "--passphrase-file", passphrase, "missing.bin"},
         Output::Captured,
         "No such file or directory"},
        {{"open", "--passphrase-file", "missing.pass"},
         Output::Captured,
         "cannot read passphrase file \"missing.pass\": No such file or directory"},
        {{"seal", "--passphrase-file", passphrase, "no/such/folder/v.bin"},
         Output::Captured,
         "cannot"},
        {{"open", "--passphrase-file", passphrase},
         Output::FullDisk,
         "cannot write standard output: No space left on device"},
        {{"open", "--passphrase-file", passphrase},
         Output::ClosedPipe,
         "cannot write standard output: Broken pipe"},
    };
    for (const auto& [arguments, output, reason] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = Tool(arguments, "document", output);
        EXPECT_EQ(run.ending.exitStatus, 4);
        EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Open, check and rekey were each given this name; none of them may create a vault that was
    // not there, as seal would.
    EXPECT_FALSE(fs::exists(Folder() / "missing.bin"));
}

// After a rekey the new passphrase must open the vault and the old one must not. Testing only the
// new one would miss a vault that still opens with both.
TEST_F(VaultToolTest, RekeyMovesTheDocumentToTheNewPassphrase) {
    Seal("kept across the change", "old");
    const std::string oldFile = PassphraseFile("old", "old\n");
    const std::string newFile = PassphraseFile("new", "new\n");

    const ProgramRun rekeyed =
        Tool({"rekey", "--passphrase-file", oldFile, "--new-passphrase-file", newFile});
    ASSERT_EQ(rekeyed.ending.exitStatus, 0) << rekeyed.err;
    EXPECT_EQ(rekeyed.out, "");

    const ProgramRun withNew = Tool({"open", "--passphrase-file", newFile});
    EXPECT_EQ(withNew.ending.exitStatus, 0);
    EXPECT_EQ(withNew.out, "kept across the change");
    EXPECT_EQ(Tool({"open", "--passphrase-file", oldFile}).ending.exitStatus, 2);
}

// The system's own view of a file's access control list and of one extended attribute's value.
ProgramRun AccessControlList(const fs::path& file) {
    // Leaving out the header drops the lines with the file's name, owner and group, so that the
    // output holds just the entries and can be compared as text before and after a rewrite.
    // Running in the file's folder allows the bare name to be used.
    return RunProgramFile("/usr/bin/getfacl", file.parent_path(),
                          {"--omit-header", "--", file.filename().string()});
}

// Gives the value alone, without the attribute's name, so it can be compared directly with what
// was set. If the attribute is gone the output is empty and the tool's error text tells why.
ProgramRun Attribute(const fs::path& file, const std::string& name) {
    return RunProgramFile("/usr/bin/getfattr", file.parent_path(),
                          {"--only-values", "-n", name, "--", file.filename().string()});
}

// The editor's save, seal and rekey each keep the vault's access control list (another user's
// entry, and the owning group's access narrower than the mask, which the permissions' group bits
// stand for) and its extended attributes, as the system's own tools see them.
TEST_F(VaultToolTest, RewritesKeepTheAccessControlListAndExtendedAttributes) {
    Seal("document", "same");
    const std::string passphrase = PassphraseFile("p", "same\n");
    const fs::path vault = DefaultVault();
    const ProgramRun attributeSet = RunProgramFile("/usr/bin/setfattr", Folder(),
                                                   {"-n", "user.note", "-v", "kept", "Vorlix.bin"});
    if (attributeSet.ending.exitStatus != 0) {
        GTEST_SKIP() << "the temporary folder's file system takes no user extended attributes: "
                     << attributeSet.err;
    }
    // With an access control list, the group bits of the permissions show the mask. Here the mask
    // is rw- and the owning group's entry is r--, so the 0600 vault now reads as 0660. A rewrite
    // that copied only those bits would give the group write access it did not have.
    const ProgramRun aclSet = RunProgramFile("/usr/bin/setfacl", Folder(),
                                             {"-m", "u:nobody:rw-,g::r--,m::rw-", "Vorlix.bin"});
    if (aclSet.ending.exitStatus != 0) {
        GTEST_SKIP() << "the temporary folder's file system takes no access control lists: "
                     << aclSet.err;
    }
    const std::string acl = AccessControlList(vault).out;
    // Both entries must really be in the list before it serves as the reference; otherwise
    // comparing two lists without them would prove nothing.
    ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
    ASSERT_NE(acl.find("group::r--"), std::string::npos) << acl;
    // Read after setfacl, which has changed the group bits by setting the mask.
    const fs::perms permissions = PermissionsOf(vault);

    // Each entry rewrites the vault its own way and returns the error text, empty on success. The
    // order matters: the first writes the same vault text back, the second stores \"sealed\" and
    // the third keeps that document, which is what the final open expects.
    const struct {
        std::string writer;
        std::function<std::string()> rewrite;  // what went wrong, or nothing
    } writers[] = {
        {"the editor's save",
         [&] {
             std::string vaultText;
             VaultFingerprint known;
             // Reading also fills in the fingerprint, which is handed to the write below as the
             // last known state of the file.
             if (!ReadVaultFile(vault, vaultText, known)) {
                 return std::string("cannot read the vault");
             }
             return WriteVaultFile(vault, WholeVaultText(vaultText), {.lastKnown = &known}).reason;
         }},
        {"seal",
         [&] {
             return Tool({"seal", "--passphrase-file", passphrase}, "sealed").err;
         }},
        {"rekey",
         [&] {
             return Tool({"rekey", "--passphrase-file", passphrase, "--new-passphrase-file",
                          passphrase})
                 .err;
         }},
    };
    for (const auto& [writer, rewrite] : writers) {
        SCOPED_TRACE(writer);
        struct stat before {};
        ASSERT_EQ(::stat(vault.c_str(), &before), 0);
        ASSERT_EQ(rewrite(), "");
        struct stat after {};
        ASSERT_EQ(::stat(vault.c_str(), &after), 0);
        // A different inode shows that a new file took the vault's name. Had the old file been
        // written in place, its list and attributes would have stayed by themselves and the checks
        // below would show nothing.
        EXPECT_NE(after.st_ino, before.st_ino) << "the vault was not replaced";
        EXPECT_EQ(AccessControlList(vault).out, acl);
        EXPECT_EQ(PermissionsOf(vault), permissions);
        const ProgramRun note = Attribute(vault, "user.note");
        EXPECT_EQ(note.out, "kept") << note.err;
    }
    const ProgramRun opened = Tool({"open", "--passphrase-file", passphrase});
    EXPECT_EQ(opened.out, "sealed") << opened.err;
}

// Root sealing through a dangling link that another user planted in a sticky folder everyone may
// write to refuses it, naming the link, and creates nothing where it leads.
TEST_F(VaultToolTest, SealRefusesALinkAnotherUserPlantedInASharedStickyFolder) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a link to another user";
    }
    const fs::path shared = Folder() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // A relative link target is resolved from the link's own folder, so this one leads to
    // planted.bin in the test's folder, outside the shared one. Nothing exists there, so following
    // the link would create the file.
    fs::create_symlink("../planted.bin", shared / "Vorlix.bin");
    // lchown changes the owner of the link itself. A plain chown would follow the link and fail,
    // because its target does not exist.
    ASSERT_EQ(::lchown((shared / "Vorlix.bin").c_str(), vorlix::test::kUnprivilegedUser,
                       vorlix::test::kUnprivilegedGroup),
              0);

    const ProgramRun sealed = Tool(
        {"seal", "--passphrase-file", PassphraseFile("p", "p\n"), "shared/Vorlix.bin"}, "document");
    EXPECT_EQ(sealed.ending.exitStatus, 4);
    EXPECT_NE(sealed.err.find("will not follow the link \"shared/Vorlix.bin\""), std::string::npos)
        << sealed.err;
    EXPECT_FALSE(fs::exists(Folder() / "planted.bin"));
    // The link must still be there: replacing it with a vault would also have left planted.bin
    // uncreated, but it is not the refusal wanted here.
    EXPECT_TRUE(fs::is_symlink(shared / "Vorlix.bin"));
}

// An ordinary user's open and check follow a link to the vault in a sticky folder that everyone
// may write to only as the kernel follows links there: the user's own, or one of the folder's
// owner. A link another user planted is refused, naming it, and nothing of what it leads to is
// read. Run as a user made for the test, since root may not meet the same rule.
TEST_F(VaultToolTest, ReadingFollowsALinkInASharedStickyFolderOnlyAsTheKernelWould) {
    if (const std::string why = vorlix::test::OrdinaryUser::WhyNot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const vorlix::test::OrdinaryUser user;
    Seal("the linked vault", "pw");
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    // Seal leaves the vault readable by its owner alone. The test's user is someone else, so the
    // vault and the passphrase file are opened to all readers; otherwise a followed link would
    // still end in a permission error.
    fs::permissions(DefaultVault(), readable);
    fs::permissions(Folder() / "seal.pass", readable);
    const fs::perms ownerWrites = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
    // Mode 0755 lets the other user enter the test's folder and read there without being able to
    // write.
    fs::permissions(Folder(), ownerWrites);
    constexpr uid_t kRoot = 0;  // the shared folder's owner
    const uid_t kOther = vorlix::test::kUnprivilegedUser;
    const fs::perms everyone = fs::perms::all;
    const fs::perms sticky = fs::perms::sticky_bit;
    // A link is refused when three things hold together: the folder is sticky, everyone may write
    // to it, and the link belongs to neither the reader nor the folder's owner. The first row
    // meets all three, and each of the others breaks one. In the last row the folder has mode
    // 1755, so it is sticky but not open to everyone.
    const struct {
        std::string what;
        uid_t linkOwner;
        fs::perms folderPermissions;
        bool followed;
    } cases[] = {
        {"another user's link, shared sticky folder", kOther, everyone | sticky, false},
        {"the reader's own link", user.Uid(), everyone | sticky, true},
        {"the folder owner's link", kRoot, everyone | sticky, true},
        {"another user's link, folder not sticky", kOther, everyone, true},
        {"another user's link, sticky folder only its owner writes", kOther, ownerWrites | sticky,
         true},
    };
    const fs::path shared = Folder() / "shared";
    const std::string link = "shared/Vorlix.bin";
    for (const auto& [what, linkOwner, folderPermissions, followed] : cases) {
        SCOPED_TRACE(what);
        // Each pass starts with a new folder and link. remove_all deletes a link itself and does
        // not follow it, so the vault outside the folder stays for the next pass.
        fs::remove_all(shared);
        fs::create_directory(shared);
        fs::create_symlink("../Vorlix.bin", Folder() / link);
        ASSERT_EQ(::lchown((Folder() / link).c_str(), linkOwner, linkOwner), 0);
        // Set explicitly because a newly created folder's mode is narrowed by the process's umask,
        // which could take away the write access for everyone that the rule depends on.
        fs::permissions(shared, folderPermissions);
        const struct {
            std::vector<std::string> arguments;
            std::string shown;
        } commands[] = {
            {{"open", "--passphrase-file", "seal.pass", link}, "the linked vault"},
            {{"check", link}, link + ": well-formed vault of "},
        };
        for (const auto& [arguments, shown] : commands) {
            SCOPED_TRACE(arguments.front());
            // The command line is built by hand because the program must start as the other user.
            // That user's CommandLine wraps the whole command, so its first word becomes the file
            // to run and the rest its arguments.
            std::vector<std::string> program{VORLIX_VAULT_PROGRAM};
            program.insert(program.end(), arguments.begin(), arguments.end());
            const std::vector<std::string> asUser = user.CommandLine(program);
            const ProgramRun run = RunProgramFile(
                asUser.front(), Folder(), std::vector<std::string>(asUser.begin() + 1, asUser.end()));
            if (followed) {
                EXPECT_EQ(run.ending.exitStatus, 0) << run.err;
                EXPECT_TRUE(run.out.starts_with(shown)) << run.out;
            } else {
                // The link itself is at fault, not the vault or the passphrase, so this counts as
                // a file error, and the message names the link as it was given on the command
                // line.
                EXPECT_EQ(run.ending.exitStatus, 4);
                EXPECT_EQ(run.out, "");
                EXPECT_NE(run.err.find("will not follow the link \"" + link + '"'),
                          std::string::npos)
                    << run.err;
            }
        }
    }
}

// The vault is sealed under \"pw\", so each row opens it exactly when the line read from the file
// comes out as those two bytes.
TEST_F(VaultToolTest, PassphraseFileGivesItsFirstLineWithoutTheLineEnd) {
    Seal("document", "pw");
    // In the last two rows the first line is empty or absent, and open then fails as with any
    // wrong passphrase. Where a new passphrase is wanted, a source with nothing in it is refused
    // with status 1 instead.
    const struct {
        std::string content;
        int exitStatus;
    } cases[] = {
        {"pw\n", 0},   {"pw\r\n", 0}, {"pw", 0}, {"pw\nsecond line\n", 0},
        {"pw\r", 2},   // a lone CR is no line end
        {"pw \n", 2},  // never trimmed
        {"\npw\n", 2}, {"", 2},
    };
    for (const auto& [content, exitStatus] : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        const ProgramRun run = Tool({"open", "--passphrase-file", PassphraseFile("f", content)});
        EXPECT_EQ(run.ending.exitStatus, exitStatus) << run.err;
        EXPECT_EQ(run.out, exitStatus == 0 ? "document" : "");
    }
}

// An empty line must work as a real passphrase: the vault opens with it, while a line holding one
// space is a different passphrase and ends with status 2.
TEST_F(VaultToolTest, EmptyPassphraseIsAPassphraseLikeAnyOther) {
    Seal("under the empty passphrase", "");
    EXPECT_EQ(Tool({"open", "--passphrase-file", PassphraseFile("f", "\r\n")}).out,
              "under the empty passphrase");
    EXPECT_EQ(Tool({"open", "--passphrase-file", PassphraseFile("g", " \n")}).ending.exitStatus, 2);
}

TEST_F(VaultToolTest, CheckReportsTheLayoutAndTheSizeButNeverTheDocument) {
    // The 25 bytes are padded to 32 and one further block of 16 makes 48; Base64 writes each 3
    // bytes as 4 characters, giving 48 / 3 * 4 = 64.
    Seal("confidential text", "p");  // 8 + 17 bytes: 48 bytes of cipher stream, 64 characters

    const ProgramRun layout = Tool({"check"});
    EXPECT_EQ(layout.ending.exitStatus, 0) << layout.err;
    EXPECT_EQ(layout.out, "Vorlix.bin: well-formed vault of 64 characters\n");

    const ProgramRun opened = Tool({"check", "--passphrase-file", PassphraseFile("p", "p")});
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.err;
    // The output is compared whole, so any piece of the document in it would fail the test. The 17
    // bytes reported are the document's own, without the 8 that are stored with it.
    EXPECT_EQ(opened.out,
              "Vorlix.bin: well-formed vault of 64 characters\n"
              "Vorlix.bin: the passphrase opens it; the document holds 17 bytes\n");
    EXPECT_EQ(opened.err, "");
}

TEST_F(VaultToolTest, HelpAndVersionGoToStandardOutput) {
    // A request for help wins over the other arguments: the passphrase file \"x\" does not exist
    // and \"--bogus\" is no option, yet both rows succeed with the command's usage text.
    const struct {
        std::vector<std::string> arguments;
        std::string beginning;
    } cases[] = {
        {{"--help"}, "Usage: vorlix-vault COMMAND [OPTION]... [VAULT]\n"},
        {{"-h"}, "Usage: vorlix-vault COMMAND"},
        {{"open", "--help"}, "Usage: vorlix-vault open [--passphrase-file FILE] [VAULT]\n"},
        {{"seal", "-h"}, "Usage: vorlix-vault seal"},
        {{"rekey", "--passphrase-file", "x", "--help"}, "Usage: vorlix-vault rekey"},
        {{"check", "--bogus", "--help"}, "Usage: vorlix-vault check"},
        {{"--version"}, "vorlix-vault 0.3\n"},
    };
    for (const auto& [arguments, beginning] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = Tool(arguments);
        EXPECT_EQ(run.ending.exitStatus, 0);
        EXPECT_TRUE(run.out.starts_with(beginning)) << run.out;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(Tool({"--version"}).out, "vorlix-vault 0.3\n");
    EXPECT_NE(Tool({"seal", "--help"}).out.find("its current passphrase must open it first"),
              std::string::npos);
    // Each command's help speaks of what that command reads after the passphrase line.
    const std::string sealHelp = Tool({"seal", "--help"}).out;
    EXPECT_NE(sealHelp.find("then the document to seal"), std::string::npos) << sealHelp;
    for (const char* command : {"open", "check", "rekey"}) {
        const std::string help = Tool({command, "--help"}).out;
        EXPECT_EQ(help.find("document to seal"), std::string::npos) << help;
    }
}

// Expects every faulty command line to end with status 1 and a pointer to the help. It does not
// pin down which fault is reported, so a row with more than one may be refused for either.
TEST_F(VaultToolTest, UsageErrorsExitOneAndPointAtTheHelp) {
    const std::vector<std::string> cases[] = {
        {},
        {"frob"},
        {"--frob"},
        {"open", "--frob"},
        {"open", "a.bin", "b.bin"},
        {"open", "--passphrase-file"},
        {"open", "--new-passphrase-file", "f"},
        {"seal", "--ask-passphrase"},
        {"check", "--ask-passphrase", "--passphrase-file", "f"},
        {"rekey", "--passphrase-file", "a", "--passphrase-file=b"},
        {"open", "--format", "age"},
        {"check", "--work-factor", "10"},
        {"seal", "--format", "strong"},
        {"seal", "--format"},
        {"rekey", "--format=age", "--format=age"},
        {"seal", "--work-factor", "0"},
        {"seal", "--work-factor", "23"},
        {"seal", "--work-factor", "+9"},
        {"seal", "--work-factor", "9x"},
        {"seal", "--format", "classic", "--work-factor", "10"},
    };
    // Files such as \"a\", \"b\" and \"f\" do not exist, and still the status is 1 rather than the
    // 4 of an unreadable file: the arguments are judged before any file is opened.
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = Tool(arguments);
        EXPECT_EQ(run.ending.exitStatus, 1);
        EXPECT_TRUE(run.err.starts_with("Error: ")) << run.err;
        EXPECT_NE(run.err.find("--help' for more information."), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Several rows were seal commands; none may have got as far as creating a vault.
    EXPECT_FALSE(fs::exists(DefaultVault()));
}

// When no passphrase can be asked for, the program must name the option that would supply it and
// leave the vault as it is.
TEST_F(VaultToolTest, WithoutTerminalAPassphraseFileIsNeeded) {
    const ProgramRun sealNew = Tool({"seal"}, "document");
    EXPECT_EQ(sealNew.ending.exitStatus, 1);
    EXPECT_NE(sealNew.err.find("--passphrase-file FILE"), std::string::npos) << sealNew.err;
    EXPECT_FALSE(fs::exists(DefaultVault()));

    Seal("document", "old");
    const std::string before = ReadBytes(DefaultVault());
    // The current passphrase is supplied and right, so the one thing lacking is the new one, and
    // the message must name that option and not the other.
    const ProgramRun rekey = Tool({"rekey", "--passphrase-file", PassphraseFile("old", "old")});
    EXPECT_EQ(rekey.ending.exitStatus, 1);
    EXPECT_NE(rekey.err.find("--new-passphrase-file FILE"), std::string::npos) << rekey.err;
    EXPECT_EQ(ReadBytes(DefaultVault()), before);

    // The layout is sound, but nothing is reported before the passphrase could be asked.
    const ProgramRun check = Tool({"check", "--ask-passphrase"});
    EXPECT_EQ(check.ending.exitStatus, 1);
    EXPECT_NE(check.err.find("--passphrase-file FILE"), std::string::npos) << check.err;
    EXPECT_EQ(check.out, "");
}

// Each passphrase takes its line and nothing more, so the current passphrase, the new one and the
// document can follow one another on one standard input, from a file or from a pipe.
TEST_F(VaultToolTest, StandardInputCarriesPassphrasesAndDocumentInTurn) {
    // A short first line followed by a large body shows up a reader that takes more than its own
    // line: bytes read ahead with the passphrase would be missing from the start of the document.
    const std::string document = "MY DOCUMENT\n" + LargeDocument();
    // Bytes read too far can be given back in a file by seeking, but not in a pipe, so the two
    // kinds of input need separate proof.
    for (const Input input : {Input::File, Input::Pipe}) {
        SCOPED_TRACE(input == Input::File ? "file" : "pipe");
        // The previous pass ends with the vault under \"new pw\", and sealing over it with
        // \"secret pw\" would be refused.
        fs::remove(DefaultVault());
        const auto run = [&](const std::vector<std::string>& arguments, const std::string& bytes) {
            return RunProgram(Folder(), arguments, bytes, Output::Captured, input);
        };
        const std::vector<std::string> sealFromInput = {"seal", "--passphrase-file", "/dev/stdin"};

        const ProgramRun created = run(sealFromInput, "secret pw\r\n" + document);
        ASSERT_EQ(created.ending.exitStatus, 0) << created.err;
        EXPECT_TRUE(run({"open", "--passphrase-file", "/dev/stdin"}, "secret pw\n").out ==
                    document);

        // Sealing over the existing vault still takes one passphrase line, not two, so
        // \"replaced\" is the document and not a repeated passphrase.
        const ProgramRun replaced = run(sealFromInput, "secret pw\nreplaced\n");
        ASSERT_EQ(replaced.ending.exitStatus, 0) << replaced.err;

        // Both options name the same stream, so they must read it in order, the current passphrase
        // first and the new one second. The third line stays unread and must not disturb the
        // command.
        const ProgramRun rekeyed =
            run({"rekey", "--passphrase-file", "/dev/stdin", "--new-passphrase-file", "/dev/stdin"},
                "secret pw\nnew pw\nnot read\n");
        ASSERT_EQ(rekeyed.ending.exitStatus, 0) << rekeyed.err;
        const ProgramRun opened = run({"open", "--passphrase-file", "/dev/stdin"}, "new pw\nrest");
        EXPECT_EQ(opened.ending.exitStatus, 0) << opened.err;
        EXPECT_EQ(opened.out, "replaced\n");
        // The old passphrase must no longer open the vault, and neither may an empty line, which
        // would show that rekey had missed its second line and stored an empty passphrase.
        for (const std::string wrong : {"secret pw\n", "\n"}) {
            EXPECT_EQ(run({"open", "--passphrase-file", "/dev/stdin"}, wrong).ending.exitStatus, 2);
        }
    }
}

// A closed standard stream is filled so that no file takes its place; the command that needs it
// refuses before anything changes, and one that does not need it works.
TEST_F(VaultToolTest, ClosedStandardStreamsAreRefusedWhereTheyAreNeeded) {
    Seal("document", "p");
    const std::string before = ReadBytes(DefaultVault());
    const std::string passphrase = PassphraseFile("p", "p\n");
    // The system gives a newly opened file the lowest free descriptor, so with standard input or
    // output closed the vault itself could land on that number and be read or written as the
    // stream. Each row closes the one stream its command depends on.
    const struct {
        std::vector<std::string> arguments;
        Input input;
        Output output;
        std::string reason;
    } refused[] = {
        {{"seal", "--passphrase-file", passphrase},
         Input::Closed,
         Output::Captured,
         "cannot read standard input: the program was started without one"},
        {{"seal", "--passphrase-file", passphrase, "new.bin"},
         Input::Closed,
         Output::Captured,
         "cannot read standard input"},
        {{"open", "--passphrase-file", passphrase},
         Input::File,
         Output::Closed,
         "cannot write standard output: the program was started without one"},
        {{"check"}, Input::File, Output::Closed, "cannot write standard output"},
        {{"open", "--passphrase-file", "/dev/stdin"},
         Input::Closed,
         Output::Captured,
         "cannot read passphrase file \"/dev/stdin\": the standard input is closed"},
    };
    for (const auto& [arguments, input, output, reason] : refused) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = RunProgram(Folder(), arguments, "", output, input);
        EXPECT_EQ(run.ending.exitStatus, 4);
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(DefaultVault()), before);
    }
    EXPECT_FALSE(fs::exists(Folder() / "new.bin"));

    // Seal prints nothing on success, so it has no need of standard output and must go through.
    // Likewise, the open below takes its passphrase from a file and can do without standard input.
    const ProgramRun sealed = RunProgram(Folder(), {"seal", "--passphrase-file", passphrase},
                                         "sealed without an output", Output::Closed);
    EXPECT_EQ(sealed.ending.exitStatus, 0) << sealed.err;
    EXPECT_EQ(Tool({"open", "--passphrase-file", passphrase}).out, "sealed without an output");
    const ProgramRun opened = RunProgram(Folder(), {"open", "--passphrase-file", passphrase}, "",
                                         Output::Captured, Input::Closed);
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.err;
    EXPECT_EQ(opened.out, "sealed without an output");
}

// Only an empty line is the empty passphrase: a source that holds nothing at all is no new
// passphrase.
TEST_F(VaultToolTest, NewPassphraseFromAnEmptySourceIsRefused) {
    const std::string ending = ": no passphrase line; an empty line means the empty passphrase\n";
    const std::string empty = PassphraseFile("empty", "");
    for (const std::string& source : {std::string("/dev/null"), empty}) {
        SCOPED_TRACE(source);
        const ProgramRun sealed = Tool({"seal", "--passphrase-file", source}, "document");
        // The source could be read, so this is not a file error with status 4; what it lacks is a
        // passphrase line.
        EXPECT_EQ(sealed.ending.exitStatus, 1);
        EXPECT_TRUE(sealed.err.ends_with(ending)) << sealed.err;
        EXPECT_FALSE(fs::exists(DefaultVault()));
    }

    // Made only now because the seal commands above had to meet a folder without a vault, where
    // the passphrase they read is a new one.
    Seal("document", "old");
    const std::string before = ReadBytes(DefaultVault());
    const std::string oldFile = PassphraseFile("old", "old\n");
    const ProgramRun refused =
        Tool({"rekey", "--passphrase-file", oldFile, "--new-passphrase-file", "/dev/null"});
    EXPECT_EQ(refused.ending.exitStatus, 1);
    EXPECT_EQ(refused.err, "Error: passphrase file \"/dev/null\"" + ending);
    EXPECT_EQ(ReadBytes(DefaultVault()), before);

    // The one line feed makes the difference: this file holds a line, though an empty one, so
    // rekey accepts it and the vault then opens with it.
    const std::string emptyLine = PassphraseFile("line", "\n");
    ASSERT_EQ(Tool({"rekey", "--passphrase-file", oldFile, "--new-passphrase-file", emptyLine})
                  .ending.exitStatus,
              0);
    EXPECT_EQ(Tool({"open", "--passphrase-file", emptyLine}).out, "document");
}

// A passphrase line is cut off at 1 MiB: an endless source fails there, with bounded memory,
// instead of growing until the memory runs out.
TEST_F(VaultToolTest, PassphraseLinesEndWithinOneMebibyte) {
    Seal("document", "p");
    const std::string before = ReadBytes(DefaultVault());
    const std::string limit(1024 * 1024, 'x');
    // One byte over the limit and without a line feed: 1,048,577 bytes in all. /dev/zero in the
    // rows below never yields a line feed either, but also never ends.
    const std::string tooLong = PassphraseFile("long", limit + "y");
    const std::vector<std::string> refused[] = {
        {"open", "--passphrase-file", "/dev/zero"},
        {"check", "--passphrase-file", "/dev/zero"},
        {"seal", "--passphrase-file", "/dev/zero"},
        {"rekey", "--passphrase-file", "p", "--new-passphrase-file", "/dev/zero"},
        {"open", "--passphrase-file", tooLong},
    };
    // The rekey row names this file, so it has to exist before the loop runs. With the right
    // current passphrase, the endless source of the new one is what fails.
    PassphraseFile("p", "p\n");
    for (const auto& arguments : refused) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = Tool(arguments, "document");
        EXPECT_EQ(run.ending.exitStatus, 1);
        EXPECT_NE(run.err.find("no line feed within the first 1 MiB"), std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadBytes(DefaultVault()), before);
    }
    // A line of exactly 1 MiB is a passphrase like any other.
    const ProgramRun atTheLimit =
        Tool({"open", "--passphrase-file", PassphraseFile("limit", limit + "\n")});
    // Status 2 and not 1 shows that the full line was accepted and tried: the vault is sealed
    // under \"p\", so a passphrase of 1,048,576 bytes is merely wrong.
    EXPECT_EQ(atTheLimit.ending.exitStatus, 2) << atTheLimit.err;
}

}  // namespace
}  // namespace vorlix::cli::test
