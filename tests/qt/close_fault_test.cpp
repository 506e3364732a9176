// A save at closing time that fails with an exception (the operating system's random source
// failing here; running out of memory takes the same way) must not close the window: the error is
// reported, the text stays in the open window, and a later close can still save it.

#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <cerrno>

#include "whole_run.h"

namespace {

// While set, the random source fails as a broken one would.
std::atomic<bool> gRandomFails{false};

}  // namespace

// Stands in for the C library's getrandom in this test program: the vault layer linked into it
// takes its random bytes through here.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
    if (gRandomFails) {
        errno = EIO;
        return -1;
    }
    return ::syscall(SYS_getrandom, buffer, length, flags);
}

namespace vorlix::gui_test {
namespace {

using CloseFault = WholeRun;

TEST_F(CloseFault, AThrowingSaveAtCloseKeepsTheWindowAndTheText) {
    StartOn("keep me");
    QTest::keyClicks(&Editor(), QStringLiteral("typed "));
    ASSERT_TRUE(Window().Form().Modified());

    gRandomFails = true;
    answers_.Then(AnswerSaveChanges(true))
        .Then(ExpectErrorReport(QStringLiteral("getrandom: Input/output error.")));
    Window().close();
    ASSERT_TRUE(RunUntil([this] { return answers_.Done(); }, "the close question and the error"));
    gRandomFails = false;
    EXPECT_FALSE(ended_);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Window().EditorText(), "typed keep me");
    EXPECT_EQ(ReadVault("pw"), "keep me");

    answers_.Then(AnswerSaveChanges(true));
    Exit();
    EXPECT_EQ(ReadVault("pw"), "typed keep me");
}

}  // namespace
}  // namespace vorlix::gui_test
