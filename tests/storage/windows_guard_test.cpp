// A guarded process that crashes or aborts in the middle of a save ends at once, with no dialog
// and no debugger to wait for, and removes its named temporary file first.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "support/program_runner.h"

namespace vorlix {
namespace {

namespace fs = std::filesystem;
using cli::test::ProgramBesideTests;
using cli::test::ProgramRun;
using cli::test::RunProgramFile;
using cli::test::TempFolder;

TEST(WindowsGuardTest, ACrashOrAbortEndsAtOnceAndLeavesNoTemporaryFile) {
    struct Case {
        const char* how;
        int exitCode;
    };
    for (const Case c :
         {Case{"crash", static_cast<int>(EXCEPTION_ACCESS_VIOLATION)}, Case{"abort", 3}}) {
        SCOPED_TRACE(c.how);
        TempFolder folder;
        const std::u8string name = folder.Path().u8string();
        const ProgramRun run = RunProgramFile(ProgramBesideTests("windows_guard_probe.exe"),
                                              folder.Path(), {{name.begin(), name.end()}, c.how});
        EXPECT_EQ(run.ending.exitStatus, c.exitCode) << run.err;
        EXPECT_TRUE(fs::is_empty(folder.Path()));
    }
}

}  // namespace
}  // namespace vorlix
