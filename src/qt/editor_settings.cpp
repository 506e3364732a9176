#include "qt/editor_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>
#include <cstdio>

namespace vorlix {

namespace {

const QString kZoom = QStringLiteral("editor/zoom");
const QString kFrameLeft = QStringLiteral("window/left");
const QString kFrameTop = QStringLiteral("window/top");
const QString kFrameWidth = QStringLiteral("window/width");
const QString kFrameHeight = QStringLiteral("window/height");
const QString kClearAfterCopy = QStringLiteral("clipboard/clearAfterCopy");
const QString kClearSeconds = QStringLiteral("clipboard/clearSeconds");
const QString kLockIdleMinutes = QStringLiteral("lock/idleMinutes");
const QString kLockWithScreen = QStringLiteral("lock/withScreen");

// A window smaller than this was not the user's choice of size.
constexpr int kSmallestFrame = 100;

void Say(const QString& line) {
    std::fprintf(stderr, "vorlix: %s\n", line.toLocal8Bit().constData());
}

// The whole number stored under key when it lies in [low, high].
std::optional<int> NumberIn(const QSettings& settings, const QString& key, int low, int high) {
    bool ok = false;
    const int number = settings.value(key).toInt(&ok);
    if (!ok || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// The switch stored under key when it reads true or false.
std::optional<bool> Switch(const QSettings& settings, const QString& key) {
    const QString value = settings.value(key).toString();
    if (value == QLatin1String("true") || value == QLatin1String("false")) {
        return value == QLatin1String("true");
    }
    return std::nullopt;
}

}  // namespace

QString SettingsFilePath() {
    // The desktop's rule for base folders counts a relative XDG_CONFIG_HOME as not set.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/vorlix/vorlix.conf");
}

EditorSettings LoadEditorSettings() {
    EditorSettings loaded;
    const QString path = SettingsFilePath();
    const QFileInfo file(path);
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
    loaded.zoom = NumberIn(settings, kZoom, kMinimumZoom, kMaximumZoom).value_or(loaded.zoom);
    const std::optional<int> left = NumberIn(settings, kFrameLeft, -100000, 100000);
    const std::optional<int> top = NumberIn(settings, kFrameTop, -100000, 100000);
    const std::optional<int> width = NumberIn(settings, kFrameWidth, kSmallestFrame, 100000);
    const std::optional<int> height = NumberIn(settings, kFrameHeight, kSmallestFrame, 100000);
    if (left && top && width && height) {
        loaded.frame = QRect(*left, *top, *width, *height);
    }
    loaded.clearClipboardAfterCopy =
        Switch(settings, kClearAfterCopy).value_or(loaded.clearClipboardAfterCopy);
    loaded.lockIdleMinutes = NumberIn(settings, kLockIdleMinutes, 0, kMaximumLockIdleMinutes)
                                 .value_or(loaded.lockIdleMinutes);
    loaded.lockWithScreen = Switch(settings, kLockWithScreen).value_or(loaded.lockWithScreen);
    loaded.clearClipboardSeconds =
        NumberIn(settings, kClearSeconds, kMinimumClearSeconds, kMaximumClearSeconds)
            .value_or(loaded.clearClipboardSeconds);
    return loaded;
}

void SaveEditorSettings(const EditorSettings& settings) {
    const QString path = SettingsFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        Say(QStringLiteral("the settings cannot be kept: %1 cannot be made")
                .arg(QFileInfo(path).absolutePath()));
        return;
    }
    QSettings stored(path, QSettings::IniFormat);
    stored.clear();
    stored.setValue(kZoom, settings.zoom);
    if (settings.frame) {
        stored.setValue(kFrameLeft, settings.frame->left());
        stored.setValue(kFrameTop, settings.frame->top());
        stored.setValue(kFrameWidth, settings.frame->width());
        stored.setValue(kFrameHeight, settings.frame->height());
    }
    stored.setValue(kClearAfterCopy, settings.clearClipboardAfterCopy);
    stored.setValue(kClearSeconds, settings.clearClipboardSeconds);
    stored.setValue(kLockIdleMinutes, settings.lockIdleMinutes);
    stored.setValue(kLockWithScreen, settings.lockWithScreen);
    stored.sync();
    if (stored.status() != QSettings::NoError) {
        Say(QStringLiteral("the settings cannot be kept: %1 cannot be written").arg(path));
    }
}

}  // namespace vorlix
