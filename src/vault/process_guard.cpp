/*
 * Keeps the process's memory out of core dumps; a step that fails is noted and the next still
 * runs, so an empty result means all succeeded.
 */
#include "vault/process_guard.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace vorlix {

namespace {

// Reads errno, so it must be called straight after the failed call.
void AddProblem(std::string& problems, const char* what) {
    if (!problems.empty()) {
        problems += "; ";
    }
    problems += what;
    problems += ": ";
    problems += std::generic_category().message(errno);
}

}  // namespace

std::string GuardProcess() {
    std::string problems;
    const rlimit noCore{0, 0};
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) {
        AddProblem(problems, "cannot switch core dumps off");
    }
#if defined(__linux__)
    // A core_pattern that pipes to a crash handler ignores RLIMIT_CORE; it respects this.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        AddProblem(problems, "cannot mark the process as not dumpable");
    }
#endif
    // With the signal ignored, a write past the file size limit fails with EFBIG instead of ending
    // the process.
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        AddProblem(problems, "cannot ignore SIGXFSZ");
    }
    return problems;
}

}  // namespace vorlix
