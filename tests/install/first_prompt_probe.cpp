// Loaded into an installed editor with LD_PRELOAD by the install check: it stands in for
// QDialog::exec, so the first modal dialog of the run really opens, is reported on standard output
// together with the windows on screen, and is then cancelled as the user would with Escape. The
// editor itself has no test hooks; this probe reaches it through the dynamic linker only.

#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <cstdio>

namespace {

void Report(const char* what, const QString& text) {
    std::printf("%s: %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int QDialog::exec() {
    using Exec = int (*)(QDialog*);
    static const auto qtExec = reinterpret_cast<Exec>(::dlsym(RTLD_NEXT, "_ZN7QDialog4execEv"));
    if (qtExec == nullptr) {
        std::fprintf(stderr, "first_prompt_probe: QDialog::exec not found\n");
        std::_Exit(99);
    }
    // Runs once the dialog's own event loop does, that is once the dialog is shown.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isVisible()) {
                Report("window", window->windowTitle());
            }
        }
        if (isVisible()) {
            Report("dialog", windowTitle());
            for (const QLabel* label : findChildren<QLabel*>()) {
                Report("label", label->text());
            }
        }
        reject();
    });
    return qtExec(this);
}
