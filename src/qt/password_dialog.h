#pragma once

// TPasswordDlg: the modal dialog in which the passphrase is typed. Created once and reused; nothing
// resets it between showings, so after a wrong passphrase the field still holds the previous entry.
// Its controls carry their names as object names.

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vorlix {

// A passphrase field: echoes "*" for every character and takes any length.
void MaskPassphraseField(QLineEdit& field);
// The field's text as UTF-8 bytes, exactly as typed; no other copy of them is left. The caller
// wipes the result.
std::string PassphraseOf(const QLineEdit& field);

class TPasswordDlg : public QDialog {
    Q_OBJECT

public:
    explicit TPasswordDlg(QWidget* parent = nullptr);
    ~TPasswordDlg() override;  // empties the field

    void SetPrompt(const QString& line);
    // Shows the dialog centred on the screen; true for OK, false for Cancel, Escape or the close
    // box.
    bool Ask();
    // The field's text as UTF-8 bytes, exactly as typed. The caller wipes the copy.
    std::string Passphrase() const;
    // Empties the field.
    void ClearPassphrase();

private:
    void PlaceControls(int clientWidth);

    QLabel* Label1;
    QLineEdit* Password;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace vorlix
