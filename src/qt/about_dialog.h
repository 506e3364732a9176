#pragma once

// TQelAboutDialog: the modal About dialog with the program's icon, version line, legal notice, web
// address and contact note. Created once at start; the About command sets its version line,
// caption, button position and height before each showing. Its controls carry their names as object
// names. The picture and the contact note, the costly parts, are made when it is first shown, so
// they do not hold up the start of the program.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vorlix {

inline constexpr const char* kWebAddress = "https://vorlix.example.org/";
inline constexpr const char* kFeedbackAddress = "feedback@vorlix.example.org";
inline constexpr const char* kLegalNotice = "Copyright (C) 2026 The Vorlix developers";

class TQelAboutDialog : public QDialog {
    Q_OBJECT

public:
    // Hands an address to the browser; true when that worked.
    using UrlOpener = std::function<bool(const QString& url)>;

    explicit TQelAboutDialog(QWidget* parent = nullptr);

    void SetVersionLine(const QString& text);
    void SetOkButtonTop(int top);
    void SetOuterHeight(int height);
    // Shows the dialog modally, centred on the screen.
    void ShowCentred();
    // The means URILabelClick uses; OpenUrl unless replaced.
    void SetUrlOpener(UrlOpener opener);

    // Events of the dialog.
    void URILabelClick();
    void URILabelMouseMove();
    void FormMouseMove();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The link's look while it has the keyboard focus, and without it.
    void ShowLinkFocus(bool focused);

    QPushButton* OKBtn;
    QLabel* Image1;
    QLabel* VersionLabel;
    QLabel* Label2;
    QLabel* URILabel;
    QPlainTextEdit* Memo1 = nullptr;  // made at the first showing, with Image1's picture
    UrlOpener openUrl_;
};

}  // namespace vorlix
