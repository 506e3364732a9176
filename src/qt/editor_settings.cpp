/*
 * Moves the editor's settings between an EditorSettings value and an INI file. Loading and saving
 * both work out the path afresh, and both exchange plain key and value strings with the settings
 * code, which alone knows the keys. Callers get no error back from either direction.
 */
#include "qt/editor_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <cstdio>

namespace vorlix {

namespace {

void Say(const QString& line) {
    std::fprintf(stderr, "vorlix: %s\n", line.toLocal8Bit().constData());
}

}  // namespace

QString SettingsFilePath() {
    // The desktop's rule for base folders counts a relative XDG_CONFIG_HOME as not set.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME=/tmp/c the file is /tmp/c/vorlix/vorlix.conf; with the relative value c
    // it is under ~/.config.
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/vorlix/vorlix.conf");
}

EditorSettings LoadEditorSettings() {
    EditorSettings loaded;
    const QString path = SettingsFilePath();
    const QFileInfo file(path);
    // No file yet is normal on a first run, so nothing is said.
    if (!file.exists()) {
        return loaded;
    }
    if (!file.isFile()) {
        Say(QStringLiteral("%1 is not a settings file; the default settings are used").arg(path));
        return loaded;
    }
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        Say(QStringLiteral("the settings in %1 cannot be read; the default settings are used")
                .arg(path));
        return loaded;
    }
    // The callback borrows the local settings object and must not outlive this call. Returning
    // nullopt keeps a missing key apart from one stored as an empty string.
    return SettingsFromStoredValues(
        [&settings](std::string_view key) -> std::optional<std::string> {
            const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
            if (!settings.contains(name)) {
                return std::nullopt;
            }
            return settings.value(name).toString().toStdString();
        });
}

void SaveEditorSettings(const EditorSettings& settings) {
    const QString path = SettingsFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Say(QStringLiteral("the settings cannot be kept: %1 cannot be made")
                .arg(QFileInfo(path).absolutePath()));
        return;
    }
    QSettings stored(path, QSettings::IniFormat);
    // Drops every key already in the file, so one that StoredValuesOf no longer yields does not
    // linger.
    stored.clear();
    for (const auto& [key, value] : StoredValuesOf(settings)) {
        stored.setValue(QString::fromStdString(key), QString::fromStdString(value));
    }
    // Forces the write now; left to the destructor, a failure would come too late for the status
    // check.
    stored.sync();
    if (stored.status() != QSettings::NoError) {
        Say(QStringLiteral("the settings cannot be kept: %1 cannot be written").arg(path));
    }
}

}  // namespace vorlix
