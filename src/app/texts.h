/*
 * Holds the texts as compile-time views of string literals, inline so that all files including the
 * header share one object for each.
 */
#pragma once

// The program's own texts, each written once.

#include <string_view>

namespace vorlix::texts {

inline constexpr std::string_view kTitle = "Vorlix V0.3";
inline constexpr std::string_view kNewPassphrasePrompt =
    "Enter NEW passphrase to encrypt your data";
inline constexpr std::string_view kPassphrasePrompt = "Enter passphrase to decrypt your data";
// The file name is spelled out here, in kErrorSaving and in kVaultChangedOnDisk, so renaming it
// means changing all three.
inline constexpr std::string_view kFileNotFound = "File not found: Vorlix.bin";
inline constexpr std::string_view kWrongPassphrase = "Error: wrong passphrase";
inline constexpr std::string_view kErrorSaving = "Error Saving file: Vorlix.bin";
inline constexpr std::string_view kSaveChanges = "Save Changes ?";
inline constexpr std::string_view kVaultChangedOnDisk =
    "Vorlix.bin has been changed by another program since it was loaded. Overwrite it?";
inline constexpr std::string_view kConfirmCaption = "Confirm";
inline constexpr std::string_view kNotFound = "not found";
// Repeats the version number in kTitle; change both together.
inline constexpr std::string_view kAboutVersionLine = "Vorlix - Scrivlock V0.3";
inline constexpr std::string_view kOpenUrlFailed = "Error calling Default-Webbrowser";

}  // namespace vorlix::texts
