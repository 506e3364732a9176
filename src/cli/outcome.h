#pragma once

#include <optional>
#include <string>

namespace vorlix::cli {

// The program's exit statuses; scripts rely on these numbers.
enum class ExitStatus : int {
    Success = 0,
    UsageError = 1,
    WrongPassphrase = 2,
    DamagedVault = 3,
    FileError = 4,
};

// Why a command stopped, and the status it ends with. The message is shown as "Error: <message>".
struct Failure {
    ExitStatus status;
    std::string message;
};

// Steps that can fail return no value on success and the failure otherwise.
using StepResult = std::optional<Failure>;

}  // namespace vorlix::cli
