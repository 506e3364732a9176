// The editor program: the application, the windows of a run in their start order, the event loop.

#include <QApplication>

#include "app/qt/program.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    vorlix::Program program;
    // Closing the main window ends the program, also while the find dialog is still open.
    QObject::connect(&program.MainForm(), &vorlix::MainWindow::closed, &application,
                     &QCoreApplication::quit);
    program.Show();
    return application.exec();
}
