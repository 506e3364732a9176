#pragma once

// The editor's settings: how large the editor's text is shown, where the main window was,
// whether the clipboard is cleared a while after a copy, and when the document locks by itself. They live in the desktop's usual place,
// $XDG_CONFIG_HOME/vorlix/vorlix.conf (~/.config/vorlix/vorlix.conf when XDG_CONFIG_HOME is not
// set), never beside the vault, and hold nothing secret: no text, passphrase, key or file name.
// Settings that are missing or cannot be read are the defaults; a value out of its range is the
// default for that value.

#include <QRect>
#include <QString>
#include <optional>

namespace vorlix {

struct EditorSettings {
    // Steps of one point from the editor's normal text size; 0 is the normal size.
    int zoom = 0;
    // The main window's outer frame when it last closed, in the desktop's coordinates.
    std::optional<QRect> frame;
    // The clipboard is emptied clearClipboardSeconds after a copy or cut, when it still holds
    // what was copied.
    bool clearClipboardAfterCopy = false;
    int clearClipboardSeconds = 30;
    // The document locks after this many minutes without input (0: never), and when the
    // desktop's screen locks.
    int lockIdleMinutes = 15;
    bool lockWithScreen = true;

    bool operator==(const EditorSettings&) const = default;
};

inline constexpr int kMinimumZoom = -20;
inline constexpr int kMaximumZoom = 60;
inline constexpr int kMinimumClearSeconds = 1;
inline constexpr int kMaximumClearSeconds = 3600;
inline constexpr int kMaximumLockIdleMinutes = 24 * 60;

// The settings file's path, from the environment as it is now.
QString SettingsFilePath();

// Reads the settings file. A file that exists but cannot be read, or is not a settings file,
// gives the defaults and a line on standard error saying so.
EditorSettings LoadEditorSettings();

// Writes the settings file, making its folder where needed. A failure is said on standard error:
// the settings are a comfort, and the program goes on without them.
void SaveEditorSettings(const EditorSettings& settings);

}  // namespace vorlix
