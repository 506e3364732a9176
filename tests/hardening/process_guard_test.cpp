// The process guard both programs run first, as the kernel sees it: in a child process that then
// crashes with core dumps allowed, or writes past a file-size limit.

#include "storage/process_guard.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "storage/posix_file_system.h"
#include "storage/vault_file.h"
#include "support/test_support.h"
#include "tool_runner.h"

namespace vorlix::testing {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Exit statuses of a child that could not set itself up.
constexpr int kCannotSetLimit = 90;
constexpr int kGuardFailed = 91;

// Runs body in a child process inside folder, after the given limit has been raised or lowered
// (as a shell's ulimit does before it starts a program) and then the guard applied, or not; says
// how the child ended.
ToolEnding InChild(const fs::path& folder, int resource, rlimit limit, bool guarded,
                   const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(kGuardFailed);
        }
        if (::setrlimit(resource, &limit) != 0) {
            ::_exit(kCannotSetLimit);
        }
        if (guarded && !GuardProcess().empty()) {
            ::_exit(kGuardFailed);
        }
        ::_exit(body());
    }
    return WaitForTool(child);
}

constexpr rlimit kUnlimited{RLIM_INFINITY, RLIM_INFINITY};

// Dies as a crash does.
int Crash() {
    // The sanitizer runtime of an instrumented build handles SIGSEGV itself.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    return 0;
}

std::string CorePattern() {
    std::ifstream file("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(file, pattern);
    return pattern;
}

TEST(ProcessGuardTest, ACrashAfterTheGuardWritesNoCoreDump) {
    // Within the guarded process itself: both switches the kernel respects are off. This is what
    // counts where core_pattern pipes dumps to a crash handler, which ignores RLIMIT_CORE.
    TempFolder folder;
    const ToolEnding switches = InChild(folder.Path(), RLIMIT_CORE, kUnlimited, true, [] {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        const bool ignoresFileSize = std::signal(SIGXFSZ, SIG_IGN) == SIG_IGN;
        return ::prctl(PR_GET_DUMPABLE) == 0 && core.rlim_cur == 0 && core.rlim_max == 0 &&
                       ignoresFileSize
                   ? 0
                   : 1;
    });
    EXPECT_EQ(switches.exitStatus, 0);

    if (switches.exitStatus == kCannotSetLimit) {
        GTEST_SKIP() << "core dumps cannot be allowed here";
    }
    // Started with core dumps allowed, as after ulimit -c unlimited: a crash dumps nothing.
    const ToolEnding guarded = InChild(folder.Path(), RLIMIT_CORE, kUnlimited, true, Crash);
    EXPECT_EQ(guarded.signal, SIGSEGV);
    EXPECT_FALSE(guarded.coreDumped);
    EXPECT_TRUE(folder.Names().empty());

    // Without the guard the same crash does leave a core file, where core_pattern names a file
    // in the crashing program's folder (as the kernel's default "core" does). An instrumented
    // build switches core dumps off on its own, so only the plain build can show this.
    const std::string pattern = CorePattern();
#if !defined(__SANITIZE_ADDRESS__)
    if (!pattern.empty() && pattern[0] != '|' && pattern.find('/') == std::string::npos) {
        const ToolEnding unguarded = InChild(folder.Path(), RLIMIT_CORE, kUnlimited, false, Crash);
        EXPECT_EQ(unguarded.signal, SIGSEGV);
        EXPECT_TRUE(unguarded.coreDumped);
        EXPECT_FALSE(folder.Names().empty());
    }
#endif
}

TEST(ProcessGuardTest, AWritePastTheFileSizeLimitFailsAsASaveInsteadOfEndingTheProgram) {
    constexpr rlimit kSmallFiles{1000, RLIM_INFINITY};
    const std::string oldVault(500, 'O');
    for (const bool guarded : {false, true}) {
        SCOPED_TRACE(guarded ? "guarded" : "not guarded");
        TempFolder folder;
        WriteFileBytes(folder / "Vorlix.bin", oldVault);
        const ToolEnding ending = InChild(folder.Path(), RLIMIT_FSIZE, kSmallFiles, guarded, [] {
            const FileResult result =
                WriteVaultFile("Vorlix.bin", WholeVaultText(std::string(5000, 'N')));
            return !result && result.reason.find("too large") != std::string::npos ? 0 : 1;
        });
        if (guarded) {
            EXPECT_EQ(ending.exitStatus, 0);
        } else {
            EXPECT_EQ(ending.signal, SIGXFSZ);
        }
        EXPECT_EQ(ReadFileBytes(folder / "Vorlix.bin"), oldVault);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"Vorlix.bin"});
    }
}

// A save interrupted while its temporary file has a name: the ending signal takes the file with
// it. The file has its name from the start where the file system cannot make unnamed files (made
// so here on any file system), or from the moment before the rename otherwise.
TEST(ProcessGuardTest, AnEndingSignalRemovesTheNamedTemporaryFileOfASave) {
    using Kind = PosixFileSystem::TemporaryFiles;
    for (const Kind kind : {Kind::Named, Kind::UnnamedWherePossible}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(::testing::Message() << (kind == Kind::Named ? "named from the start"
                                                                      : "named before the rename")
                                              << ", signal " << signal);
            TempFolder folder;
            const ToolEnding ending = InChild(folder.Path(), RLIMIT_CORE, {0, 0}, true, [&] {
                RemoveTemporaryFileOnEndingSignals();
                PosixFileSystem fileSystem(kind);
                const std::string prefix = TemporaryNamePrefix("Vorlix.bin");
                TemporaryFile file;
                if (!fileSystem.CreateTemporary(".", prefix, {fs::perms::owner_read, {}, {}},
                                                file) ||
                    !fileSystem.Write(file, "half a vault") || !fileSystem.Flush(file) ||
                    (kind == Kind::UnnamedWherePossible && !fileSystem.Name(file, prefix)) ||
                    !fs::exists(file.path)) {
                    return 1;
                }
                std::raise(signal);
                return 2;
            });
            EXPECT_EQ(ending.signal, signal);
            EXPECT_TRUE(folder.Names().empty()) << ::testing::PrintToString(folder.Names());
        }
    }
}

// An ending signal after the exchange that put a save's file in the vault's place, while the
// temporary name holds what stood there (another writer's version, about to be put back), leaves
// that name alone; once the swap back has made the name this save's own file again, the signal
// removes it.
TEST(ProcessGuardTest, AnEndingSignalBetweenTheExchangeAndTheSwapBackKeepsTheOtherVersion) {
    const std::string others = "the other writer's version";
    const std::string ours = "this save's version";
    const struct {
        int exchanges;
        std::string vault;          // what Vorlix.bin holds afterwards
        std::string besideVault;    // what the temporary name holds afterwards; empty: gone
    } cases[] = {
        {1, ours, others},
        {2, others, ""},
    };
    for (const auto& [exchanges, vault, besideVault] : cases) {
        SCOPED_TRACE(::testing::Message() << exchanges << " exchanges");
        TempFolder folder;
        WriteFileBytes(folder / "Vorlix.bin", others);
        const ToolEnding ending = InChild(folder.Path(), RLIMIT_CORE, {0, 0}, true, [&] {
            RemoveTemporaryFileOnEndingSignals();
            PosixFileSystem fileSystem(PosixFileSystem::TemporaryFiles::Named);
            const std::string prefix = TemporaryNamePrefix("Vorlix.bin");
            TemporaryFile file;
            if (!fileSystem.CreateTemporary(".", prefix, {fs::perms::owner_read, {}, {}}, file) ||
                !fileSystem.Write(file, ours) || !fileSystem.Flush(file)) {
                return 1;
            }
            for (int exchange = 0; exchange < exchanges; ++exchange) {
                if (!fileSystem.Exchange(file, "Vorlix.bin")) {
                    return 1;
                }
            }
            std::raise(SIGTERM);
            return 2;
        });
        EXPECT_EQ(ending.signal, SIGTERM);
        EXPECT_EQ(ReadFileBytes(folder / "Vorlix.bin"), vault);
        std::vector<std::string> beside;
        for (const std::string& name : folder.Names()) {
            if (name != "Vorlix.bin") {
                beside.push_back(ReadFileBytes(folder / name));
            }
        }
        EXPECT_EQ(beside, besideVault.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{besideVault});
    }
}

}  // namespace
}  // namespace vorlix::testing
