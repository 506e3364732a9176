/*
 * Runs each box modally on the stack, so a call returns only once the user has closed it. Message
 * and error boxes share one helper; the question turns the pressed button into a bool.
 */
#include "app/qt/message_boxes.h"

#include <QMessageBox>

#include "app/qt/qt_text.h"
#include "app/texts.h"

namespace vorlix {

namespace {

void ShowWithOk(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    // Left to detect the format itself, Qt would render text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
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
    // Escape and the close box count as No, even when Yes is the default.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text) {
    ShowWithOk(parent, QMessageBox::Critical, title, text);
}

}  // namespace vorlix
