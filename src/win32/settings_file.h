#pragma once

// Where the Windows editor keeps its settings (editor/editor_settings.h): the file vorlix.ini in
// the folder Vorlix of the user's roaming application data (%APPDATA%\Vorlix\vorlix.ini), where
// Windows programs keep a user's settings, never beside the vault. Its text is that of the Qt
// editor's settings file. Settings that are missing or cannot be read are the defaults; a value
// out of its range is the default for that value. The settings are a comfort: a file that cannot
// be read or written is a problem to tell, and the program goes on without it.

#include <filesystem>
#include <string>

#include "editor/editor_settings.h"

namespace vorlix::win32 {

// The settings file's path in the user's profile. Throws std::runtime_error when Windows cannot
// tell the folder of the user's application data.
std::filesystem::path SettingsFilePath();

struct LoadedSettings {
    EditorSettings settings;
    // Why the file's settings were not used, empty when they were (or when there is no file).
    std::string problem;
};

// Reads the settings file: the defaults when it does not exist, and the defaults with the problem
// when it exists but cannot be read or is no settings file.
LoadedSettings LoadSettingsFile(const std::filesystem::path& file);

// Writes the settings file whole (a new file put in the old one's place), making its folder where
// needed. Returns the problem when it cannot, empty when it is written.
std::string SaveSettingsFile(const std::filesystem::path& file, const EditorSettings& settings);

}  // namespace vorlix::win32
