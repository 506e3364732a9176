#include "app/qt/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/qt/window_placement.h"

namespace vorlix {

namespace {

constexpr int kClientWidth = 493;
// The part of the dialog's outer height taken by the title bar and the borders. The window system
// adds those, and tells their size only after the first showing, so a fixed allowance keeps every
// showing the same size.
constexpr int kFrameHeight = 25;

}  // namespace

TQelAboutDialog::TQelAboutDialog(QWidget* parent)
    : QDialog(parent, kFixedDialogFrame),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      VersionLabel(new QLabel(this)) {
    setObjectName(QStringLiteral("QelAboutDialog"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    setWindowTitle(QStringLiteral("Dialog"));

    // OK is the default button (Enter) and, as QDialog's Escape rejects, closing by Escape ends the
    // dialog the same way; the result is not used.
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    OKBtn->setGeometry(412, 212, 75, 25);

    QFont bold = VersionLabel->font();
    bold.setBold(true);
    VersionLabel->setFont(bold);
    VersionLabel->move(45, 7);
    setFixedSize(kClientWidth, 275 - kFrameHeight);
}

void TQelAboutDialog::SetVersionLine(const QString& text) {
    VersionLabel->setText(text);
    VersionLabel->adjustSize();
}

void TQelAboutDialog::SetOkButtonTop(int top) {
    OKBtn->move(OKBtn->x(), top);
}

void TQelAboutDialog::SetOuterHeight(int height) {
    setFixedSize(kClientWidth, std::max(height - kFrameHeight, 0));
}

void TQelAboutDialog::ShowCentred() {
    CentreOnScreen(*this);
    exec();
}

}  // namespace vorlix
