#include "qt/ending_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>

#include "storage/file_system.h"
#include "storage/process_guard.h"

namespace vorlix {

namespace {

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP};
// How long the event loop has to keep the unsaved text before the program ends regardless.
constexpr unsigned kGraceSeconds = 10;

// What the handlers share with the event loop. One instance at a time.
int gPipe[2] = {-1, -1};
volatile std::sig_atomic_t gEndingSignal = 0;

// Ends the program by the ending signal that came first, as that signal would have ended it:
// the named temporary file of a save in progress removed, the default action put back, the
// signal raised. Async-signal-safe.
void EndBySignal() noexcept {
    RemovePendingTemporaryFile();
    const int signal = gEndingSignal != 0 ? static_cast<int>(gEndingSignal) : SIGTERM;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action of each ending signal ends us
}

extern "C" void EndAtOnce(int /*signal*/) {
    EndBySignal();
}

extern "C" void NoteEndingSignal(int signal) {
    if (gEndingSignal != 0) {
        EndBySignal();  // a second one: the user means it
    }
    gEndingSignal = signal;
    const int savedErrno = errno;
    const char byte = 1;
    // The pipe does not block; a write that fails finds it full of notes already waiting for the
    // event loop, so nothing is lost.
    [[maybe_unused]] const ssize_t noted = ::write(gPipe[1], &byte, 1);
    ::alarm(kGraceSeconds);
    errno = savedErrno;
}

void Install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int ending : kEndingSignals) {
        sigaddset(&action.sa_mask, ending);
    }
    sigaddset(&action.sa_mask, SIGALRM);
    if (::sigaction(signal, &action, nullptr) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot catch an ending signal");
    }
}

}  // namespace

EndingSignals::EndingSignals(std::function<void()> beforeTheEnd)
    : beforeTheEnd_(std::move(beforeTheEnd)) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    }
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndingSignals::Arrived);
    Install(SIGALRM, EndAtOnce);
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN) {
            Install(signal, NoteEndingSignal);
        }
    }
}

EndingSignals::~EndingSignals() {
    // Back to the process guard's handlers, which still remove a save's temporary file.
    RemoveTemporaryFileOnEndingSignals();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGALRM, &byDefault, nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void EndingSignals::Arrived() {
    char drained[16];
    while (::read(gPipe[0], drained, sizeof drained) > 0) {
    }
    if (gEndingSignal == 0) {
        return;
    }
    beforeTheEnd_();
    EndBySignal();
}

}  // namespace vorlix
