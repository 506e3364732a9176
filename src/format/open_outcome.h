#pragma once

// What opening a vault with a passphrase came to, the same for both formats.

namespace vorlix {

// Undecided only while a vault that arrives piece by piece has not yet shown whether the
// passphrase opens it; a whole vault, once read, is Opened or WrongPassphrase.
enum class OpenOutcome { Undecided, Opened, WrongPassphrase };

}  // namespace vorlix
