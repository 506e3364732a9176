#pragma once

// The program's three modal boxes. Every box is application-modal: no other window takes input
// while one is open.

#include <QString>

class QWidget;

namespace vorlix {

// Text and OK, no icon.
void ShowMessageBox(QWidget* parent, const QString& title, const QString& text);

// Question icon, caption "Confirm", Yes (the default unless yesIsDefault is false) and No (also
// Escape and the close box). True when Yes was chosen.
bool AskConfirmation(QWidget* parent, const QString& text, bool yesIsDefault = true);

// The error report: error icon, OK, the text as given.
void ShowErrorBox(QWidget* parent, const QString& title, const QString& text);

}  // namespace vorlix
