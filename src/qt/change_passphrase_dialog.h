#pragma once

// TChangePassphraseDlg: the modal dialog of File > Change Passphrase. The new passphrase is typed
// twice, in fields that echo masked as the passphrase prompt's does, and a check box chooses the
// strong (age) format, with a sentence beside it on what that means. The fields are empty at every
// showing. Every control is reached by the keyboard: Tab, the labels' Alt letters, Enter for OK
// and Escape for Cancel.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorlix {

class TChangePassphraseDlg : public QDialog {
    Q_OBJECT

public:
    explicit TChangePassphraseDlg(QWidget* parent = nullptr);
    ~TChangePassphraseDlg() override;  // empties the fields

    // Shows the dialog centred on the screen with both fields empty and the box ticked when strong;
    // true for OK, false for Cancel, Escape or the close box.
    bool Ask(bool strong);
    // The fields' texts as UTF-8 bytes, exactly as typed. The caller wipes the copies.
    std::string Passphrase() const;
    std::string Repeated() const;
    bool Strong() const;
    void ClearFields();

private:
    QLineEdit* NewPassphrase;
    QLineEdit* RepeatedPassphrase;
    QCheckBox* StrongProtection;
    QLabel* StrongProtectionExplained;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace vorlix
