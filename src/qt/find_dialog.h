#pragma once

// The modeless find dialog FindDialog1: a search text of at most 255 characters, Find Next and
// Cancel. It searches forward and ignores letter case, so it offers no case, word or direction
// settings. Its controls carry their names as object names.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace vorlix {

class FindDialog : public QDialog {
    Q_OBJECT

public:
    explicit FindDialog(QWidget* parent = nullptr);

    QString SearchText() const;
    // Shows the dialog without waiting for it, or brings it to the front when it is open.
    void ShowOrRaise();
    // Activates the dialog with the keyboard focus in its search text.
    void FocusSearchText();

signals:
    void FindNext();

private:
    QLineEdit* searchText_;
    QPushButton* findNextButton_;
};

}  // namespace vorlix
