// Whole runs in which the kernel itself makes the save fail. The controller writes through the real
// file system, so the faults are real ones: a file-size limit (the temporary file gets a short
// write, then EFBIG) and a full table of file handles (the temporary file cannot be created). The
// user must be told "Error Saving file: Vorlix.bin" and, under it, the system's reason; the old
// vault must stay as it was, and the text must still be saved once the fault is gone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/texts.h"
#include "support/scripted_window.h"
#include "support/vault_folder.h"

namespace vorlix::testing {
namespace {

using ::testing::ElementsAre;

enum class KernelFault { FileSizeLimit, NoFreeFileHandle };

// Lowers one resource limit of this process for its lifetime.
class LoweredLimit {
public:
    LoweredLimit(int resource, rlim_t limit) : resource_(resource) {
        EXPECT_EQ(::getrlimit(resource_, &previous_), 0);
        rlimit lowered = previous_;
        lowered.rlim_cur = limit;
        EXPECT_EQ(::setrlimit(resource_, &lowered), 0);
    }
    LoweredLimit(const LoweredLimit&) = delete;
    LoweredLimit& operator=(const LoweredLimit&) = delete;
    ~LoweredLimit() { ::setrlimit(resource_, &previous_); }

private:
    int resource_;
    rlimit previous_{};
};

// Writing past the file-size limit raises SIGXFSZ, which would end the process; ignored, the write
// fails with EFBIG instead, which is what the save has to cope with.
class IgnoredFileSizeSignal {
public:
    IgnoredFileSizeSignal() { previous_ = std::signal(SIGXFSZ, SIG_IGN); }
    IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
    IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;
    ~IgnoredFileSizeSignal() { std::signal(SIGXFSZ, previous_); }

private:
    void (*previous_)(int) = SIG_DFL;
};

// The lowest file handle not in use: every handle below it is taken.
rlim_t LowestFreeHandle() {
    const int lowest = ::dup(STDIN_FILENO);
    ::close(lowest);
    return static_cast<rlim_t>(lowest);
}

// The fault while it is armed. fileSize is where a file-size limit cuts the write; a handle limit
// at the lowest free handle lets no new file be opened.
class ArmedFault {
public:
    ArmedFault(KernelFault fault, rlim_t fileSize)
        : limit_(fault == KernelFault::FileSizeLimit ? RLIMIT_FSIZE : RLIMIT_NOFILE,
                 fault == KernelFault::FileSizeLimit ? fileSize : LowestFreeHandle()) {}

private:
    IgnoredFileSizeSignal signal_;
    LoweredLimit limit_;
};

std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class ProgramSaveFaultTest : public VaultFolderTest,
                             public ::testing::WithParamInterface<KernelFault> {};

TEST_P(ProgramSaveFaultTest, FailedSavesAreReportedAndTheTextIsSavedLater) {
    // The fixed text, and under it the system's reason.
    const auto errorSaving = ::testing::AllOf(
        ::testing::StartsWith(std::string(texts::kErrorSaving) + "\n"),
        ::testing::EndsWith(GetParam() == KernelFault::FileSizeLimit ? ": File too large"
                                                                     : ": Too many open files"));
    ScriptedWindow run;
    StartOnVault(run, "first draft\r\n");
    // The first save works. It also lets the sanitizer runtime of an instrumented build learn the
    // file system's type before the fault: checking a type it has not met opens a pipe, which a
    // full handle table would refuse.
    ASSERT_TRUE(run.Type("notes\r\n"));
    ASSERT_TRUE(run.Invoke(Command::EncryptAndSave));
    const std::string oldVault = ReadVaultBytes();
    // A longer text makes a longer vault, which the file-size limit cuts part-way.
    ASSERT_TRUE(run.Type("a second, much longer thought that makes the vault grow\r\n"));
    run.ClearLog();
    {
        const ArmedFault fault(GetParam(), oldVault.size());
        EXPECT_TRUE(run.Invoke(Command::EncryptAndSave));
        run.AnswerConfirm(true);
        run.CloseBox();
    }
    // Both the Save command and Yes to the question on closing failed, and said so; the window
    // stayed open with the text still unsaved.
    EXPECT_THAT(run.LogOf("message"), ElementsAre(errorSaving, errorSaving));
    EXPECT_THAT(run.LogOf("error"), ElementsAre());
    EXPECT_FALSE(run.Closed());
    EXPECT_TRUE(run.Form().Modified());
    EXPECT_EQ(ReadVaultBytes(), oldVault);
    EXPECT_THAT(FolderNames(), ElementsAre(std::string(kVaultFileName)));

    const std::string text = run.Text();
    run.AnswerConfirm(true);
    run.CloseBox();
    EXPECT_TRUE(run.Closed());
    const DecryptedDocument saved = OpenVault("pw");
    EXPECT_EQ(saved.outcome, OpenOutcome::Opened);
    EXPECT_EQ(saved.document, text);
    EXPECT_THAT(FolderNames(), ElementsAre(std::string(kVaultFileName)));
}

std::string FaultName(const ::testing::TestParamInfo<KernelFault>& fault) {
    return fault.param == KernelFault::FileSizeLimit ? "FileSizeLimit" : "NoFreeFileHandle";
}

INSTANTIATE_TEST_SUITE_P(KernelFaults, ProgramSaveFaultTest,
                         ::testing::Values(KernelFault::FileSizeLimit,
                                           KernelFault::NoFreeFileHandle),
                         FaultName);

}  // namespace
}  // namespace vorlix::testing
