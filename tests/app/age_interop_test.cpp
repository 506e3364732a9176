// The editor and Debian's age on the same strong vault: a vault that `age -p -a` made opens in the
// editor, and what the editor saves opens with `age -d`. age reads passphrases from a terminal
// only, so it runs on a pseudo-terminal that the test types into.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/texts.h"
#include "scripted_window.h"
#include "strong_vault.h"
#include "test_support.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kAge = "/usr/bin/age";

std::size_t CountOf(const std::string& text, std::string_view word) {
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

// Runs age in the current folder with a pseudo-terminal as its controlling terminal, and types
// each answer, then Enter, once one more passphrase prompt has shown. A run that shows nothing for
// the child bound is killed and fails the test. The exit status, or -1 when it did not exit.
int RunAge(const std::vector<std::string>& arguments, const std::vector<std::string>& answers) {
    std::vector<char*> argv{const_cast<char*>(kAge.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        return -1;
    }
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    std::size_t answered = 0;
    const int bound = static_cast<int>(std::chrono::milliseconds(test::kChildBound).count());
    for (;;) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, bound) == 0) {
            ADD_FAILURE() << "age showed nothing more; it showed:\n" << shown;
            ::kill(child, SIGKILL);
            break;
        }
        char buffer[1024];
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;  // EIO: age has closed the terminal
        }
        shown.append(buffer, static_cast<std::size_t>(count));
        if (answered < answers.size() && CountOf(shown, "passphrase") > answered) {
            const std::string keys = answers[answered++] + "\n";
            if (::write(terminal, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
                ADD_FAILURE() << "cannot type on age's terminal";
            }
        }
    }
    ::close(terminal);
    const int status = test::WaitForChild(child, "age");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "age showed:\n" << shown;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AgeInteropTest : public StrongVaultTest {
protected:
    void SetUp() override {
        if (!fs::exists(kAge)) {
            GTEST_SKIP() << kAge << " is missing (Debian's age package)";
        }
        StrongVaultTest::SetUp();
    }
};

TEST_F(AgeInteropTest, AVaultOfAgeOpensInTheEditorAndItsSaveOpensWithAge) {
    const std::string document = "line one\r\nline two \xE2\x82\xAC\r\n";
    // age writes armored files on request and binary ones by default; the editor reads both and
    // saves armored.
    for (const bool armored : {true, false}) {
        SCOPED_TRACE(armored ? "armored" : "binary");
        test::WriteFileBytes("document.txt", document);
        std::vector<std::string> encrypt{"-p", "-o", "Vorlix.bin", "document.txt"};
        if (armored) {
            encrypt.insert(encrypt.begin() + 1, "-a");
        }
        ASSERT_EQ(RunAge(encrypt, {"pw", "pw"}), 0);
        fs::remove("document.txt");

        ScriptedWindow run;
        run.AnswerPrompt(Ok("wrong"));
        run.AnswerPrompt(Ok("pw"));
        run.Start();
        EXPECT_EQ(run.LogOf("message"),
                  std::vector<std::string>{std::string(texts::kWrongPassphrase)});
        ASSERT_EQ(run.Text(), document);
        EXPECT_EQ(run.Form().Format(), VaultFormat::Age);
        ASSERT_TRUE(run.Type("edited "));
        ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));

        ASSERT_EQ(RunAge({"-d", "-o", "out.txt", "Vorlix.bin"}, {"pw"}), 0);
        EXPECT_EQ(test::ReadFileBytes("out.txt"), "edited " + document);
        fs::remove("out.txt");
        fs::remove("Vorlix.bin");
    }
}

}  // namespace
}  // namespace vorlix::testing
