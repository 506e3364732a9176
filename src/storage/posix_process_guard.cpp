#include "storage/process_guard.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "storage/file_system.h"

namespace vorlix {

namespace {

extern "C" void RemoveTemporaryFileAndEnd(int signal) {
    vorlix::RemovePendingTemporaryFile();
    // SA_RESETHAND has put the default action back; the signal is delivered once this handler
    // returns and it is no longer blocked.
    std::raise(signal);
}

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
    if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        AddProblem(problems, "cannot ignore SIGXFSZ");
    }
    return problems;
}

void RemoveTemporaryFileOnEndingSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;  // started with it ignored (nohup, say): it stays ignored
        }
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryFileAndEnd;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace vorlix
