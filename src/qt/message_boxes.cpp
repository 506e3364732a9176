#include "qt/message_boxes.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "editor/texts.h"
#include "qt/qt_text.h"

namespace vorlix {

namespace {

// Room in the title bar beside the title for the window's icon and its buttons.
constexpr int kTitleBarAllowance = 120;

// A box with a short text, such as "not found", would be narrower than its title, which the title
// bar then cuts; a strut across the box's layout keeps it wide enough for the whole title.
void MakeRoomForTheTitle(QMessageBox& box, const QString& title) {
    auto* layout = qobject_cast<QGridLayout*>(box.layout());
    if (layout == nullptr) {
        return;  // a style of its own lays the box out; its title bar is its own affair
    }
    const int width = box.fontMetrics().horizontalAdvance(title) + kTitleBarAllowance;
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                    layout->rowCount(), 0, 1, layout->columnCount());
}

void ShowWithOk(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    MakeRoomForTheTitle(box, title);
    box.exec();
}

}  // namespace

void ShowMessageBox(QWidget* parent, const QString& title, const QString& text) {
    ShowWithOk(parent, QMessageBox::NoIcon, title, text);
}

bool AskConfirmation(QWidget* parent, const QString& text, bool yesIsDefault) {
    QMessageBox box(QMessageBox::Question, ToQString(texts::kConfirmCaption), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text) {
    ShowWithOk(parent, QMessageBox::Critical, title, text);
}

}  // namespace vorlix
