#pragma once

// The OK and Cancel buttons of the program's dialogs: OK the default, each ending the dialog its
// way, side by side at the right end of a row.

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace vorlix {

// Wires ok and cancel to dialog and returns the row holding them, for the dialog's layout.
QHBoxLayout* OkCancelRow(QDialog& dialog, QPushButton& ok, QPushButton& cancel);

}  // namespace vorlix
