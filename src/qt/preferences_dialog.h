#pragma once

// The modal dialog of Edit > Preferences...: the settings a user chooses (editor_settings.h), each
// reached by the keyboard, Enter for OK and Escape for Cancel. Today it holds the clipboard's
// clearing after a copy and when the document locks by itself, each a group of its own.

#include <QDialog>

#include "qt/editor_settings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace vorlix {

class PreferencesDialog : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesDialog(QWidget* parent = nullptr);

    // Shows the dialog centred on the screen, holding settings; on OK, true with settings changed
    // to what it holds; false for Cancel, Escape or the close box, settings untouched.
    bool Ask(EditorSettings& settings);

private:
    QCheckBox* ClearClipboard;
    QLabel* ClearSecondsLabel;
    QSpinBox* ClearSeconds;
    QLabel* LockIdleLabel;
    QSpinBox* LockIdleMinutes;
    QCheckBox* LockWithScreen;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace vorlix
