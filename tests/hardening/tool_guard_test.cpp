// The built vorlix-vault against what can happen to it from outside: a vault changed by another
// writer while it works, a FIFO in the vault's place, a file-size limit, a crash with core dumps
// allowed, and the signals that end it. The other writer is the editor's controller.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scripted_window.h"
#include "support/vault_folder.h"
#include "tool_runner.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A program that hangs instead of failing ends here, as a failure, even where the test does not
// wait for it (blocked writing to it, say), long before CTest would stop it. The test's own waits
// give up sooner (test::kChildBound).
constexpr unsigned kHangGuardSeconds = 60;

// The sanitizer runtime of an instrumented build catches SIGSEGV, reports it and exits.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerReportsCrashes = true;
#else
constexpr bool kSanitizerReportsCrashes = false;
#endif

void WriteTextFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

std::string ToolErrors() {
    std::ifstream file("tool.err", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What a run left beside the vault: any name the program itself made.
std::vector<std::string> LeftoverNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".Vorlix.bin") || name.starts_with("core")) {
            names.push_back(name);
        }
    }
    return names;
}

void ArmHangGuard() {
    ::alarm(kHangGuardSeconds);
}

// While it lives, a write into a pipe whose reader has gone fails with EPIPE instead of ending
// the test program.
class BrokenPipesIgnored {
public:
    BrokenPipesIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;
    ~BrokenPipesIgnored() { std::signal(SIGPIPE, previous_); }

private:
    void (*previous_)(int);
};

// Writes into pipe for as long as the program reads it, as `yes |` does: true once the program has
// closed its end (stopped reading, or ended). A program that has taken more than limit bytes, or
// still reads after test::kChildBound, has not stopped: the test fails and the program is killed.
bool FeedEndlessly(int pipe, pid_t tool, std::size_t limit) {
    const BrokenPipesIgnored brokenPipes;
    if (::fcntl(pipe, F_SETFL, ::fcntl(pipe, F_GETFL) | O_NONBLOCK) != 0) {
        ADD_FAILURE() << "cannot make the pipe non-blocking";
        return false;
    }
    std::string lines;
    while (lines.size() < 65536) {
        lines += "y\n";
    }
    std::size_t fed = 0;
    const auto deadline = std::chrono::steady_clock::now() + test::kChildBound;
    while (fed <= limit && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipe, POLLOUT, 0};
        if (::poll(&ready, 1, 100) <= 0) {
            continue;
        }
        const ssize_t written = ::write(pipe, lines.data(), lines.size());
        if (written >= 0) {
            fed += static_cast<std::size_t>(written);
        } else if (errno == EPIPE) {
            return true;
        } else if (errno != EAGAIN && errno != EINTR) {
            ADD_FAILURE() << "cannot write the input: " << std::strerror(errno);
            break;
        }
    }
    ADD_FAILURE() << "vorlix-vault was still reading its endless input after " << fed
                  << " bytes; killed it";
    ::kill(tool, SIGKILL);
    return false;
}

using ToolGuardTest = VaultFolderTest;

// The editor saves while the tool is between reading the vault and writing it (waiting for a
// passphrase from a FIFO): the tool refuses, exit status 4, and the editor's vault stays.
TEST_F(ToolGuardTest, SealAndRekeyRefuseAVaultChangedWhileTheyWork) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool vaultBefore;
    };
    const Case cases[] = {
        {"rekey", {"rekey", "--passphrase-file", "pw.txt", "--new-passphrase-file", "fifo"}, true},
        {"seal over a vault", {"seal", "--passphrase-file", "fifo"}, true},
        {"seal of a new vault", {"seal", "--passphrase-file", "fifo"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(VaultPath());
        fs::remove("fifo");
        WriteTextFile("pw.txt", "pw\n");
        WriteTextFile("input.txt", "from the tool");
        ASSERT_TRUE(MakeFifo("fifo"));
        ScriptedWindow editor;
        if (c.vaultBefore) {
            StartOnVault(editor, "notes");
        }

        const int input = ::open("input.txt", O_RDONLY | O_CLOEXEC);
        const pid_t tool = StartTool(c.arguments, input, ArmHangGuard);
        ::close(input);
        const int fifo = OpenFifoOnceRead("fifo", tool);
        ASSERT_GE(fifo, 0);
        if (c.vaultBefore) {
            ASSERT_TRUE(editor.Type("edited "));
            ASSERT_TRUE(editor.Invoke(Command::EncryptAndSave));
        } else {
            WriteVault("pw", "restored");
        }
        const std::string othersVault = ReadVaultBytes();
        ASSERT_EQ(::write(fifo, "pw\n", 3), 3);
        ::close(fifo);
        const ToolEnding ending = WaitForTool(tool);

        EXPECT_EQ(ending.exitStatus, 4);
        EXPECT_THAT(ToolErrors(), HasSubstr("another program has changed it"));
        EXPECT_EQ(ReadVaultBytes(), othersVault);
        EXPECT_TRUE(LeftoverNames().empty());
    }
}

TEST_F(ToolGuardTest, AFifoInTheVaultsPlaceFailsAtOnce) {
    ASSERT_TRUE(MakeFifo(std::string(kVaultFileName)));
    WriteTextFile("pw.txt", "pw\n");
    const std::vector<std::string> commands[] = {
        {"check"},
        {"check", "--passphrase-file", "pw.txt"},
        {"open", "--passphrase-file", "pw.txt"},
        {"seal", "--passphrase-file", "pw.txt"},
        {"rekey", "--passphrase-file", "pw.txt", "--new-passphrase-file", "pw.txt"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        const ToolEnding ending = RunTool(command, "pw.txt", ArmHangGuard);
        EXPECT_EQ(ending.exitStatus, 4);
        EXPECT_THAT(ToolErrors(), HasSubstr("not a regular file"));
        EXPECT_TRUE(fs::is_fifo(VaultPath()));
    }
}

// Under ulimit -f the write fails with EFBIG instead of SIGXFSZ ending the program.
TEST_F(ToolGuardTest, AFileSizeLimitIsAWriteErrorAndTheVaultStays) {
    WriteTextFile("pw.txt", "pw\n");
    WriteTextFile("new.txt", "new\n");
    WriteTextFile("input.txt", std::string(200000, 'x'));
    const std::vector<std::string> commands[] = {
        {"seal", "--passphrase-file", "pw.txt"},
        {"rekey", "--passphrase-file", "pw.txt", "--new-passphrase-file", "new.txt"},
    };
    for (const std::vector<std::string>& command : commands) {
        SCOPED_TRACE(command.front());
        WriteVault("pw", std::string(5000, 'n'));
        const std::string oldVault = ReadVaultBytes();
        const ToolEnding ending = RunTool(command, "input.txt", [] {
            // Smaller than any vault written here, large enough for the error message.
            const rlimit smallFiles{2000, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &smallFiles);
            ArmHangGuard();
        });
        EXPECT_EQ(ending.exitStatus, 4);
        EXPECT_THAT(ToolErrors(), HasSubstr("File too large"));
        EXPECT_EQ(ReadVaultBytes(), oldVault);
        EXPECT_TRUE(LeftoverNames().empty());
    }
}

// A crash (here a SIGSEGV sent from outside) of a program started with core dumps allowed dumps
// nothing; the ending signals leave no file behind. The program is stopped while it seals, after
// its passphrase, with part of the document read.
TEST_F(ToolGuardTest, EndedByASignalWhileSealingItLeavesNoCoreAndNoFile) {
    for (const int signal : {SIGSEGV, SIGQUIT, SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        WriteVault("pw", "notes");
        const std::string oldVault = ReadVaultBytes();
        fs::remove("fifo");
        ASSERT_TRUE(MakeFifo("fifo"));
        int document[2];
        ASSERT_EQ(::pipe(document), 0);
        const pid_t tool = StartTool({"seal", "--passphrase-file", "fifo"}, document[0], [] {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &unlimited);
            ArmHangGuard();
        });
        ::close(document[0]);
        ASSERT_TRUE(HandOverPassphrase("fifo", tool, "pw\n"));
        const std::string part(100000, 'x');
        ASSERT_EQ(::write(document[1], part.data(), part.size()),
                  static_cast<ssize_t>(part.size()));
        ::kill(tool, signal);
        const ToolEnding ending = WaitForTool(tool);
        ::close(document[1]);

        if (signal == SIGSEGV && kSanitizerReportsCrashes) {
            EXPECT_NE(ending.exitStatus, 0);
        } else {
            EXPECT_EQ(ending.signal, signal);
        }
        EXPECT_FALSE(ending.coreDumped);
        EXPECT_EQ(ReadVaultBytes(), oldVault);
        EXPECT_TRUE(LeftoverNames().empty());
    }
}

// Sealing over a vault while the document comes from a source that never ends (as from `yes |`):
// a failed check of the old vault stops the reading, and the tool ends with the check's exit
// status, the vault as it was. The check fails early from the tag line of a long vault, and only
// at the end of a short or damaged one. The tool stops within a few pieces of input once the
// check has failed; the limit is far beyond that, so only a tool that reads on regardless meets
// it.
TEST_F(ToolGuardTest, ASealOverAVaultThatFailsItsCheckStopsReadingAnEndlessInput) {
    constexpr std::size_t kLimit = 64 * 1024 * 1024;
    struct Case {
        const char* name;
        std::string document;
        std::string passphrase;
        bool damaged;
        int exitStatus;
        const char* message;
    };
    const Case cases[] = {
        {"short vault, wrong passphrase", "notes", "Pw", false, 2, "wrong passphrase"},
        {"long vault, wrong passphrase", std::string(20000, 'n'), "Pw", false, 2,
         "wrong passphrase"},
        {"damaged vault", std::string(20000, 'n'), "pw", true, 3, "Invalid Base64 Character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteVault("pw", c.document);
        if (c.damaged) {
            std::string text = ReadVaultBytes();
            text[text.size() - 20] = '*';
            WriteRawVault(text);
        }
        const std::string oldVault = ReadVaultBytes();
        WriteTextFile("pass.txt", c.passphrase + "\n");
        int document[2];
        ASSERT_EQ(::pipe2(document, O_CLOEXEC), 0);
        const pid_t tool =
            StartTool({"seal", "--passphrase-file", "pass.txt"}, document[0], ArmHangGuard);
        ::close(document[0]);
        EXPECT_TRUE(FeedEndlessly(document[1], tool, kLimit));
        ::close(document[1]);
        const ToolEnding ending = WaitForTool(tool);

        EXPECT_EQ(ending.exitStatus, c.exitStatus);
        EXPECT_THAT(ToolErrors(), HasSubstr(c.message));
        EXPECT_EQ(ReadVaultBytes(), oldVault);
        EXPECT_TRUE(LeftoverNames().empty());
    }
}

// Signals that were ignored when the tool started (under nohup, or in a script's background job)
// stay ignored: sent while it seals, with part of the document read, they end nothing, and the
// seal completes.
TEST_F(ToolGuardTest, SignalsIgnoredAtTheStartStayIgnoredWhileSealing) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        WriteVault("pw", "notes");
        fs::remove("fifo");
        ASSERT_TRUE(MakeFifo("fifo"));
        int document[2];
        ASSERT_EQ(::pipe2(document, O_CLOEXEC), 0);
        const pid_t tool = StartTool({"seal", "--passphrase-file", "fifo"}, document[0], [signal] {
            std::signal(signal, SIG_IGN);
            ArmHangGuard();
        });
        ::close(document[0]);
        const BrokenPipesIgnored brokenPipes;
        ASSERT_TRUE(HandOverPassphrase("fifo", tool, "pw\n"));
        const std::string part(100000, 'x');
        ASSERT_EQ(::write(document[1], part.data(), part.size()),
                  static_cast<ssize_t>(part.size()));
        ::kill(tool, signal);
        const bool rest = ::write(document[1], "end", 3) == 3;
        ::close(document[1]);
        const ToolEnding ending = WaitForTool(tool);

        EXPECT_TRUE(rest);
        EXPECT_EQ(ending.signal, 0);
        EXPECT_EQ(ending.exitStatus, 0) << ToolErrors();
        const DecryptedDocument sealed = OpenVault("pw");
        EXPECT_EQ(sealed.outcome, OpenOutcome::Opened);
        EXPECT_TRUE(sealed.document == part + "end") << sealed.document.size() << " bytes";
        EXPECT_TRUE(LeftoverNames().empty());
    }
}

}  // namespace
}  // namespace vorlix::testing
