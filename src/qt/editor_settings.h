#pragma once

// Where the Qt editor keeps its settings (editor/editor_settings.h): in the desktop's usual place,
// $XDG_CONFIG_HOME/vorlix/vorlix.conf (~/.config/vorlix/vorlix.conf when XDG_CONFIG_HOME is not
// set), never beside the vault. Settings that are missing or cannot be read are the defaults; a
// value out of its range is the default for that value.

#include <QString>

#include "editor/editor_settings.h"

namespace vorlix {

// The settings file's path, from the environment as it is now.
QString SettingsFilePath();

// Reads the settings file. A file that exists but cannot be read, or is not a settings file,
// gives the defaults and a line on standard error saying so.
EditorSettings LoadEditorSettings();

// Writes the settings file, making its folder where needed. A failure is said on standard error:
// the settings are a comfort, and the program goes on without them.
void SaveEditorSettings(const EditorSettings& settings);

}  // namespace vorlix
