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
