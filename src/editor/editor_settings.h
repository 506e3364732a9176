#pragma once

// The editor's settings, the same for both window layers: how large the editor's text is shown,
// where the main window was, whether the clipboard is cleared a while after a copy, and when the
// document locks by itself. They hold nothing secret: no text, passphrase, key or file name. Each
// window layer keeps them where its desktop keeps a program's settings, never beside the vault;
// here are their values, the ranges that make a value good, and the settings file's text.
//
// The file is a text of "[group]" lines and "name=value" lines below them (a line that begins
// with ";" or "#" is a comment); a value is known by its group and name, "group/name" (a name above
// every group stands alone). A value that is missing, not a whole number or switch, or out of its
// range is the default for that value; names the editor does not know are ignored.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix {

// A window's outer frame in the desktop's coordinates.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowFrame&) const = default;
};

struct EditorSettings {
    // Steps of one point from the editor's normal text size; 0 is the normal size.
    int zoom = 0;
    // The main window's outer frame when it last closed.
    std::optional<WindowFrame> frame;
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
// A frame narrower or lower than this was not the user's choice of size.
inline constexpr int kSmallestFrame = 100;
// Beyond this, in any direction, no frame lies on a desktop.
inline constexpr int kFarthestFrame = 100000;

// A stored value by its key ("group/name"); nullopt where the store has none.
using StoredValue = std::function<std::optional<std::string>(std::string_view key)>;

// The settings from their stored values, each one that is missing or bad its default; the frame
// counts only with all four of its values good. Spaces around a value do not count.
EditorSettings SettingsFromStoredValues(const StoredValue& value);

// The values to store, as key ("group/name") and text, grouped by their group.
std::vector<std::pair<std::string, std::string>> StoredValuesOf(const EditorSettings& settings);

// The settings in a settings file's text; nullopt when the text is no settings text: a line that
// is neither blank, a comment, a "[group]" nor a "name=value", or a control character other than a
// tab or a line break.
std::optional<EditorSettings> ParseSettingsText(std::string_view text);

// The settings file's text of settings, its lines ended by lineBreak.
std::string SettingsText(const EditorSettings& settings, std::string_view lineBreak = "\n");

}  // namespace vorlix
