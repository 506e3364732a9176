/*
 * Holds the help and version texts as compile-time constants and hands out views of them. Passages
 * shared by several helps are macros that expand to string literals, which the compiler joins with
 * the literals around them into one text. CommandHelp picks the text for a command, while
 * ProgramHelp and VersionLine return theirs directly. Nothing is allocated or changed at run time,
 * so the functions can be called at any time and in any order, and the views stay valid until the
 * program ends.
 */
#include "cli/help_text.h"

namespace vorlix::cli {

namespace {

// The passphrase note of every help, with what may follow the passphrase line on standard input
// for the command at hand.
#define VORLIX_PASSPHRASE_NOTE(AFTER_THE_LINE)                                                 \
    "Passphrases are asked on the terminal with echo off, or read from the first line of a\n"  \
    "FILE (its LF or CR LF line end not included, nothing trimmed). Nothing after that line\n" \
    "is read, so FILE may be /dev/stdin" AFTER_THE_LINE                                        \
    ".\nA line longer than 1 MiB is refused. Passphrases are never taken from the command\n"   \
    "line or the environment.\n"

// A macro and not a string_view constant, because only literals are joined by standing side by
// side. It ends with its own line feed, so the passphrase note that follows it in each help starts
// on a new line.
#define VORLIX_VAULT_NOTE "VAULT defaults to Vorlix.bin in the current directory.\n"

// What --format and --work-factor do, for seal and rekey; PAD lines the descriptions up with
// those of the command's other options.
#define VORLIX_FORMAT_OPTIONS(PAD)                                                         \
    "      --format FORMAT     " PAD "write the vault in FORMAT: classic, or age for a\n"    \
    "                          " PAD "strong vault\n"                                         \
    "      --work-factor N     " PAD "the scrypt work factor of a strong vault written, 1\n" \
    "                          " PAD "to 22 (default 18: about 0.5 s and 256 MiB); meant\n"  \
    "                          " PAD "for tests, as below 18 passphrases are cheaper to\n"   \
    "                          " PAD "guess\n"

// Several facts here are copies of code and have to change with it: the exit statuses are the
// numbers of ExitStatus, and 1 MiB is kMaxPassphraseLine. The argument of the passphrase note
// continues the sentence right after "/dev/stdin", so it brings its own colon, while the macro
// adds the closing full stop. An argument of more than one line carries its own line breaks too.
constexpr std::string_view kProgramHelp =
    "Usage: vorlix-vault COMMAND [OPTION]... [VAULT]\n"
    "   or: vorlix-vault --help | --version\n"
    "Reach the one document of a Vorlix vault without the editor: read it, write it,\n"
    "change its passphrase, or check the vault file.\n"
    "\n"
    "A vault is in one of two formats, told apart by its first bytes:\n"
    "  classic  the format every vault had so far; new vaults are classic unless asked\n"
    "  age      a strong vault: an ASCII-armored age file (version 1) with one passphrase\n"
    "           (scrypt) recipient whose payload is the document, so 'age -d' opens it too;\n"
    "           its key derivation is slow and memory-hard, and every byte is\n"
    "           authenticated: a changed or cut file is refused as damaged\n"
    "'seal --format age' makes a strong vault; 'rekey --format' converts either way.\n"
    "\n"
    "Commands:\n"
    "  open   decrypt the vault and write the document to standard output\n"
    "  seal   encrypt standard input into the vault, creating or replacing it\n"
    "  rekey  re-encrypt the vault under a new passphrase\n"
    "  check  tell whether the vault is well-formed and, given the passphrase, whether it opens\n"
    "\n" VORLIX_VAULT_NOTE VORLIX_PASSPHRASE_NOTE(
        ": the passphrases, then the document to seal,\n"
        "come in turn on one standard input")
    "\n"
    "The vault and the document are read and written a piece at a time, so memory use stays\n"
    "small whatever their size. Standard output receives the document or the report only\n"
    "when the command succeeds; every message goes to standard error.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Run 'vorlix-vault COMMAND --help' for the options of a command.\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  usage error; also a cancelled passphrase entry, new passphrases that differ,\n"
    "     no terminal to ask on, a passphrase line longer than 1 MiB, or a new passphrase\n"
    "     from a source that holds nothing at all (an empty line is the empty passphrase)\n"
    "  2  wrong passphrase\n"
    "  3  damaged vault; also a strong vault whose work factor is above 22\n"
    "  4  file error: a file, the terminal, standard input or standard output failed, the\n"
    "     standard stream a command needs was closed when the program started, another\n"
    "     program changed the vault while seal or rekey ran, or the cryptographic library\n"
    "     failed (as when scrypt cannot have its memory)\n";

// In the umask example the order matters: the mask is set before the shell creates notes.txt, so
// the usual mode 0666 becomes 0600. The parentheses run both in a subshell, which leaves the mask
// of the user's own shell unchanged.
constexpr std::string_view kOpenHelp =
    "Usage: vorlix-vault open [--passphrase-file FILE] [VAULT]\n"
    "Decrypt VAULT and write its document to standard output, byte for byte. Nothing is\n"
    "written unless the whole vault is well-formed and the passphrase opens it: a strong\n"
    "vault is read twice, every byte checked before the first one goes out (its slow key\n"
    "derivation runs once). Sent to a\n"
    "file, the document lies on disk in the clear: keep that file private, for example with\n"
    "(umask 077; vorlix-vault open > notes.txt).\n"
    "\n" VORLIX_VAULT_NOTE VORLIX_PASSPHRASE_NOTE("")
    "\n"
    "Options:\n"
    "      --passphrase-file FILE  read the passphrase from FILE instead of the terminal\n"
    "  -h, --help                  show this help and exit\n";

// The four spaces given to VORLIX_FORMAT_OPTIONS line up the descriptions: "--passphrase-file
// FILE" with its margins takes 30 columns, the shared option lines take 26, and 26 + 4 = 30. A
// longer option name added here needs a wider pad. The 256 MiB quoted for work factor 18 follows
// from scrypt with the block size 8 that age uses: 128 * 8 * 2^18 bytes. Each step up doubles it,
// so 22 takes 4 GiB.
constexpr std::string_view kSealHelp =
    "Usage: vorlix-vault seal [--passphrase-file FILE] [--format FORMAT] [--work-factor N]\n"
    "                         [VAULT]\n"
    "Read the document from standard input, byte for byte, and write it encrypted to VAULT.\n"
    "The file is replaced in one step: a failed write leaves the previous vault as it was, and\n"
    "a vault that another program changed meanwhile is left as that program wrote it.\n"
    "\n"
    "Without a standard input nothing is done.\n"
    "\n"
    "When VAULT does not exist it is created, readable and writable by its owner only; the new\n"
    "passphrase is asked twice on the terminal, or read once from FILE (a FILE that holds\n"
    "nothing at all is refused; an empty line is the empty passphrase).\n"
    "When VAULT exists, its current passphrase must open it first, and the document is sealed\n"
    "under that same passphrase, so a mistyped passphrase can never re-key the vault. The old\n"
    "vault must be well-formed from end to end: a vault that does not open or is damaged is\n"
    "left alone. Use 'vorlix-vault rekey' to change the passphrase.\n"
    "\n"
    "A new vault is classic unless --format age asks for a strong one. A vault replaced keeps\n"
    "its format unless --format is given. A strong vault written gets the work factor of\n"
    "--work-factor, or else 18, or the higher one of the strong vault it replaces.\n"
    "\n" VORLIX_VAULT_NOTE VORLIX_PASSPHRASE_NOTE(
        ": the passphrase, then the document to seal,\n"
        "come in turn on one standard input")
    "\n"
    "Options:\n"
    "      --passphrase-file FILE  read the passphrase from FILE instead of the terminal\n"
    VORLIX_FORMAT_OPTIONS("    ")
    "  -h, --help                  show this help and exit\n";

// The pad is eight spaces here because "--new-passphrase-file FILE" pushes the descriptions to
// column 34, and 26 + 8 = 34. Both passphrases can come from one standard input because ReadLine
// takes nothing past a line feed: of "old" and "new" on two lines, the first read consumes four
// bytes and the second starts at "new". The default work factor 18 is also spelled out in the seal
// help and in the shared options, so a new default means editing all three.
constexpr std::string_view kRekeyHelp =
    "Usage: vorlix-vault rekey [--passphrase-file FILE] [--new-passphrase-file FILE]\n"
    "                          [--format FORMAT] [--work-factor N] [VAULT]\n"
    "Open VAULT with its current passphrase and write it again under a new one; the document\n"
    "passes from the old encryption into the new one a piece at a time. The new passphrase\n"
    "is asked twice on the terminal, and both entries must match. The vault is replaced in\n"
    "one step; on any failure the old file stays as it was, and a vault that another program\n"
    "changed meanwhile is left as that program wrote it.\n"
    "\n"
    "The vault keeps its format unless --format is given: --format age makes a classic vault\n"
    "strong, --format classic a strong one classic, the document the same. A strong vault\n"
    "written gets the work factor of --work-factor, or else 18, or the higher one of the\n"
    "strong vault it replaces.\n"
    "\n" VORLIX_VAULT_NOTE VORLIX_PASSPHRASE_NOTE(
        ": the current passphrase, then the new one,\n"
        "come in turn on one standard input")
    "\n"
    "Options:\n"
    "      --passphrase-file FILE      read the current passphrase from FILE\n"
    "      --new-passphrase-file FILE  read the new passphrase from FILE (read once; a FILE\n"
    "                                  that holds nothing at all is refused)\n"
    VORLIX_FORMAT_OPTIONS("        ")
    "  -h, --help                      show this help and exit\n";

// The bar in the usage line marks the two passphrase options as alternatives. This is the last
// text that uses the shared macros, which are undefined right below it; a further help text built
// from them has to stand above those lines.
constexpr std::string_view kCheckHelp =
    "Usage: vorlix-vault check [--passphrase-file FILE | --ask-passphrase] [VAULT]\n"
    "Tell whether VAULT is a well-formed vault and in which format. A classic vault must be\n"
    "valid Base64 holding a whole cipher stream. Of a strong vault the report names the\n"
    "scrypt work factor; without the passphrase only its armor, its header and its\n"
    "payload's length can be checked, since the rest is authenticated with the key.\n"
    "Given the passphrase, also tell whether it opens the vault (for a strong vault: every\n"
    "byte authentic) and how many bytes the document holds; the document itself is never\n"
    "shown. Without one of the options below\n"
    "no passphrase is asked for, so the command suits scripts without a terminal. The report\n"
    "appears only once everything asked for is known: nothing is shown on a failure.\n"
    "\n" VORLIX_VAULT_NOTE VORLIX_PASSPHRASE_NOTE("")
    "\n"
    "Options:\n"
    "      --passphrase-file FILE  read the passphrase from FILE and try to open the vault\n"
    "      --ask-passphrase        ask the passphrase on the terminal and try to open the vault\n"
    "  -h, --help                  show this help and exit\n";

#undef VORLIX_PASSPHRASE_NOTE
#undef VORLIX_VAULT_NOTE
#undef VORLIX_FORMAT_OPTIONS

// VORLIX_VERSION has to expand to a string literal, or the joining fails to compile. With "1.2",
// say, the line reads "vorlix-vault 1.2". The space before the macro name is needed too: without
// it C++ would read the name as a literal suffix. The program name is written out because
// kProgramName, a string_view, cannot be joined this way, so a new name has to be changed in both
// places.
constexpr std::string_view kVersionLine = "vorlix-vault " VORLIX_VERSION "\n";

}  // namespace

// The view points at a literal with static storage, so the caller may keep it and has nothing to
// free.
std::string_view ProgramHelp() {
    return kProgramHelp;
}

// The switch has no default label, so compilers that warn about unhandled enumerators can point
// here when Command gains one. The return after it serves a value that matches no case, which gets
// the general help instead of running off the end of the function.
std::string_view CommandHelp(Command command) {
    switch (command) {
        case Command::Open:
            return kOpenHelp;
        case Command::Seal:
            return kSealHelp;
        case Command::Rekey:
            return kRekeyHelp;
        case Command::Check:
            return kCheckHelp;
    }
    return kProgramHelp;
}

// The line feed is already part of the text, so a caller that prints it adds none.
std::string_view VersionLine() {
    return kVersionLine;
}

}  // namespace vorlix::cli
