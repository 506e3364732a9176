/*
 * Connects two existing buttons to the dialog's result and packs them into a row.
 */
#include "qt/dialog_buttons.h"

namespace vorlix {

QHBoxLayout* OkCancelRow(QDialog& dialog, QPushButton& ok, QPushButton& cancel) {
    ok.setDefault(true);
    QObject::connect(&ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(&cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Made without a parent, the row belongs to the caller until a layout takes it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(&ok);
    row->addWidget(&cancel);
    return row;
}

}  // namespace vorlix
