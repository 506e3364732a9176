// The GUI tests share one QApplication. They run on the offscreen platform, also when started by
// hand or by test discovery, which do not set the tests' environment. The platform shows the screen
// that VORLIX_GUI_SCREEN describes, or a desktop-sized one: its built-in screen is too narrow for
// the main window with the find dialog beside it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

int main(int argc, char* argv[]) {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        QByteArray screen = qgetenv("VORLIX_GUI_SCREEN");
        if (screen.isEmpty()) {
            screen = VORLIX_GUI_SCREENS "/desktop.json";
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
