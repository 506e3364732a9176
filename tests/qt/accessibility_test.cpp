// What a screen reader announces for each control of the program's windows: the name Qt's
// accessibility interface gives it.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QMenuBar>
#include <QTemporaryDir>
#include <string>

#include "editor/texts.h"
#include "qt/document_editor.h"
#include "qt/find_dialog.h"
#include "qt/program.h"

namespace vorlix {
namespace {

// An object with no accessible interface, a null one included, gives the same empty string as a
// control without a name, so callers need no null check of their own.
std::string AccessibleName(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name).toStdString() : "";
}

// The search covers nested children too. A name that matches no widget gives an empty string, so a
// renamed control fails the comparison instead of crashing the test.
std::string NameOf(QWidget& window, const char* objectName) {
    return AccessibleName(window.findChild<QWidget*>(QString::fromLatin1(objectName)));
}

// Every control the keyboard can reach in window (shown, and taking the focus) has a name.
void ExpectEveryControlNamed(QWidget& window) {
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // isVisibleTo leaves out controls hidden within the window itself, whether or not the
        // window is on screen.
        if (control->isVisibleTo(&window) && control->focusPolicy() != Qt::NoFocus) {
            // EXPECT rather than ASSERT, so one run lists all the unnamed controls of the window.
            EXPECT_FALSE(AccessibleName(control).empty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
    }
}

TEST(Accessibility, EveryControlHasTheNameAScreenReaderAnnounces) {
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // Set before Program is built, so that any relative path it uses falls in the temporary
    // folder.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    Program program;
    MainWindow& window = program.MainForm();
    window.SetTimerEnabled(false);  // no prompt: the windows are only looked at
    window.show();

    EXPECT_EQ(AccessibleName(&window.EditorWidget()), "Document");
    QAccessibleInterface* menuBar = QAccessible::queryAccessibleInterface(window.menuBar());
    // Must stop here on null, as the loop below goes through this pointer.
    ASSERT_NE(menuBar, nullptr);
    ASSERT_EQ(menuBar->childCount(), 3);
    for (int i = 0; i < menuBar->childCount(); ++i) {
        EXPECT_FALSE(menuBar->child(i)->text(QAccessible::Name).isEmpty()) << "menu " << i;
    }
    ExpectEveryControlNamed(window);

    const std::string prompt(texts::kPassphrasePrompt);
    TPasswordDlg& passwordDlg = program.PasswordDlg();
    passwordDlg.SetPrompt(QString::fromStdString(prompt));
    passwordDlg.show();
    // The expected name is the text just given to SetPrompt, so the field's name has to follow the
    // prompt set at run time.
    EXPECT_EQ(NameOf(passwordDlg, "Password"), prompt) << "the field, by its prompt line";
    EXPECT_EQ(NameOf(passwordDlg, "OKBtn"), "OK");
    EXPECT_EQ(NameOf(passwordDlg, "CancelBtn"), "Cancel");
    ExpectEveryControlNamed(passwordDlg);
    passwordDlg.hide();

    FindDialog& find = window.FindDialogWidget();
    find.show();
    EXPECT_EQ(NameOf(find, "SearchText"), "Find what:");
    EXPECT_EQ(NameOf(find, "FindNext"), "Find Next");
    EXPECT_EQ(NameOf(find, "Cancel"), "Cancel");
    ExpectEveryControlNamed(find);
    find.hide();

    TQelAboutDialog& about = program.QelAboutDialog();
    about.show();
    EXPECT_EQ(NameOf(about, "URILabel"), kWebAddress) << "the link";
    EXPECT_EQ(NameOf(about, "OKBtn"), "OK");
    // Looked up by object name because ExpectEveryControlNamed passes over widgets that take no
    // focus; any text will do.
    for (const char* unnamed : {"Image1", "Memo1"}) {
        EXPECT_FALSE(NameOf(about, unnamed).empty()) << unnamed;
    }
    ExpectEveryControlNamed(about);
    about.hide();

    // The current directory belongs to the whole process, and folder is deleted when the test
    // returns, so later tests need the old one back.
    QDir::setCurrent(previous);
}

}  // namespace
}  // namespace vorlix
