#pragma once

#include <filesystem>

#include "cli/outcome.h"
#include "cli/secret_text.h"

namespace vorlix::cli {

// The passphrase is the file's first line: everything before the first line feed, without a
// carriage return right before it. A file without a line feed is the passphrase whole; an empty
// file is the empty passphrase. Nothing after the first line is kept. A file that cannot be read is
// a FileError.
StepResult ReadPassphraseFile(const std::filesystem::path& file, SecretText& passphrase);

}  // namespace vorlix::cli
