/*
 * Builds the find dialog and reports the user's request, but does no searching itself. Typing
 * enables the button, a click on it raises FindNext, and the receiver then reads SearchText. The
 * dialog object outlives each closing, so its text is still there when it is shown again.
 */
#include "qt/find_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "qt/window_placement.h"

namespace vorlix {

namespace {

constexpr int kMaxSearchLength = 255;

}  // namespace

FindDialog::FindDialog(QWidget* parent)
    : QDialog(parent, kFixedDialogFrame),
      searchText_(new QLineEdit(this)),
      findNextButton_(new QPushButton(QStringLiteral("Find Next"), this)) {
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);
    searchText_->setObjectName(QStringLiteral("SearchText"));
    searchText_->setMaxLength(kMaxSearchLength);
    findNextButton_->setObjectName(QStringLiteral("FindNext"));
    // As the default button it also answers Enter in the search field; while disabled, Enter
    // starts no search.
    findNextButton_->setDefault(true);
    findNextButton_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));

    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    // The buddy makes Alt+N, from the label's mnemonic, put the focus in the search field.
    label->setBuddy(searchText_);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(findNextButton_);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignTop);
    layout->addWidget(searchText_, 1, Qt::AlignTop);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    searchText_->setMinimumWidth(180);

    // With nothing to look for, Find Next has nothing to do.
    connect(searchText_, &QLineEdit::textChanged, this,
            [this](const QString& text) { findNextButton_->setEnabled(!text.isEmpty()); });
    connect(findNextButton_, &QPushButton::clicked, this, &FindDialog::FindNext);
    // reject hides the dialog and emits finished, as Escape does.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString FindDialog::SearchText() const {
    return searchText_->text();
}

// show changes nothing on a dialog already visible, so raise is what brings an open one forward.
void FindDialog::ShowOrRaise() {
    show();
    raise();
    FocusSearchText();
}

void FindDialog::FocusSearchText() {
    // The window is activated first because keyboard input reaches only the active window's focus
    // widget.
    activateWindow();
    searchText_->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace vorlix
