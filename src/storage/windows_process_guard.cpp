#include <windows.h>

#include <csignal>

#include "storage/file_system.h"
#include "storage/process_guard.h"

namespace vorlix {

namespace {

// A crash ends the process at once, before Windows Error Reporting can see it: no report, no
// dump of the process's memory, no dialog. A named temporary file of a save goes first.
LONG WINAPI EndAtOnce(EXCEPTION_POINTERS* exception) {
    RemovePendingTemporaryFile();
    ::TerminateProcess(::GetCurrentProcess(), exception != nullptr
                                                  ? exception->ExceptionRecord->ExceptionCode
                                                  : static_cast<DWORD>(3));
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ctrl+C, Ctrl+Break, the console window closing, log-off and shutdown: the save's named
// temporary file is removed, and the event then ends the program as it would have.
BOOL WINAPI RemoveTemporaryFileAndGoOn(DWORD /*event*/) {
    RemovePendingTemporaryFile();
    return FALSE;
}

// abort() ends the process the same way, without the runtime's message box or report.
extern "C" void EndOnAbort(int /*signal*/) {
    RemovePendingTemporaryFile();
    ::TerminateProcess(::GetCurrentProcess(), 3);
}

}  // namespace

std::string GuardProcess() {
    std::string problems;
    // No dialog for a crash, a missing disk or a file that cannot be opened.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(EndAtOnce);
    if (std::signal(SIGABRT, EndOnAbort) == SIG_ERR) {
        problems = "cannot catch abort";
    }
    return problems;
}

void RemoveTemporaryFileOnEndingSignals() {
    ::SetConsoleCtrlHandler(RemoveTemporaryFileAndGoOn, TRUE);
}

}  // namespace vorlix
