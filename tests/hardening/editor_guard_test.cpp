// The built editor guards itself before its first prompt: started with core dumps allowed, it has
// switched them off (and made itself not dumpable) and ignores SIGXFSZ by the time the passphrase
// prompt opens, and it catches the ending signals, so that they keep unsaved text before the
// editor ends; an ending signal it was started ignoring (as under nohup) stays ignored. A probe
// loaded with LD_PRELOAD reports from inside the running program.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "editor_run.h"
#include "support/test_support.h"

namespace vorlix::testing {
namespace {

struct GuardCase {
    int ignoredSignal;  // ignored when the editor starts, or 0
    const char* endingSignals;
};

TEST(EditorGuardTest, TheEditorIsGuardedBeforeItsFirstPrompt) {
    const GuardCase cases[] = {
        {0, "SIGINT caught\nSIGTERM caught\nSIGHUP caught\n"},
        {SIGHUP, "SIGINT caught\nSIGTERM caught\nSIGHUP ignored\n"},
    };
    for (const GuardCase& guard : cases) {
        SCOPED_TRACE(guard.ignoredSignal == 0 ? "nothing ignored" : ::sigabbrev_np(guard.ignoredSignal));
        test::TempFolder scratch;
        const std::filesystem::path folder = scratch / "vault";
        std::filesystem::create_directory(folder);
        EditorRun run(EditorStart{.folder = folder,
                                  .errors = scratch / "editor.err",
                                  .probe = VORLIX_EDITOR_GUARD_PROBE,
                                  .ignoredSignal = guard.ignoredSignal,
                                  .beforeStart = [] {
                                      // Core dumps allowed, as far as the hard limit lets them be.
                                      rlimit core{};
                                      ::getrlimit(RLIMIT_CORE, &core);
                                      core.rlim_cur = core.rlim_max;
                                      ::setrlimit(RLIMIT_CORE, &core);
                                  }});
        ASSERT_TRUE(run.Started());
        const std::optional<int> status = run.WaitForEnd();
        ASSERT_TRUE(status.has_value())
            << "the editor did not end within " << kEditorWait.count() << " s; " << run.Output();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
        EXPECT_EQ(run.Output(), std::string("dumpable 0\ncore limit 0 0\nSIGXFSZ ignored 1\n") +
                                    guard.endingSignals);
        // Cancelled at the new-passphrase prompt: nothing was written.
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

}  // namespace
}  // namespace vorlix::testing
