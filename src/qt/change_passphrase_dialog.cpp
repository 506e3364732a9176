/*
 * Builds a fixed-size dialog once and lets it be asked again and again: Ask empties the fields,
 * presets the check box and blocks until the dialog is closed. The answers stay in the widgets, so
 * the caller reads Passphrase, Repeated and Strong after Ask returns true and before the next Ask
 * or ClearFields. OK accepts whatever was typed, equal or not, so comparing the two entries is up
 * to the caller.
 */
#include "qt/change_passphrase_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "editor/texts.h"
#include "qt/dialog_buttons.h"
#include "qt/password_dialog.h"
#include "qt/qt_text.h"
#include "qt/window_placement.h"

namespace vorlix {

namespace {

constexpr int kFieldWidth = 220;
// The explanation wraps to this width under the check box.
constexpr int kExplanationWidth = 340;

}  // namespace

// The dialog is the parent of each control and deletes it, so the member pointers need no delete.
TChangePassphraseDlg::TChangePassphraseDlg(QWidget* parent)
    : QDialog(parent, kFixedDialogFrame),
      NewPassphrase(new QLineEdit(this)),
      RepeatedPassphrase(new QLineEdit(this)),
      StrongProtection(new QCheckBox(ToQString(texts::kStrongProtection), this)),
      StrongProtectionExplained(new QLabel(ToQString(texts::kStrongProtectionExplained), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("ChangePassphraseDlg"));
    setWindowTitle(ToQString(texts::kChangePassphraseCaption));
    NewPassphrase->setObjectName(QStringLiteral("NewPassphrase"));
    RepeatedPassphrase->setObjectName(QStringLiteral("RepeatedPassphrase"));
    StrongProtection->setObjectName(QStringLiteral("StrongProtection"));
    StrongProtectionExplained->setObjectName(QStringLiteral("StrongProtectionExplained"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* newLabel = new QLabel(ToQString(texts::kNewPassphraseLabel), this);
    auto* repeatLabel = new QLabel(ToQString(texts::kRepeatPassphraseLabel), this);
    // The labels name the fields for screen readers, and their Alt letters reach them.
    newLabel->setBuddy(NewPassphrase);
    repeatLabel->setBuddy(RepeatedPassphrase);
    for (QLineEdit* field : {NewPassphrase, RepeatedPassphrase}) {
        MaskPassphraseField(*field);
        field->setMinimumWidth(kFieldWidth);
    }
    StrongProtectionExplained->setWordWrap(true);
    StrongProtectionExplained->setFixedWidth(kExplanationWidth);
    // A screen reader does not tie the separate label to the check box by itself, so its text is
    // attached here as the description.
    StrongProtection->setAccessibleDescription(StrongProtectionExplained->text());

    QHBoxLayout* buttons = OkCancelRow(*this, *OKBtn, *CancelBtn);
    auto* layout = new QGridLayout(this);
    layout->addWidget(newLabel, 0, 0);
    layout->addWidget(NewPassphrase, 0, 1);
    layout->addWidget(repeatLabel, 1, 0);
    layout->addWidget(RepeatedPassphrase, 1, 1);
    // Row 2, column 0, one row high and two columns wide: the box spans the label and field
    // columns.
    layout->addWidget(StrongProtection, 2, 0, 1, 2);
    layout->addWidget(StrongProtectionExplained, 3, 0, 1, 2);
    layout->addLayout(buttons, 4, 0, 1, 2);
    // The layout holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(NewPassphrase, RepeatedPassphrase);
    setTabOrder(RepeatedPassphrase, StrongProtection);
    setTabOrder(StrongProtection, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

// The fields still exist here: the base class deletes child widgets only after this body has run.
TChangePassphraseDlg::~TChangePassphraseDlg() {
    ClearFields();
}

// What was typed stays in the fields after the return, even on Cancel, until ClearFields, the next
// Ask or the destructor empties them.
bool TChangePassphraseDlg::Ask(bool strong) {
    ClearFields();
    StrongProtection->setChecked(strong);
    CentreOnScreen(*this);
    // The dialog is reused, so without this the focus could stay on the control that had it at the
    // last showing.
    NewPassphrase->setFocus();
    return exec() == QDialog::Accepted;
}

std::string TChangePassphraseDlg::Passphrase() const {
    return PassphraseOf(*NewPassphrase);
}

std::string TChangePassphraseDlg::Repeated() const {
    return PassphraseOf(*RepeatedPassphrase);
}

bool TChangePassphraseDlg::Strong() const {
    return StrongProtection->isChecked();
}

void TChangePassphraseDlg::ClearFields() {
    NewPassphrase->clear();
    RepeatedPassphrase->clear();
}

}  // namespace vorlix
