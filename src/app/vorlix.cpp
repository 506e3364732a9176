// The editor program: the application, the windows of a run in their start order, the event loop.

#include <QApplication>
#include <cstdio>
#include <string>

#include "app/qt/program.h"
#include "vault/process_guard.h"

int main(int argc, char* argv[]) {
    // First of all, before a passphrase or the document can be in memory: no core dumps, and
    // SIGXFSZ turned into a failed write.
    if (const std::string problem = vorlix::GuardProcess(); !problem.empty()) {
        std::fprintf(stderr, "vorlix: %s\n", problem.c_str());
        return 1;
    }
    QApplication application(argc, argv);
    vorlix::Program program;
    // Closing the main window ends the program, also while the find dialog is still open.
    QObject::connect(&program.MainForm(), &vorlix::MainWindow::closed, &application,
                     &QCoreApplication::quit);
    program.Show();
    return application.exec();
}
