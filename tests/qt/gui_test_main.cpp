// The GUI tests share one QApplication. They run on the offscreen platform, also when started by
// hand or by test discovery, which do not set the tests' environment. The platform shows the screen
// that VORLIX_GUI_SCREEN describes, or a desktop-sized one: its built-in screen is too narrow for
// the main window with the find dialog beside it. The editor's settings go to a folder of the
// tests'.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>

int main(int argc, char* argv[]) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        QByteArray screen = qgetenv("VORLIX_GUI_SCREEN");
        if (screen.isEmpty()) {
            screen = VORLIX_GUI_SCREENS "/desktop.json";
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
    }
    // The settings the editor keeps stay with the tests, never the user's; a test that looks at
    // them sets a folder of its own.
    const QTemporaryDir settings;
    if (!settings.isValid()) {
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
