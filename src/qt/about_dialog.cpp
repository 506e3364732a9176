#include "qt/about_dialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "editor/texts.h"
#include "qt/app_pointer.h"
#include "qt/message_boxes.h"
#include "qt/open_url.h"
#include "qt/program_icon.h"
#include "qt/qt_text.h"
#include "qt/window_placement.h"

namespace vorlix {

namespace {

constexpr int kClientWidth = 493;
// The part of the dialog's outer height taken by the title bar and the borders. The window system
// adds those, and tells their size only after the first showing, so a fixed allowance keeps every
// showing the same size.
constexpr int kFrameHeight = 25;
constexpr int kDesignedHeight = 275;
constexpr int kIconSize = 32;

// The label of the web address: a class of its own, so that assistive technologies are given the
// interface below for it rather than a plain label's.
class WebLink : public QLabel {
    Q_OBJECT

public:
    using QLabel::QLabel;
};

// The web address as assistive technologies see it: a link, which they can move the focus to and
// press. Pressing it opens the address as a click does, once the request has been answered.
class AccessibleLink : public QAccessibleWidget {
public:
    AccessibleLink(QLabel* label, TQelAboutDialog* dialog)
        : QAccessibleWidget(label, QAccessible::Link), dialog_(dialog) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QMetaObject::invokeMethod(dialog_, &TQelAboutDialog::URILabelClick, Qt::QueuedConnection);
    }

private:
    TQelAboutDialog* dialog_;
};

QAccessibleInterface* MakeAccessibleLink(const QString& /*className*/, QObject* object) {
    auto* label = qobject_cast<WebLink*>(object);
    if (label == nullptr) {
        return nullptr;
    }
    auto* dialog = qobject_cast<TQelAboutDialog*>(label->parentWidget());
    return dialog != nullptr ? new AccessibleLink(label, dialog) : nullptr;
}

// The dialog's link. Its interface is made from the first event about it, so the factory comes
// first.
QLabel* MakeWebLink(TQelAboutDialog* dialog) {
    static const bool factoryInstalled = (QAccessible::installFactory(MakeAccessibleLink), true);
    (void)factoryInstalled;
    return new WebLink(QLatin1String(kWebAddress), dialog);
}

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
      URILabel(MakeWebLink(this)),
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
    // A link for the keyboard too: Tab reaches it after OK, Enter or Space opens it, and while it
    // has the focus it shows in the selection colours.
    URILabel->setFocusPolicy(Qt::StrongFocus);
    URILabel->setAccessibleName(QLatin1String(kWebAddress));
    setTabOrder(OKBtn, URILabel);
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

void TQelAboutDialog::ShowLinkFocus(bool focused) {
    QPalette colours = URILabel->palette();
    colours.setColor(QPalette::WindowText,
                     focused ? palette().color(QPalette::HighlightedText) : QColor(Qt::blue));
    URILabel->setPalette(colours);
    URILabel->setBackgroundRole(QPalette::Highlight);
    URILabel->setAutoFillBackground(focused);
}

bool TQelAboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == URILabel) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            ShowLinkFocus(event->type() == QEvent::FocusIn);
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                          key->key() == Qt::Key_Space)) {
                URILabelClick();
                return true;
            }
        }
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

#include "about_dialog.moc"
