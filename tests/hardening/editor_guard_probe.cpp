// Loaded into the built editor with LD_PRELOAD by the editor's guard test: it stands in for
// QDialog::exec, so when the first modal dialog of the run (the passphrase prompt) opens it
// reports on standard output what the process guard should have set by then, before any
// passphrase could be typed, and then cancels the dialog as the user would with Escape.

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QDialog>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// "default", "ignored" or "caught": what the signal does to the editor now.
const char* Disposition(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_DFL) {
        return "default";
    }
    return current.sa_handler == SIG_IGN ? "ignored" : "caught";
}

}  // namespace

int QDialog::exec() {
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    struct sigaction fileSize {};
    ::sigaction(SIGXFSZ, nullptr, &fileSize);
    std::printf("dumpable %d\ncore limit %llu %llu\nSIGXFSZ ignored %d\n", ::prctl(PR_GET_DUMPABLE),
                static_cast<unsigned long long>(core.rlim_cur),
                static_cast<unsigned long long>(core.rlim_max),
                fileSize.sa_handler == SIG_IGN ? 1 : 0);
    std::printf("SIGINT %s\nSIGTERM %s\nSIGHUP %s\n", Disposition(SIGINT), Disposition(SIGTERM),
                Disposition(SIGHUP));
    std::fflush(stdout);
    return QDialog::Rejected;
}
