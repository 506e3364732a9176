/*
 * Asks for a passphrase in a small modal dialog and hands the entry out as UTF-8. A caller sets
 * the prompt line, runs Ask and, when it returns true, reads Passphrase. The entry stays in the
 * field from one Ask to the next, until ClearPassphrase or the destructor empties it.
 */
#include "qt/password_dialog.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "crypto/secure_wipe.h"
#include "qt/window_placement.h"

namespace vorlix {

namespace {

constexpr int kClientWidth = 233;
constexpr int kClientHeight = 93;
constexpr int kMargin = 8;

}  // namespace

void MaskPassphraseField(QLineEdit& field) {
    field.setEchoMode(QLineEdit::Password);
    field.setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    // QLineEdit stops at 32767 characters by default, which would cut a longer passphrase.
    field.setMaxLength(std::numeric_limits<int>::max());
}

// The intermediate UTF-8 buffer is wiped once its bytes are copied; the returned string is the
// caller's to wipe.
std::string PassphraseOf(const QLineEdit& field) {
    QByteArray utf8 = field.text().toUtf8();
    std::string passphrase(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return passphrase;
}

TPasswordDlg::TPasswordDlg(QWidget* parent)
    : QDialog(parent, kFixedDialogFrame),
      Label1(new QLabel(QStringLiteral("Enter passphrase:"), this)),
      Password(new QLineEdit(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("PasswordDlg"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Password->setObjectName(QStringLiteral("Password"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // The prompt line names the field for screen readers.
    Label1->setBuddy(Password);
    MaskPassphraseField(*Password);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(Password, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    Label1->move(kMargin, 9);
    Label1->adjustSize();
    PlaceControls(kClientWidth);
}

TPasswordDlg::~TPasswordDlg() {
    Password->clear();
}

void TPasswordDlg::SetPrompt(const QString& line) {
    Label1->setText(line);
    Label1->adjustSize();
    // The prompt line stays whole: where the system font makes it wider than the dialog, the
    // dialog grows to hold it.
    PlaceControls(std::max(kClientWidth, Label1->x() + Label1->width() + kMargin));
}

// The buttons are placed from the right edge, so they follow a wider dialog. At width 233, Cancel
// spans 150 to 225, leaving the margin of 8; a label 240 wide gives 8 + 240 + 8 = 256 and moves
// Cancel to 173.
void TPasswordDlg::PlaceControls(int clientWidth) {
    setFixedSize(clientWidth, kClientHeight);
    Password->setGeometry(kMargin, 27, clientWidth - 2 * kMargin, 21);
    OKBtn->setGeometry(clientWidth - 163, 59, 75, 25);
    CancelBtn->setGeometry(clientWidth - 83, 59, 75, 25);
}

// Blocks until the dialog closes; Cancel, Escape and the close box all give false, with the entry
// still in the field.
bool TPasswordDlg::Ask() {
    CentreOnScreen(*this);
    // Typing replaces the previous entry; Enter alone tries it again.
    Password->selectAll();
    Password->setFocus();
    return exec() == QDialog::Accepted;
}

std::string TPasswordDlg::Passphrase() const {
    return PassphraseOf(*Password);
}

void TPasswordDlg::ClearPassphrase() {
    Password->clear();
}

}  // namespace vorlix
