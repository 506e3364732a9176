// vorlix-vault.exe on Windows, started as a script would start it: every byte through binary
// standard streams, the committed vectors, the refusals and their exit statuses, paths beyond the
// code page, another writer between the check and the save, racing seals.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/program_runner.h"
#include "vault_fixture.h"

namespace vorlix::cli::test {
namespace {

// The bytes a text-mode stream would stop at or change, each alone and together.
const std::string kTrapDocument("NUL\0 SUB\x1a CR\r LF\n CRLF\r\n FF\xff end", 32);

fs::path DataFolder() {
    const std::string folder = VORLIX_TEST_DATA_DIR;
    return fs::path(std::u8string(folder.begin(), folder.end()));
}

TEST_F(VaultToolTest, SealThenOpenGivesBackEveryByteInBothFormats) {
    const std::string passphrase = PassphraseFile("p", "correct horse\r\n");
    const std::string documents[] = {"", kTrapDocument, AllByteValues(), LargeDocument()};
    const std::vector<std::string> formats[] = {{"--format", "classic"},
                                                {"--format", "age", "--work-factor", "10"}};
    for (const std::vector<std::string>& format : formats) {
        for (const std::string& document : documents) {
            SCOPED_TRACE(format[1] + ": " + testing::PrintToString(document.substr(0, 40)));
            fs::remove(DefaultVault());
            std::vector<std::string> arguments = {"seal", "--passphrase-file", passphrase};
            arguments.insert(arguments.end(), format.begin(), format.end());
            const ProgramRun sealed = Tool(arguments, document);
            ASSERT_EQ(sealed.ending.exitStatus, 0) << sealed.err;
            EXPECT_EQ(sealed.err, "");
            const ProgramRun opened = Tool({"open", "--passphrase-file", passphrase});
            ASSERT_EQ(opened.ending.exitStatus, 0) << opened.err;
            EXPECT_TRUE(opened.out == document) << "document changed on its way through the vault";
        }
    }
}

TEST_F(VaultToolTest, EveryCommittedVectorOpensAndAWrongPassphraseExitsTwo) {
    int opened = 0;
    for (const auto& entry : fs::directory_iterator(DataFolder() / "vectors")) {
        if (!entry.is_directory()) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        fs::copy_file(entry.path() / "Vorlix.bin", DefaultVault(),
                      fs::copy_options::overwrite_existing);
        fs::copy_file(entry.path() / "passphrase.bin", Folder() / "right",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(entry.path() / "wrong-passphrase.bin", Folder() / "wrong",
                      fs::copy_options::overwrite_existing);
        // The committed passphrase files hold the passphrase without a line end.
        WriteBytes(Folder() / "right", ReadBytes(Folder() / "right") + "\n");
        WriteBytes(Folder() / "wrong", ReadBytes(Folder() / "wrong") + "\n");
        const ProgramRun run = Tool({"open", "--passphrase-file", "right"});
        ASSERT_EQ(run.ending.exitStatus, 0) << run.err;
        EXPECT_TRUE(run.out == ReadBytes(entry.path() / "document.bin"));
        const ProgramRun refused = Tool({"open", "--passphrase-file", "wrong"});
        EXPECT_EQ(refused.ending.exitStatus, 2);
        EXPECT_EQ(refused.err, "Error: wrong passphrase\n");
        EXPECT_EQ(refused.out, "");
        ++opened;
    }
    EXPECT_GE(opened, 4);
}

TEST_F(VaultToolTest, DamageExitsThreeAndChangesNothing) {
    Seal(LargeDocument(), "p");
    std::string damaged = ReadBytes(DefaultVault());
    damaged[damaged.size() - 100] = ' ';
    const std::string cases[] = {damaged, damaged.substr(0, damaged.size() / 2 + 1)};
    for (const std::string& vault : cases) {
        WriteBytes(DefaultVault(), vault);
        const ProgramRun run = Tool({"open", "--passphrase-file", PassphraseFile("p", "p\n")});
        EXPECT_EQ(run.ending.exitStatus, 3) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(ReadBytes(DefaultVault()) == vault);
    }
}

// Started without a console, the tool cannot ask: it says how to give the passphrase instead.
TEST_F(VaultToolTest, WithoutAConsoleAPassphraseFileIsNeeded) {
    const ProgramRun run = Tool({"seal"}, "document");
    EXPECT_EQ(run.ending.exitStatus, 1);
    EXPECT_EQ(run.err,
              "Error: no terminal to ask for the passphrase on; name a file with "
              "--passphrase-file FILE\n");
    EXPECT_FALSE(fs::exists(DefaultVault()));
}

// A vault named in a script by a path no ANSI code page holds, in a folder of such a name, and
// a path beyond 260 characters.
TEST_F(VaultToolTest, PathsBeyondTheCodePageAndLongPathsWork) {
    const std::string folders[] = {
        "\xe4\xbd\xa0\xe5\xa5\xbd \xce\xb1\xce\xb2 \xd0\xaf",
        std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(40, 'c')};
    const std::string passphrase = PassphraseFile("p", "p\n");
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder.substr(0, 20));
        const fs::path wide = Folder() / fs::path(std::u8string(folder.begin(), folder.end()));
        fs::create_directories(wide);
        const std::string vault = folder + "/\xe2\x82\xac.vault";
        const ProgramRun sealed =
            Tool({"seal", "--passphrase-file", passphrase, vault}, kTrapDocument);
        ASSERT_EQ(sealed.ending.exitStatus, 0) << sealed.err;
        const ProgramRun opened = Tool({"open", "--passphrase-file", passphrase, vault});
        ASSERT_EQ(opened.ending.exitStatus, 0) << opened.err;
        EXPECT_TRUE(opened.out == kTrapDocument);
    }
}

// A pipe the tool opens as its passphrase file: the moment it connects, the tool has opened the
// vault it replaces, and it waits for the passphrase until the test writes it.
class PassphrasePipe {
public:
    PassphrasePipe() {
        name_ = L"\\\\.\\pipe\\vorlix-test-" + std::to_wstring(std::random_device()());
        pipe_ = ::CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        connected_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    PassphrasePipe(const PassphrasePipe&) = delete;
    PassphrasePipe& operator=(const PassphrasePipe&) = delete;
    ~PassphrasePipe() {
        ::CloseHandle(pipe_);
        ::CloseHandle(connected_);
    }

    std::string Name() const {
        const std::u8string name = fs::path(name_).u8string();
        return {name.begin(), name.end()};
    }

    // Waits, within a bound, for the tool to open the pipe.
    bool WaitForTheTool() {
        OVERLAPPED overlapped{};
        overlapped.hEvent = connected_;
        if (::ConnectNamedPipe(pipe_, &overlapped) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
            return true;
        }
        if (::GetLastError() != ERROR_IO_PENDING ||
            ::WaitForSingleObject(connected_, 30'000) != WAIT_OBJECT_0) {
            ::CancelIo(pipe_);
            return false;
        }
        DWORD ignored = 0;
        return ::GetOverlappedResult(pipe_, &overlapped, &ignored, FALSE);
    }

    void Write(std::string_view line) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = connected_;
        DWORD written = 0;
        if (!::WriteFile(pipe_, line.data(), static_cast<DWORD>(line.size()), nullptr,
                         &overlapped) &&
            ::GetLastError() == ERROR_IO_PENDING) {
            ::GetOverlappedResult(pipe_, &overlapped, &written, TRUE);
        }
        ::FlushFileBuffers(pipe_);
        ::DisconnectNamedPipe(pipe_);
    }

private:
    std::wstring name_;
    HANDLE pipe_;
    HANDLE connected_;
};

// Another program puts its version in the vault's place after the tool has opened the vault and
// before the new one would take its place: the seal is refused with exit 4, and the other
// program's version stands. (A write in place may come before the tool has read the vault, and
// is then what the tool rightly replaces; the storage tests cover it at the moment of the save.)
TEST_F(VaultToolTest, AVaultReplacedBetweenReadingAndSavingIsRefusedWithExitFour) {
    for (const std::string format : {"classic", "age"}) {
        SCOPED_TRACE(format);
        fs::remove(DefaultVault());
        const std::string sealFile = PassphraseFile("seal.pass", "p\n");
        ASSERT_EQ(Tool({"seal", "--passphrase-file", sealFile, "--format", format},
                       "the other program's version")
                      .ending.exitStatus,
                  0);
        const std::string others = ReadBytes(DefaultVault());
        ASSERT_EQ(Tool({"seal", "--passphrase-file", sealFile}, "the version the tool reads")
                      .ending.exitStatus,
                  0);
        PassphrasePipe pipe;
        ProgramRun run;
        std::thread tool([&] {
            run = Tool({"seal", "--passphrase-file", pipe.Name()}, "the tool's new version");
        });
        const bool connected = pipe.WaitForTheTool();
        if (connected) {
            WriteBytes(Folder() / "others", others);
            EXPECT_TRUE(::ReplaceFileW(DefaultVault().c_str(), (Folder() / "others").c_str(),
                                       nullptr, 0, nullptr, nullptr))
                << ::GetLastError();
        }
        pipe.Write("p\n");
        tool.join();
        ASSERT_TRUE(connected) << "the tool never opened its passphrase file: " << run.err;
        EXPECT_EQ(run.ending.exitStatus, 4);
        EXPECT_NE(run.err.find("another program has changed it since it was read"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(ReadBytes(DefaultVault()) == others);
        const ProgramRun opened = Tool({"open", "--passphrase-file", PassphraseFile("q", "p\n")});
        EXPECT_EQ(opened.out, "the other program's version");
    }
}

// Two seals that both opened the same vault before either writes: one replaces it, the other
// finds it changed and exits 4, so the first one's version is never lost unseen.
TEST_F(VaultToolTest, TwoRacingSealsNeverBothSucceed) {
    const std::string versions[] = {"the first writer's version", "the second writer's version"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Seal("the version both read", "p");
        PassphrasePipe pipes[2];
        ProgramRun runs[2];
        std::thread tools[2];
        for (int i = 0; i < 2; ++i) {
            tools[i] = std::thread([&, i] {
                runs[i] = Tool({"seal", "--passphrase-file", pipes[i].Name()}, versions[i]);
            });
        }
        const bool connected = pipes[0].WaitForTheTool() && pipes[1].WaitForTheTool();
        for (PassphrasePipe& pipe : pipes) {
            pipe.Write("p\n");
        }
        for (std::thread& tool : tools) {
            tool.join();
        }
        ASSERT_TRUE(connected) << runs[0].err << runs[1].err;
        const int winner = runs[0].ending.exitStatus == 0 ? 0 : 1;
        EXPECT_EQ(runs[winner].ending.exitStatus, 0) << runs[winner].err;
        EXPECT_EQ(runs[1 - winner].ending.exitStatus, 4) << runs[1 - winner].err;
        const ProgramRun opened = Tool({"open", "--passphrase-file", PassphraseFile("q", "p\n")});
        EXPECT_EQ(opened.out, versions[winner]);
    }
}

}  // namespace
}  // namespace vorlix::cli::test
