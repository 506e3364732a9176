// Real writers racing for one vault: the built vorlix-vault held back at the very moment it
// exchanges its file with the vault (by a preloaded shim), or the editor's controller held back
// in its own exchange, while another writer replaces the vault. The writer that comes second must
// be refused and leave the other's version whole: no lost update, and nothing left beside the
// vault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/texts.h"
#include "storage/posix_file_system.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"
#include "tool_runner.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kChanged(texts::kVaultChangedOnDisk);
const std::vector<std::string> kSeal{"seal", "--passphrase-file", "pw.txt"};
// What a refused vorlix-vault says besides its exit status.
constexpr const char* kRefusal = "another program has changed it since it was read";
constexpr int kFileError = 4;

// How long the test waits for a program to reach a point or to end before it gives up on it.
constexpr std::chrono::seconds kBound{30};
constexpr std::chrono::milliseconds kPoll{5};

// The files a test makes itself; anything else beside the vault is a writer's leftover.
const std::set<std::string> kTestsOwnFiles{
    "pw.txt", "a.txt", "b.txt", "tool.err", "a.err", "b.err", "paused", "resume",
};

void WriteTextFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

std::string ReadTextFile(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The names in the current folder other than the vault and the test's own files.
std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (name != kVaultFileName && !kTestsOwnFiles.contains(name)) {
            names.push_back(name);
        }
    }
    return names;
}

// Whether vorlix-vault stops at its first exchange until the test releases it.
enum class Pausing { No, AtExchange };

// A running vorlix-vault: its standard input a file, its messages in a file of their own. Killed
// and reaped if the test leaves before it has ended.
class Tool {
public:
    Tool(const std::vector<std::string>& arguments, const std::string& inputFile,
         std::string messagesFile, Pausing pausing)
        : messagesFile_(std::move(messagesFile)) {
        const int input = ::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC);
        child_ = StartTool(arguments, input, [this, pausing] {
            const int messages =
                ::open(messagesFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (messages < 0 || ::dup2(messages, STDERR_FILENO) < 0) {
                ::_exit(127);
            }
            if (pausing == Pausing::AtExchange) {
#ifdef VORLIX_EXCHANGE_PAUSE_SHIM
                ::setenv("LD_PRELOAD", VORLIX_EXCHANGE_PAUSE_SHIM, 1);
#endif
                ::setenv("VORLIX_TEST_PAUSED", "paused", 1);
                ::setenv("VORLIX_TEST_RESUME", "resume", 1);
            }
        });
        ::close(input);
    }

    ~Tool() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }

    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // Waits until the program has announced its pause; false when it ended first or kBound
    // passed.
    bool WaitUntilPaused() {
        const auto giveUp = std::chrono::steady_clock::now() + kBound;
        while (!fs::exists("paused")) {
            if (Ended() || std::chrono::steady_clock::now() >= giveUp) {
                return false;
            }
            std::this_thread::sleep_for(kPoll);
        }
        return true;
    }

    // Waits for the program to end; after kBound it is killed, and the failure says so.
    ToolEnding Wait() {
        const auto giveUp = std::chrono::steady_clock::now() + kBound;
        while (!Ended()) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                ADD_FAILURE() << "vorlix-vault did not end within " << kBound.count() << " s";
                ::kill(child_, SIGKILL);
                ::waitpid(child_, &status_, 0);
                child_ = 0;
                break;
            }
            std::this_thread::sleep_for(kPoll);
        }
        return EndingOf(status_);
    }

    std::string Messages() const {
        return ReadTextFile(messagesFile_);
    }

private:
    bool Ended() {
        if (child_ > 0 && ::waitpid(child_, &status_, WNOHANG) == child_) {
            child_ = 0;
        }
        return child_ == 0;
    }

    std::string messagesFile_;
    pid_t child_ = 0;
    int status_ = 0;
};

// The real file system, with a step run right before the save's file first takes the vault's
// place (its first exchange), once.
class StepBeforeExchange : public PosixFileSystem {
public:
    explicit StepBeforeExchange(std::function<void()> step) : step_(std::move(step)) {}

    FileResult Exchange(TemporaryFile& file, const fs::path& target) override {
        if (!file.holdsPrevious && step_) {
            std::exchange(step_, {})();
        }
        return PosixFileSystem::Exchange(file, target);
    }

private:
    std::function<void()> step_;
};

class ToolRaceTest : public VaultFolderTest {
protected:
    void SetUp() override {
        VaultFolderTest::SetUp();
        WriteTextFile("pw.txt", "pw\n");
    }

#ifdef VORLIX_EXCHANGE_PAUSE_SHIM
    // vorlix-vault seals "sealed first" over the vault and is held back right at its exchange,
    // after it has compared the vault with what it read, while other replaces the vault. Released,
    // it must find a version it never read, put it back and say so, leaving no file of its own.
    static void SealRefusedAfter(const std::function<void()>& other) {
        WriteTextFile("a.txt", "sealed first");
        Tool first(kSeal, "a.txt", "a.err", Pausing::AtExchange);
        ASSERT_TRUE(first.WaitUntilPaused()) << first.Messages();
        other();
        WriteTextFile("resume", "");
        const ToolEnding ending = first.Wait();
        EXPECT_EQ(ending.exitStatus, kFileError) << "signal " << ending.signal;
        EXPECT_THAT(first.Messages(), HasSubstr(kRefusal));
        EXPECT_THAT(Leftovers(), IsEmpty());
    }
#endif
};

#ifdef VORLIX_EXCHANGE_PAUSE_SHIM

// Another vorlix-vault, and a sync tool renaming its copy over the vault, while the first
// vorlix-vault holds the folder's lock at its exchange. The second vorlix-vault waits for the
// lock, gives up waiting and replaces the vault it finds unchanged; the rename ignores the lock.
TEST_F(ToolRaceTest, APausedSealIsRefusedAndTheOtherWritersVaultStands) {
    struct OtherWriter {
        const char* name;
        // Replaces the vault; returns what the vault must hold afterwards, byte for byte.
        std::function<std::string()> write;
    };
    const OtherWriter writers[] = {
        {"another vorlix-vault seal",
         [] {
             WriteTextFile("b.txt", "sealed second");
             Tool second(kSeal, "b.txt", "b.err", Pausing::No);
             const ToolEnding ending = second.Wait();
             EXPECT_EQ(ending.exitStatus, 0) << second.Messages();
             EXPECT_EQ(OpenVault("pw").document, "sealed second");
             return ReadVaultBytes();
         }},
        {"a rename over the vault, as a sync tool does",
         [] {
             VaultKeyBytes key{};
             DeriveVaultKey("pw", key);
             const std::string synced = EncryptDocumentText("synced", key);
             WriteTextFile("synced.bin", synced);
             fs::rename("synced.bin", VaultPath());
             return synced;
         }},
    };
    for (const OtherWriter& other : writers) {
        SCOPED_TRACE(other.name);
        fs::remove("paused");
        fs::remove("resume");
        WriteVault("pw", "old");
        std::string expected;
        SealRefusedAfter([&] { expected = other.write(); });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(ReadVaultBytes(), expected);
    }
}

// The editor saves while vorlix-vault holds the lock at its exchange: the editor waits for the
// lock, gives up waiting, finds the vault as it loaded it and saves; the tool is refused.
TEST_F(ToolRaceTest, TheEditorSavesOverAPausedSealWhichIsRefused) {
    ScriptedWindow run;
    StartOnVault(run, "notes");
    ASSERT_TRUE(run.Type("edited "));
    SealRefusedAfter([&] {
        EXPECT_TRUE(run.Invoke(Command::EncryptAndSave));
        EXPECT_THAT(run.LogOf("confirm"), IsEmpty());
        EXPECT_FALSE(run.Form().Modified());
    });
    EXPECT_EQ(OpenVault("pw").document, "edited notes");
}

#endif

// vorlix-vault seals while the editor's save waits right before its exchange, holding the lock:
// the tool waits for it, gives up waiting and replaces the vault. The editor then finds a version
// it never loaded, puts it back and asks; No keeps the tool's document and the edits unsaved.
TEST_F(ToolRaceTest, TheEditorsPausedSaveAsksAfterASealAndNoKeepsTheSeal) {
    WriteTextFile("b.txt", "sealed by the tool");
    ToolEnding toolEnding;
    std::string toolMessages;
    StepBeforeExchange fileSystem([&] {
        Tool tool(kSeal, "b.txt", "b.err", Pausing::No);
        toolEnding = tool.Wait();
        toolMessages = tool.Messages();
    });
    ScriptedWindow run;
    run.Form().UseFileSystem(fileSystem);
    StartOnVault(run, "notes");
    ASSERT_TRUE(run.Type("edited "));

    run.AnswerConfirm(false);
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    EXPECT_EQ(toolEnding.exitStatus, 0) << toolMessages;
    EXPECT_THAT(run.LogOf("confirm"), ElementsAre(kChanged));
    EXPECT_EQ(OpenVault("pw").document, "sealed by the tool");
    EXPECT_TRUE(run.Form().Modified());
    EXPECT_THAT(Leftovers(), IsEmpty());
}

}  // namespace
}  // namespace vorlix::testing
