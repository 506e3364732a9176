#pragma once

// TQelAboutDialog: the modal About dialog. Created once at start; the About command sets its
// version line, caption, button position and height before each showing. Its controls carry their
// names as object names.

#include <QDialog>

class QLabel;
class QPushButton;

namespace vorlix {

class TQelAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit TQelAboutDialog(QWidget* parent = nullptr);

    void SetVersionLine(const QString& text);
    void SetOkButtonTop(int top);
    void SetOuterHeight(int height);
    // Shows the dialog modally, centred on the screen.
    void ShowCentred();

private:
    QPushButton* OKBtn;
    QLabel* VersionLabel;
};

}  // namespace vorlix
