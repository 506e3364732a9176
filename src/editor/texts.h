/*
 * Holds the wording the user sees as compile-time string views over literals, so using a text
 * allocates nothing and the view stays valid for the whole run. Most are complete messages, while
 * the recovery texts include fragments that the caller joins with a time, a file name or other
 * detail at run time. Being inline, each constant is one object however many sources include the
 * header. Adjacent literals are joined without a separator, so a piece that continues on the next
 * line must carry its own trailing space.
 */
#pragma once

// The program's own texts, each written once.

#include <string_view>

namespace vorlix::texts {

// The version number is spelled out here and again in kAboutVersionLine, so both must change
// together.
inline constexpr std::string_view kTitle = "Vorlix V0.3";
inline constexpr std::string_view kNewPassphrasePrompt =
    "Enter NEW passphrase to encrypt your data";
inline constexpr std::string_view kRepeatNewPassphrasePrompt = "Repeat the NEW passphrase";
// For a new vault's prompts, which are repeated until both entries agree; kPassphrasesDiffer is
// the longer wording that also says nothing was changed.
inline constexpr std::string_view kNewPassphrasesDiffer = "The two passphrases differ.";
inline constexpr std::string_view kEmptyPassphraseQuestion =
    "An empty passphrase lets anyone open the vault. Use it anyway?";
inline constexpr std::string_view kPassphrasePrompt = "Enter passphrase to decrypt your data";
inline constexpr std::string_view kFileNotFound = "File not found: Vorlix.bin";
inline constexpr std::string_view kWrongPassphrase = "Error: wrong passphrase";
// Takes the place of kWrongPassphrase when the vault being opened is not the one the user was
// creating: the passphrase just typed twice was never that vault's, so the plain error would
// mislead.
inline constexpr std::string_view kAppearedVaultWrongPassphrase =
    "Error: wrong passphrase. A vault appeared in Vorlix.bin while the new passphrase was typed "
    "(restored from a backup, say); it was not overwritten. Enter the passphrase of that vault.";
inline constexpr std::string_view kErrorSaving = "Error Saving file: Vorlix.bin";
// Shown in the empty editor of a window locked after a failed open; never part of the document.
inline constexpr std::string_view kLockedWindowHint =
    "Vorlix.bin could not be opened, so the window is locked. Put a good copy of Vorlix.bin in "
    "its place and choose File > Load (Ctrl+L): it opens with the passphrase typed last. Or close "
    "Vorlix and start it again to type the passphrase anew.";
inline constexpr std::string_view kSaveChanges = "Save Changes ?";
// Worded as a question because nothing has been written when it is asked; the save goes on only if
// the user agrees.
inline constexpr std::string_view kVaultChangedOnDisk =
    "Vorlix.bin has been changed by another program since it was loaded. Overwrite it?";
inline constexpr std::string_view kConfirmCaption = "Confirm";
inline constexpr std::string_view kNotFound = "not found";
inline constexpr std::string_view kAboutVersionLine = "Vorlix - Scrivlock V0.3";
inline constexpr std::string_view kOpenUrlFailed = "Error calling Default-Webbrowser";

// The recovery copy of unsaved edits. The question is completed with the time the copy was made.
inline constexpr std::string_view kRestoreUnsavedChangesBefore =
    "Vorlix ended without saving changes made up to ";
// Starts with the full stop that ends the first half, so the time goes between the halves with no
// punctuation of its own.
inline constexpr std::string_view kRestoreUnsavedChangesAfter =
    ". They were kept in .Vorlix.bin.recovery. Restore them?";
// The recovery copy of an earlier run that this passphrase does not open, or that cannot be read,
// is moved aside; the texts are completed with its new name.
inline constexpr std::string_view kRecoveryOtherPassphrase =
    "Unsaved changes were kept in .Vorlix.bin.recovery, but this passphrase does not open them: "
    "the vault's passphrase has been changed since. They are kept as ";
// The trailing space separates FILE, the passphrase file's placeholder, from the argument appended
// after it.
inline constexpr std::string_view kRecoveryOtherPassphraseAfter =
    ". To read them, open that file with the passphrase of that time: "
    "vorlix-vault open --passphrase-file FILE ";
inline constexpr std::string_view kRecoveryUnreadable =
    "Unsaved changes were kept in .Vorlix.bin.recovery, but the file cannot be read. It is kept "
    "as ";
// Ends in a colon and a space, as kRecoveryNotWritten does, so that detail can follow directly.
inline constexpr std::string_view kRecoveryInTheWay =
    "Unsaved changes of an earlier run are kept in .Vorlix.bin.recovery, which this passphrase "
    "does not open and which cannot be moved aside; while it is there, this run's unsaved changes "
    "are not kept: ";
inline constexpr std::string_view kRecoveryNotWritten =
    "Unsaved changes cannot be kept in .Vorlix.bin.recovery until they are saved: ";

// File > Change Passphrase...
inline constexpr std::string_view kChangePassphraseCaption = "Change Passphrase";
// The ampersand marks the letter after it as the access key: N, R and S in these three labels,
// which must stay distinct within one dialog.
inline constexpr std::string_view kNewPassphraseLabel = "&New passphrase:";
inline constexpr std::string_view kRepeatPassphraseLabel = "&Repeat new passphrase:";
inline constexpr std::string_view kStrongProtection = "&Strong protection (age format)";
inline constexpr std::string_view kStrongProtectionExplained =
    "Makes guessing the passphrase far slower and refuses a file changed by anyone, but older "
    "Vorlix versions and other programs that read the classic format cannot open such a vault, "
    "while any age tool can.";
inline constexpr std::string_view kPassphrasesDiffer =
    "The two new passphrases differ, so nothing was changed. Type the new passphrase twice, the "
    "same both times.";

}  // namespace vorlix::texts
