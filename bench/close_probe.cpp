// Loaded into the built editor with LD_PRELOAD by bench_editor's close mode: it stands in for
// QDialog::exec, types VORLIX_BENCH_PASSPHRASE into the passphrase prompt, and once the vault is
// open closes the main window, writing "closing <nanoseconds>" (the monotonic clock, which every
// process of the machine shares) on standard output just before. Any other dialog is refused and
// reported, so a run that goes another way is seen.

#include <time.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

void CloseTheMainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("MainForm")) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("closing %lld\n",
                        static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            window->close();
            return;
        }
    }
    std::printf("probe: no main window\n");
    std::fflush(stdout);
}

}  // namespace

int QDialog::exec() {
    static bool prompted = false;
    const char* passphrase = std::getenv("VORLIX_BENCH_PASSPHRASE");
    auto* field = findChild<QLineEdit*>(QStringLiteral("Password"));
    if (prompted || passphrase == nullptr || field == nullptr) {
        std::printf("probe: refused %s\n", objectName().toUtf8().constData());
        std::fflush(stdout);
        return QDialog::Rejected;
    }
    prompted = true;
    field->setText(QString::fromUtf8(passphrase));
    // After the Load that this prompt starts, from the event loop: the strong vault's background
    // key derivation has just begun then.
    QTimer::singleShot(0, qApp, CloseTheMainWindow);
    return QDialog::Accepted;
}
