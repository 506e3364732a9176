#pragma once

// What locks the document without the user asking: a stretch without input in the program, and
// the desktop's screen locking.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace vorlix {

// Ticks idle() once the set delay has passed without a key or mouse event anywhere in the
// program; every such event starts the wait again.
class IdleWatch : public QObject {
    Q_OBJECT

public:
    explicit IdleWatch(QObject* parent);
    ~IdleWatch() override;
    // A zero delay stops the watch. The same delay again leaves a running wait as it is.
    void Watch(std::chrono::milliseconds delay);
    bool Watching() const { return timer_.isActive(); }
    std::chrono::milliseconds Remaining() const { return timer_.remainingTimeAsDuration(); }

signals:
    void idle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timer_;
};

// Says screenLocked() when the desktop's screen locks: the screen saver's ActiveChanged(true) on
// the session bus (the freedesktop and the GNOME interface, from any sender and object), and
// logind's Lock signal for this process's session on the system bus.
class ScreenLockWatch : public QObject {
    Q_OBJECT

public:
    explicit ScreenLockWatch(QObject* parent);

signals:
    void screenLocked();

private slots:
    void ActiveChanged(bool active);
    void SessionLocked();

private:
    void FollowSession(const QString& sessionPath);
};

}  // namespace vorlix
