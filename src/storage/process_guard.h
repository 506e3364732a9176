#pragma once

// Hardening that both programs apply first thing in main, before any passphrase or document is
// read: a crash must not write the plaintext or the passphrase to a core file, and a file-size
// limit must make a save fail like any other write error instead of ending the program.

#include <string>

namespace vorlix {

// Switches core dumps off (RLIMIT_CORE 0 and, on Linux, PR_SET_DUMPABLE 0, which also keeps
// system crash handlers and other programs of the same user from reading the process's memory)
// and ignores SIGXFSZ, so a write past RLIMIT_FSIZE fails with EFBIG. Returns an empty string, or
// what could not be done, for the caller to report.
std::string GuardProcess();

// Catches SIGINT, SIGTERM and SIGHUP (those not ignored) so that a save they interrupt leaves no
// named temporary file behind (RemovePendingTemporaryFile); the signal then ends the program as it
// would have.
void RemoveTemporaryFileOnEndingSignals();

}  // namespace vorlix
