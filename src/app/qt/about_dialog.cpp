#include "app/qt/about_dialog.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "app/qt/app_pointer.h"
#include "app/qt/message_boxes.h"
#include "app/qt/open_url.h"
#include "app/qt/program_icon.h"
#include "app/qt/qt_text.h"
#include "app/qt/window_placement.h"
#include "app/texts.h"

namespace vorlix {

namespace {

constexpr int kClientWidth = 493;
// The part of the dialog's outer height taken by the title bar and the borders. The window system
// adds those, and tells their size only after the first showing, so a fixed allowance keeps every
// showing the same size.
constexpr int kFrameHeight = 25;
constexpr int kDesignedHeight = 275;
constexpr int kIconSize = 32;

QString ContactNote() {
    return QStringLiteral(
               "For help, description of this program and other information please visit our "
               "website: \n%1\n\nFeel free to send any comments, suggestions, ideas etc. to %2\n")
        .arg(QLatin1String(kWebAddress), QLatin1String(kFeedbackAddress));
}

}  // namespace

TQelAboutDialog::TQelAboutDialog(QWidget* parent)
    : QDialog(parent, kFixedDialogFrame),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      Image1(new QLabel(this)),
      VersionLabel(new QLabel(this)),
      Label2(new QLabel(QLatin1String(kLegalNotice), this)),
      URILabel(new QLabel(QLatin1String(kWebAddress), this)),
      openUrl_(OpenUrl) {
    setObjectName(QStringLiteral("QelAboutDialog"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    Image1->setObjectName(QStringLiteral("Image1"));
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    Label2->setObjectName(QStringLiteral("Label2"));
    URILabel->setObjectName(QStringLiteral("URILabel"));
    setWindowTitle(QStringLiteral("Dialog"));

    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    OKBtn->setGeometry(412, 212, 75, 25);

    Image1->setGeometry(5, 5, kIconSize, kIconSize);
    // The picture and the contact note have no text of their own for screen readers to announce.
    Image1->setAccessibleName(QStringLiteral("Vorlix"));

    QFont bold = VersionLabel->font();
    bold.setBold(true);
    VersionLabel->setFont(bold);
    VersionLabel->move(45, 7);

    Label2->move(45, 21);
    Label2->adjustSize();

    QFont underlined = URILabel->font();
    underlined.setUnderline(true);
    URILabel->setFont(underlined);
    QPalette blue = URILabel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    URILabel->setPalette(blue);
    URILabel->adjustSize();
    // Keep the address inside the dialog where the system font is wider than the designed one.
    URILabel->move(std::min(348, kClientWidth - 6 - URILabel->width()), 6);
    URILabel->setMouseTracking(true);
    URILabel->installEventFilter(this);
    setMouseTracking(true);

    setFixedSize(kClientWidth, kDesignedHeight - kFrameHeight);
}

void TQelAboutDialog::showEvent(QShowEvent* event) {
    if (Memo1 == nullptr) {
        Image1->setPixmap(ProgramIcon().pixmap(kIconSize, kIconSize));
        Memo1 = new QPlainTextEdit(this);
        Memo1->setObjectName(QStringLiteral("Memo1"));
        Memo1->setAccessibleName(QStringLiteral("Contact"));
        Memo1->setGeometry(5, 90, 481, 100);
        Memo1->setReadOnly(true);
        Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        Memo1->setPlainText(ContactNote());
        // Shown with the dialog; a child added to a visible window would stay hidden otherwise.
        Memo1->show();
    }
    QDialog::showEvent(event);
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

void TQelAboutDialog::SetUrlOpener(UrlOpener opener) {
    openUrl_ = std::move(opener);
}

void TQelAboutDialog::URILabelClick() {
    // Only the program's own address is ever opened: the label shows it, nothing else sets it.
    if (!openUrl_(QLatin1String(kWebAddress))) {
        ShowMessageBox(this, ToQString(texts::kTitle), ToQString(texts::kOpenUrlFailed));
        // Without a window manager nothing hands the activation back once the box has closed.
        activateWindow();
    }
}

void TQelAboutDialog::URILabelMouseMove() {
    SetApplicationPointer(PointerShape::HandPoint);
}

void TQelAboutDialog::FormMouseMove() {
    SetApplicationPointer(PointerShape::Default);
}

void TQelAboutDialog::keyPressEvent(QKeyEvent* event) {
    // Escape closes through OK as Enter does: OK is the dialog's only button.
    if (event->matches(QKeySequence::Cancel)) {
        OKBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TQelAboutDialog::mouseMoveEvent(QMouseEvent* event) {
    FormMouseMove();
    QDialog::mouseMoveEvent(event);
}

bool TQelAboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == URILabel) {
        if (event->type() == QEvent::MouseMove) {
            URILabelMouseMove();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            URILabel->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            URILabelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vorlix
