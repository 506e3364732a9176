// The editor program: the command line, then the application, the windows of a run in their start
// order, the event loop.

#include <QApplication>
#include <QSessionManager>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto_memory.h"
#include "crypto/secret_memory.h"
#include "editor/command_line.h"
#include "qt/ending_signals.h"
#include "qt/program.h"
#include "storage/process_guard.h"

namespace {

// The text on standard output; 0 when it got there, 1 (with the reason on standard error) when it
// could not be written.
int Print(std::string_view text) {
    errno = 0;
    std::cout << text << std::flush;
    if (std::cout) {
        return 0;
    }
    const int error = errno;
    std::cerr << "vorlix: cannot write to standard output: "
              << (error != 0 ? std::strerror(error) : "write error") << '\n';
    return 1;
}

// Qt's messages while the application starts. Without a window system Qt gives up with a fatal
// message and aborts, after several lines about plug-ins that suggest reinstalling; the user gets
// one plain line and exit status 1 instead. The lines before the fatal one are held back until it
// is known whether one comes.
QString gHeldStartMessages;

void StartMessages(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    if (type != QtFatalMsg) {
        gHeldStartMessages += text + QLatin1Char('\n');
        return;
    }
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr,
                 "vorlix: cannot open the display (DISPLAY=%s): no window system could be "
                 "reached\n",
                 display != nullptr ? display : "");
    std::_Exit(1);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Before the cryptographic library allocates anything: scrypt's buffer for strong vaults in
    // huge pages, which halves the derivation's time.
    vorlix::UseHugePagesForLargeCryptoBuffers();
    if (!vorlix::KeepCryptoLibraryToTheEnd()) {
        std::cerr << "vorlix: the cryptographic library cannot start\n";
        return 1;
    }
    // First of all, before a passphrase or the document can be in memory: no core dumps, SIGXFSZ
    // turned into a failed write, and a save's named temporary file removed by an ending signal.
    if (const std::string problem = vorlix::GuardProcess(); !problem.empty()) {
        std::cerr << "vorlix: " << problem << '\n';
        return 1;
    }
    vorlix::RemoveTemporaryFileOnEndingSignals();
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's heap is a test build's, which keeps freed blocks for its own checks.
    if (!vorlix::OverwriteFreedHeapBlocks()) {
        std::cerr << "vorlix: freed memory is not overwritten by this system's heap; the toolkit's "
                     "copies of the text may stay in memory after their use\n";
    }
#endif

    // Help, version and a bad command line are answered before Qt starts, so they need no display.
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const vorlix::EditorStart start = vorlix::ParseEditorArguments(arguments);
    switch (start.kind) {
        case vorlix::EditorStart::Kind::Help:
            return Print(vorlix::EditorHelp());
        case vorlix::EditorStart::Kind::Version:
            return Print(vorlix::EditorVersionLine());
        case vorlix::EditorStart::Kind::UsageError:
            std::cerr << "vorlix: " << start.error
                      << "\nTry 'vorlix --help' for more information.\n";
            return 1;
        case vorlix::EditorStart::Kind::Run:
            break;
    }
    if (const std::string failure = vorlix::EnterStartFolder(start, std::getenv("HOME"));
        !failure.empty()) {
        std::cerr << "vorlix: " << failure << '\n';
        return 1;
    }

    // The arguments are the editor's own, so Qt is given none; its settings still come from the
    // environment (QT_QPA_PLATFORM and the like).
    int qtArgumentCount = 1;
    qInstallMessageHandler(StartMessages);
    QApplication application(qtArgumentCount, argv);
    qInstallMessageHandler(nullptr);
    if (!gHeldStartMessages.isEmpty()) {
        std::fputs(gHeldStartMessages.toLocal8Bit().constData(), stderr);
        gHeldStartMessages.clear();
    }
    // Ties the windows to the installed desktop entry, for its name and icon in the desktop shell.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.vorlix"));
    vorlix::Program program;
    // An ending signal or the end of the desktop session ends the editor without a question, as
    // ever; unsaved text first goes to the recovery copy, for the next start to offer.
    vorlix::MainWindow& mainWindow = program.MainForm();
    const vorlix::EndingSignals endingSignals(
        [&mainWindow] { mainWindow.KeepUnsavedTextBeforeTheEnd(); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [&mainWindow](QSessionManager&) { mainWindow.KeepUnsavedTextBeforeTheEnd(); });
    // Closing the main window ends the program, also while the find dialog is still open.
    QObject::connect(&program.MainForm(), &vorlix::MainWindow::Closed, &application,
                     &QCoreApplication::quit);
    program.Show();
    const int status = application.exec();
    // The window has closed: the key derivations of a strong vault's next files, which only later
    // saves would have used, are left to end on their own, so the program ends at once.
    mainWindow.Form().AbandonBackgroundWork();
    return status;
}
