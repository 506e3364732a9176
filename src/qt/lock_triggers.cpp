/*
 * Turns inactivity and screen locking into two Qt signals, idle and screenLocked, and leaves the
 * locking to whoever is connected. IdleWatch restarts a single-shot timer from an application-wide
 * event filter. ScreenLockWatch subscribes to D-Bus signals when constructed; its logind part is
 * finished later, when the event loop delivers the session's path. A bus that cannot be reached
 * only removes that trigger.
 */
#include "qt/lock_triggers.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <cstdio>

namespace vorlix {

namespace {

void Say(const QString& line) {
    std::fprintf(stderr, "vorlix: %s\n", line.toLocal8Bit().constData());
}

// Event types outside this list, such as paints and timers, do not count as activity; otherwise
// the program's own work would keep postponing the lock.
bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return true;
        default:
            return false;
    }
}

const QString kLogin = QStringLiteral("org.freedesktop.login1");

}  // namespace

IdleWatch::IdleWatch(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &IdleWatch::idle);
    // A filter on the application object sees events before their receivers do, whichever window
    // they are for.
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch() {
    // The application object may already be gone when this is destroyed.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

void IdleWatch::Watch(std::chrono::milliseconds delay) {
    if (delay <= std::chrono::milliseconds::zero()) {
        timer_.stop();
        return;
    }
    // With a five-minute delay and two minutes left, another Watch of five minutes still fires in
    // two. After the timer has fired it is inactive, so the same call starts a full wait.
    if (timer_.isActive() && timer_.intervalAsDuration() == delay) {
        return;
    }
    timer_.start(delay);
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event) {
    // Input only extends a running wait. Once the timer has fired or been stopped, only Watch
    // starts it again.
    if (timer_.isActive() && IsInput(event->type())) {
        timer_.start();
    }
    // The base filter returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

ScreenLockWatch::ScreenLockWatch(QObject* parent) : QObject(parent) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        Say(QStringLiteral("no session bus, so the document does not lock with the screen: %1")
                .arg(session.lastError().message()));
    } else {
        // Each interface is tried on its own, so failing to follow one does not stop the other.
        for (const char* interface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
            if (!session.connect(QString(), QString(), QString::fromLatin1(interface),
                                 QStringLiteral("ActiveChanged"), this,
                                 SLOT(ActiveChanged(bool)))) {
                Say(QStringLiteral("the screen saver's signal cannot be followed: %1")
                        .arg(session.lastError().message()));
            }
        }
    }
    // logind: only where the system bus is there and this process belongs to a login session; a
    // process outside every session has no session lock to follow. Asked without waiting, so a
    // slow system bus never holds up the start.
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) {
        return;
    }
    QDBusMessage ask = QDBusMessage::createMethodCall(
        kLogin, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"));
    ask << static_cast<quint32>(::getpid());
    // Being a child of this object, the watcher goes with it, and no late reply can reach a
    // destroyed ScreenLockWatch.
    auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                // Deletion is deferred because the watcher is still emitting the signal being
                // handled here.
                call->deleteLater();
                // An error reply, as for a process outside any session, is passed over silently.
                if (reply.isValid()) {
                    FollowSession(reply.value().path());
                }
            });
}

void ScreenLockWatch::FollowSession(const QString& sessionPath) {
    QDBusConnection system = QDBusConnection::systemBus();
    // Matching on the session's own path keeps out Lock signals meant for other login sessions.
    if (!system.connect(kLogin, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                        QStringLiteral("Lock"), this, SLOT(SessionLocked()))) {
        Say(QStringLiteral("the login session's lock cannot be followed: %1")
                .arg(system.lastError().message()));
    }
}

void ScreenLockWatch::ActiveChanged(bool active) {
    // The signal also comes with false when the screen saver ends, which must not lock anything.
    if (active) {
        emit screenLocked();
    }
}

void ScreenLockWatch::SessionLocked() {
    // One screen lock may be announced on both buses, so receivers must accept screenLocked more
    // than once.
    emit screenLocked();
}

}  // namespace vorlix
