// The built editor guards itself before its first prompt: started with core dumps allowed, it has
// switched them off (and made itself not dumpable) and ignores SIGXFSZ by the time the passphrase
// prompt opens. A probe loaded with LD_PRELOAD reports from inside the running program.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace vorlix {
namespace {

TEST(EditorGuardTest, TheEditorIsGuardedBeforeItsFirstPrompt) {
    test::TempFolder folder;
    const std::string command = "cd '" + folder.Path().string() +
                                "' && { ulimit -c unlimited 2>/dev/null; QT_QPA_PLATFORM=offscreen "
                                "LD_PRELOAD='" VORLIX_EDITOR_GUARD_PROBE "' '" VORLIX_EDITOR
                                "' 2>/dev/null; }";
    FILE* editor = ::popen(command.c_str(), "r");
    ASSERT_NE(editor, nullptr);
    std::string report;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, editor) != nullptr) {
        report += buffer;
    }
    const int status = ::pclose(editor);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "dumpable 0\ncore limit 0 0\nSIGXFSZ ignored 1\n");
    // Cancelled at the new-passphrase prompt: nothing was written.
    EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace vorlix
