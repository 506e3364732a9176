// Passphrases typed on a terminal: a pseudo-terminal stands in for the user's.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "vault_fixture.h"

namespace vorlix::cli::test {
namespace {

using TerminalTest = VaultToolTest;

TEST_F(TerminalTest, SealAsksTheNewPassphraseTwiceAndOpenOnceNeverShowingIt) {
    const std::string document = "typed into a pipe\r\n";
    const TerminalSession sealed =
        RunOnTerminal(Folder(), {"seal"}, {"tty secret\n", "tty secret\n"}, &document);
    EXPECT_EQ(sealed.ending.exitStatus, 0) << sealed.transcript;
    EXPECT_NE(sealed.transcript.find("New passphrase: "), std::string::npos);
    EXPECT_NE(sealed.transcript.find("Repeat new passphrase: "), std::string::npos);
    EXPECT_EQ(sealed.echoOffAtPrompt, std::vector<bool>({true, true}));
    EXPECT_TRUE(sealed.echoOnAfterwards);
    EXPECT_EQ(sealed.transcript.find("tty secret"), std::string::npos);

    const TerminalSession opened = RunOnTerminal(Folder(), {"open"}, {"tty secret\n"});
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.transcript;
    EXPECT_EQ(opened.echoOffAtPrompt, std::vector<bool>({true}));
    EXPECT_TRUE(opened.echoOnAfterwards);
    EXPECT_EQ(opened.transcript.find("tty secret"), std::string::npos);
    // The terminal turns each line end of the document into CR LF on the way out.
    EXPECT_NE(opened.transcript.find("typed into a pipe\r\r\n"), std::string::npos)
        << opened.transcript;
}

TEST_F(TerminalTest, MismatchedNewPassphrasesChangeNothing) {
    Seal("document", "old");
    const std::string before = ReadBytes(DefaultVault());
    const std::string oldFile = PassphraseFile("old", "old\n");

    const TerminalSession session = RunOnTerminal(Folder(), {"rekey", "--passphrase-file", oldFile},
                                                  {"new one\n", "new onE\n"});
    EXPECT_EQ(session.ending.exitStatus, 1);
    EXPECT_NE(session.transcript.find("Error: the new passphrases do not match; nothing changed"),
              std::string::npos)
        << session.transcript;
    EXPECT_TRUE(session.echoOnAfterwards);
    EXPECT_EQ(ReadBytes(DefaultVault()), before);
}

TEST_F(TerminalTest, InterruptedOrEndedEntryGivesTheEchoBack) {
    Seal("document", "p");
    const struct {
        std::string keys;
        Ending ending;
        std::string message;
    } cases[] = {
        {"\x03", {-1, SIGINT}, ""},                                           // Ctrl+C
        {"\x04", {1, 0}, "Error: passphrase entry cancelled"},                // Ctrl+D
        {"half typed\x04\x04", {1, 0}, "Error: passphrase entry cancelled"},  // no line end
    };
    for (const auto& [keys, ending, message] : cases) {
        SCOPED_TRACE(testing::PrintToString(keys));
        const TerminalSession session = RunOnTerminal(Folder(), {"open"}, {keys});
        EXPECT_EQ(session.ending.exitStatus, ending.exitStatus);
        EXPECT_EQ(session.ending.signal, ending.signal);
        EXPECT_EQ(session.echoOffAtPrompt, std::vector<bool>({true}));
        EXPECT_TRUE(session.echoOnAfterwards);
        EXPECT_NE(session.transcript.find(message), std::string::npos) << session.transcript;
        EXPECT_EQ(session.transcript.find("document"), std::string::npos);
    }
}

// The terminal's own line editing cuts a line at 4,095 bytes; the prompt takes a passphrase line
// whole, as long as one read from a passphrase file may be, both ways: a vault sealed from a file
// opens with the passphrase typed, and one sealed at the prompt opens with it from a file.
TEST_F(TerminalTest, PassphrasesLongerThanTheTerminalsLineAreTakenWhole) {
    std::string passphrase;
    for (int word = 0; passphrase.size() < 5000; ++word) {
        passphrase += "w\xc3\xa4rd " + std::to_string(word) + " \xe2\x82\xac ";
    }
    const std::string file = PassphraseFile("long.pass", passphrase + "\n");
    const std::string document = "sealed under a long passphrase\n";
    ASSERT_EQ(Tool({"seal", "--passphrase-file", file}, document).ending.exitStatus, 0);

    const TerminalSession opened = RunOnTerminal(Folder(), {"open"}, {passphrase + "\n"});
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.transcript.substr(0, 500);
    EXPECT_NE(opened.transcript.find("sealed under a long passphrase"), std::string::npos);

    fs::remove(DefaultVault());
    const std::string replaced = "sealed at the prompt\n";
    const TerminalSession sealed =
        RunOnTerminal(Folder(), {"seal"}, {passphrase + "\n", passphrase + "\n"}, &replaced);
    EXPECT_EQ(sealed.ending.exitStatus, 0) << sealed.transcript.substr(0, 500);
    const ProgramRun reopened = Tool({"open", "--passphrase-file", file});
    EXPECT_EQ(reopened.ending.exitStatus, 0) << reopened.err;
    EXPECT_EQ(reopened.out, replaced);
}

// As from a passphrase file, a line of 1 MiB is the longest taken: one byte more is refused as soon
// as it is typed.
TEST_F(TerminalTest, APassphraseLineEndsWithinOneMebibyte) {
    const std::string limit(1024 * 1024, 'x');
    Seal("document", limit);

    const TerminalSession opened = RunOnTerminal(Folder(), {"open"}, {limit + "\n"});
    EXPECT_EQ(opened.ending.exitStatus, 0) << opened.transcript.substr(0, 500);
    EXPECT_NE(opened.transcript.find("document"), std::string::npos);

    const TerminalSession refused = RunOnTerminal(Folder(), {"open"}, {limit + "yz\n"});
    EXPECT_EQ(refused.ending.exitStatus, 1);
    EXPECT_NE(refused.transcript.find("no line end within the first 1 MiB"), std::string::npos)
        << refused.transcript.substr(0, 500);
    EXPECT_EQ(refused.transcript.find("document"), std::string::npos);
    EXPECT_TRUE(refused.echoOnAfterwards);
}

// A line that did not end with Enter (Ctrl+D, or a line over 1 MiB) leaves nothing typed after it
// for the next program, a shell say, to read as a command; keys typed after a complete line are
// left for it, as the terminal would leave them.
TEST_F(TerminalTest, KeysTypedAfterAnEndedOrOverlongLineAreDropped) {
    Seal("document", "p");
    const std::string limit(1024 * 1024, 'x');
    const struct {
        std::string what;
        std::string keys;
        int exitStatus;
        std::string unread;  // the shell's report of what was left; empty: nothing
    } cases[] = {
        {"Ctrl+D", "\x04ls -l\n", 1, ""},
        {"Ctrl+D twice after some typing", "half\x04\x04ls -l\n", 1, ""},
        {"a line over 1 MiB", limit + "yz\n", 1, ""},
        {"a complete line", "p\nls -l\n", 0, "[6 typed bytes unread]"},
    };
    for (const auto& [what, keys, exitStatus, unread] : cases) {
        SCOPED_TRACE(what);
        const TerminalSession session =
            RunOnTerminal(Folder(), {"open"}, {keys}, nullptr, Job::Foreground);
        EXPECT_EQ(session.ending.exitStatus, exitStatus) << session.transcript.substr(0, 300);
        const std::size_t report = session.transcript.find(" typed bytes unread]");
        if (unread.empty()) {
            EXPECT_EQ(report, std::string::npos) << session.transcript.substr(0, 300);
        } else {
            EXPECT_NE(session.transcript.find(unread), std::string::npos)
                << session.transcript.substr(0, 300);
        }
    }
}

// The keys that edit the line, as the terminal's own line editing has them: Backspace (DEL or BS)
// removes the last character with all its UTF-8 bytes, Ctrl+U the whole line, Ctrl+W the last
// word, Ctrl+V takes the next key as it is, and Ctrl+D on a line with something typed is no end.
TEST_F(TerminalTest, EditingKeysChangeTheLineAsTheTerminalWould) {
    Seal("document", "p\xc3\xa4ssword");  // "pässword"
    const struct {
        std::string keys;
        bool opens;
    } cases[] = {
        {"p\xc3\xa4sswordx\x7f\n", true},                    // DEL
        {"p\xc3\xa4sswordx\b\n", true},                      // BS
        {"p\xc3\xa4ss\xc3\xa9\x7fword\n", true},             // a two-byte character
        {"p\xc3\xa4ss\xe2\x82\xac\x7fword\n", true},         // a three-byte character
        {"p\xc3\xa4ss\xf0\x9f\x94\x91\x7fword\n", true},     // a four-byte character
        {"x\x7f\x7f\x7fp\xc3\xa4ssword\n", true},            // more than there is to remove
        {"wrong start\x15p\xc3\xa4ssword\n", true},          // Ctrl+U
        {"p\xc3\xa4ssword more words\x17\x17\x7f\n", true},  // Ctrl+W twice
        {"p\xc3\xa4ss\x04word\n", true},                     // Ctrl+D amid the line
        {"p\xc3\xa4ssword\r", true},                         // Enter as CR
        {"p\xc3\xa4ssword\x7f\n", false},
        {"p\xc3\xa4ssword\x15\n", false},
        {"p\xc3\xa4ssword\x16\x7f\n", false},  // Ctrl+V: DEL is a byte of the line
    };
    for (const auto& [keys, opens] : cases) {
        SCOPED_TRACE(testing::PrintToString(keys));
        const TerminalSession session = RunOnTerminal(Folder(), {"open"}, {keys});
        EXPECT_EQ(session.ending.exitStatus, opens ? 0 : 2) << session.transcript;
        EXPECT_EQ(session.transcript.find("document") != std::string::npos, opens)
            << session.transcript;
        EXPECT_TRUE(session.echoOnAfterwards);
    }
}

// Keys pressed before the prompt appears (here typed before the program even started) are
// dropped: the passphrase is the line typed after the prompt, whatever came before it.
TEST_F(TerminalTest, KeysTypedBeforeThePromptAreDropped) {
    Seal("document", "tty secret");
    const struct {
        std::string ahead;
        std::string typed;
        bool opens;
    } cases[] = {
        {"a wrong line\n", "tty secret\n", true},
        {"half a line", "tty secret\n", true},
        {"tty secret\n", "wrong\n", false},
    };
    for (const auto& [ahead, typed, opens] : cases) {
        SCOPED_TRACE(ahead);
        const TerminalSession session =
            RunOnTerminal(Folder(), {"open"}, {typed}, nullptr, Job::Alone, ahead);
        EXPECT_EQ(session.ending.exitStatus, opens ? 0 : 2) << session.transcript;
        EXPECT_EQ(session.transcript.find("document") != std::string::npos, opens)
            << session.transcript;
    }
}

// Ctrl+Z at the prompt: the program stops with the terminal's echo back on and what was typed
// dropped; continued, it turns echo off again and asks again.
TEST_F(TerminalTest, StoppedPromptGivesTheEchoBackAndAsksAgainWhenContinued) {
    Seal("document", "tty secret");
    const TerminalSession session =
        RunOnTerminal(Folder(), {"open"}, {"half\x1a", "tty secret\n"}, nullptr, Job::Foreground);
    EXPECT_EQ(session.ending.exitStatus, 0) << session.transcript;
    EXPECT_NE(session.transcript.find("[stopped, echo on]"), std::string::npos)
        << session.transcript;
    EXPECT_EQ(session.echoOffAtPrompt, std::vector<bool>({true, true}));
    EXPECT_TRUE(session.echoOnAfterwards);
    EXPECT_NE(session.transcript.find("document"), std::string::npos) << session.transcript;
    EXPECT_EQ(session.transcript.find("half"), std::string::npos) << session.transcript;
    EXPECT_EQ(session.transcript.find("tty secret"), std::string::npos) << session.transcript;
}

// Started in the background, the prompt leaves the terminal alone and stops until it is brought
// to the foreground.
TEST_F(TerminalTest, PromptStartedInTheBackgroundWaitsForTheForeground) {
    Seal("document", "tty secret");
    const TerminalSession session =
        RunOnTerminal(Folder(), {"open"}, {"tty secret\n"}, nullptr, Job::Background);
    EXPECT_EQ(session.ending.exitStatus, 0) << session.transcript;
    const std::size_t stopped = session.transcript.find("[stopped, echo on]");
    EXPECT_NE(stopped, std::string::npos) << session.transcript;
    EXPECT_LT(stopped, session.transcript.find("Passphrase: ")) << session.transcript;
    EXPECT_EQ(session.echoOffAtPrompt, std::vector<bool>({true}));
    EXPECT_TRUE(session.echoOnAfterwards);
    EXPECT_NE(session.transcript.find("document"), std::string::npos) << session.transcript;
}

}  // namespace
}  // namespace vorlix::cli::test
