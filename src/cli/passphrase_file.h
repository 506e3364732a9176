#pragma once

#include <filesystem>

#include "cli/outcome.h"
#include "cli/secret_text.h"
#include "cli/standard_streams.h"

namespace vorlix::cli {

// What a passphrase is for: one that opens the vault, or a new one to seal under.
enum class PassphraseUse { Current, New };

// The passphrase is the file's first line: everything before the first line feed, without a
// carriage return right before it; a file without a line feed is the passphrase whole. Nothing
// after the line feed is read, so several passphrases and the document can come one after the
// other on one standard input: a FILE that is standard input itself (/dev/stdin, say) is read
// from standard input where the last reader stopped. Failures: a file that cannot be read, or
// standard input when the program was started without one (FileError); a line longer than
// kMaxPassphraseLine (UsageError); for a new passphrase, a file that holds no byte at all
// (UsageError), since only an empty line is the empty passphrase.
StepResult ReadPassphraseFile(const std::filesystem::path& file, PassphraseUse use,
                              const StandardStreams& streams, SecretText& passphrase);

}  // namespace vorlix::cli
