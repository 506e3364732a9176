/*
 * Runs the settings window as an all-or-nothing edit: Ask copies the settings into the controls,
 * runs the modal loop, and copies the controls back only when OK ended it. The clipboard check box
 * switches the seconds field on and off through signals while the window is open. The controls
 * keep their contents between showings, so Ask has to fill each of them first.
 */
#include "qt/preferences_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "qt/dialog_buttons.h"
#include "qt/window_placement.h"

namespace vorlix {

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent, kFixedDialogFrame),
      ClearClipboard(new QCheckBox(QStringLiteral("&Clear the clipboard after a copy"), this)),
      ClearSecondsLabel(new QLabel(QStringLiteral("&Seconds until it is cleared:"), this)),
      ClearSeconds(new QSpinBox(this)),
      LockIdleLabel(new QLabel(QStringLiteral("Lock after &idle minutes:"), this)),
      LockIdleMinutes(new QSpinBox(this)),
      LockWithScreen(new QCheckBox(QStringLiteral("Lock when the scree&n locks"), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)) {
    setObjectName(QStringLiteral("PreferencesDlg"));
    setWindowTitle(QStringLiteral("Preferences"));
    ClearClipboard->setObjectName(QStringLiteral("ClearClipboard"));
    ClearSeconds->setObjectName(QStringLiteral("ClearSeconds"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    LockIdleMinutes->setObjectName(QStringLiteral("LockIdleMinutes"));
    LockWithScreen->setObjectName(QStringLiteral("LockWithScreen"));

    ClearSeconds->setRange(kMinimumClearSeconds, kMaximumClearSeconds);
    ClearSeconds->setSuffix(QStringLiteral(" s"));
    // The label names the field for screen readers, and its Alt letter reaches it.
    ClearSecondsLabel->setBuddy(ClearSeconds);
    connect(ClearClipboard, &QCheckBox::toggled, ClearSeconds, &QWidget::setEnabled);
    connect(ClearClipboard, &QCheckBox::toggled, ClearSecondsLabel, &QWidget::setEnabled);

    auto* clipboard = new QGroupBox(QStringLiteral("Clipboard"), this);
    auto* clipboardLayout = new QGridLayout(clipboard);
    clipboardLayout->addWidget(ClearClipboard, 0, 0, 1, 2);
    clipboardLayout->addWidget(ClearSecondsLabel, 1, 0);
    clipboardLayout->addWidget(ClearSeconds, 1, 1);

    LockIdleMinutes->setRange(0, kMaximumLockIdleMinutes);
    LockIdleMinutes->setSuffix(QStringLiteral(" min"));
    // Shown in place of the number at the range's minimum, so 0 reads "never" and not "0 min";
    // with another minimum the word would stand for that value.
    LockIdleMinutes->setSpecialValueText(QStringLiteral("never"));
    LockIdleLabel->setBuddy(LockIdleMinutes);
    auto* lock = new QGroupBox(QStringLiteral("Lock"), this);
    auto* lockLayout = new QGridLayout(lock);
    lockLayout->addWidget(LockIdleLabel, 0, 0);
    lockLayout->addWidget(LockIdleMinutes, 0, 1);
    lockLayout->addWidget(LockWithScreen, 1, 0, 1, 2);

    QHBoxLayout* buttons = OkCancelRow(*this, *OKBtn, *CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clipboard);
    layout->addWidget(lock);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each call puts its second control right after its first, so the chain runs from top to
    // bottom.
    setTabOrder(ClearClipboard, ClearSeconds);
    setTabOrder(ClearSeconds, LockIdleMinutes);
    setTabOrder(LockIdleMinutes, LockWithScreen);
    setTabOrder(LockWithScreen, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

bool PreferencesDialog::Ask(EditorSettings& settings) {
    ClearClipboard->setChecked(settings.clearClipboardAfterCopy);
    // A stored number outside the field's range is clamped here, and OK then writes the limit back
    // in its place.
    ClearSeconds->setValue(settings.clearClipboardSeconds);
    // The toggled signal comes only when the check mark changes: a new, unchecked box given false
    // emits nothing, and the seconds field would stay enabled.
    ClearSeconds->setEnabled(settings.clearClipboardAfterCopy);
    ClearSecondsLabel->setEnabled(settings.clearClipboardAfterCopy);
    LockIdleMinutes->setValue(settings.lockIdleMinutes);
    LockWithScreen->setChecked(settings.lockWithScreen);
    CentreOnScreen(*this);
    ClearClipboard->setFocus();
    if (exec() != QDialog::Accepted) {
        return false;
    }
    settings.clearClipboardAfterCopy = ClearClipboard->isChecked();
    settings.clearClipboardSeconds = ClearSeconds->value();
    settings.lockIdleMinutes = LockIdleMinutes->value();
    settings.lockWithScreen = LockWithScreen->isChecked();
    return true;
}

}  // namespace vorlix
