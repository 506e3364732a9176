#pragma once

// The editor's ending signals. SIGTERM (a shutdown, kill), SIGHUP (the terminal it was started
// from closed) and SIGINT (Ctrl+C there) end the editor at once, with no question, as they always
// have; but first the unsaved text goes to the recovery copy. A signal handler can do nothing of
// the kind safely, so the handler only notes the signal in a pipe, and the event loop does the
// work. The time for it is bounded: an alarm ends the program by the same signal if the event
// loop does not get there in time (busy with a long load, say), and a second ending signal ends
// it at once. A save's named temporary file is removed on every way out.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vorlix {

class EndingSignals : public QObject {
public:
    // beforeTheEnd runs in the event loop when an ending signal has come; it must not throw.
    // Signals ignored when the program started (nohup, a script's background job) stay ignored.
    explicit EndingSignals(std::function<void()> beforeTheEnd);
    ~EndingSignals() override;
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

private:
    void Arrived();

    std::function<void()> beforeTheEnd_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vorlix
