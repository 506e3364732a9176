#include "qt/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "editor/error_report.h"
#include "qt/about_dialog.h"
#include "qt/app_pointer.h"
#include "qt/change_passphrase_dialog.h"
#include "qt/clipboard_guard.h"
#include "qt/document_editor.h"
#include "qt/find_dialog.h"
#include "qt/lock_triggers.h"
#include "qt/message_boxes.h"
#include "qt/password_dialog.h"
#include "qt/preferences_dialog.h"
#include "qt/qt_text.h"
#include "qt/window_placement.h"

namespace vorlix {

namespace {

constexpr int kWidth = 702;
constexpr int kHeight = 649;
constexpr int kTimerInterval = 10;  // milliseconds
// The editor's text is never shown smaller than this, in points (or pixels, for a font sized so).
constexpr qreal kSmallestTextSize = 4;
// One notch of a mouse wheel, in eighths of a degree.
constexpr int kWheelNotch = 120;

QAction* MakeWindowAction(QWidget& window, const char* name, const QList<QKeySequence>& shortcuts) {
    auto* action = new QAction(&window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(shortcuts);
    window.addAction(action);
    return action;
}

}  // namespace

template <class Handler>
void MainWindow::Run(Handler&& handler) {
    RunReportingErrors(*this, [this, &handler] { form_.RunHandler(handler); });
    // Every change of the modified flag happens in a handler of the form.
    ShowModifiedMark();
}

MainWindow::MainWindow()
    : Editor(new DocumentEditor(this)),
      DoLoadAndDecrypt(MakeCommand("DoLoadAndDecrypt", "Load", QKeySequence(Qt::CTRL | Qt::Key_L),
                                   &TMainForm::DoLoadAndDecryptExecute)),
      DoEncryptAndSave(MakeCommand("DoEncryptAndSave", "Save", QKeySequence(Qt::CTRL | Qt::Key_S),
                                   &TMainForm::DoEncryptAndSaveExecute)),
      DoChangePassphrase(MakeCommand("DoChangePassphrase", "Change Passphrase...", QKeySequence(),
                                     &TMainForm::DoChangePassphraseExecute)),
      DoLock(MakeCommand("DoLock", "Lock", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
                         &TMainForm::DoLockExecute)),
      DoFind(MakeCommand("DoFind", "Find", QKeySequence(Qt::CTRL | Qt::Key_F),
                         &TMainForm::DoFindExecute)),
      DoFindNext(MakeCommand("DoFindNext", "Find Next", QKeySequence(Qt::Key_F3),
                             &TMainForm::DoFindNextExecute)),
      DoExit(MakeCommand("DoExit", "Exit", QKeySequence(Qt::CTRL | Qt::Key_F4),
                         &TMainForm::DoExitExecute)),
      DoCut(MakeCommand("DoCut", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X),
                        &TMainForm::DoCutExecute)),
      DoCopy(MakeCommand("DoCopy", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C),
                         &TMainForm::DoCopyExecute)),
      DoPaste(MakeCommand("DoPaste", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V),
                          &TMainForm::DoPasteExecute)),
      DoSelectAll(MakeCommand("DoSelectAll", "Select All", QKeySequence(Qt::CTRL | Qt::Key_A),
                              &TMainForm::DoSelectAllExecute)),
      DoClear(MakeCommand("DoClear", "Clear", QKeySequence(), &TMainForm::DoClearExecute)),
      DoUndo(MakeCommand("DoUndo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z),
                         &TMainForm::DoUndoExecute)),
      DoRedo(MakeCommand("DoRedo", "Redo", QKeySequence(Qt::CTRL | Qt::Key_Y),
                         &TMainForm::DoRedoExecute)),
      // "&About": Alt+A runs it from the menu bar, as Alt+F and Alt+E open the two menus.
      DoAbout(MakeCommand("DoAbout", "&About", QKeySequence(), &TMainForm::DoAboutExecute)),
      DoPreferences(new QAction(QStringLiteral("Preferences..."), this)),
      // Ctrl+= is Ctrl+Plus without Shift on keyboards that put + above =.
      ZoomIn(MakeWindowAction(
          *this, "ZoomIn",
          {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)})),
      ZoomOut(MakeWindowAction(*this, "ZoomOut", {QKeySequence(Qt::CTRL | Qt::Key_Minus)})),
      ZoomNormal(MakeWindowAction(*this, "ZoomNormal", {QKeySequence(Qt::CTRL | Qt::Key_0)})),
      FindDialog1(new FindDialog(this)),
      clipboard_(new ClipboardGuard(*Editor, this)),
      idle_(new IdleWatch(this)),
      screenLock_(new ScreenLockWatch(this)),
      settings_(LoadEditorSettings()),
      keptSettings_(settings_),
      form_(*this) {
    setObjectName(QStringLiteral("MainForm"));
    Editor->setObjectName(QStringLiteral("Editor"));
    SetTabStops();
    setCentralWidget(Editor);
    // The menu shows Ctrl+Y, the first; Ctrl+Shift+Z redoes as well.
    DoRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    CentreOnScreen(*this, QSize(kWidth, kHeight));
    if (const std::optional<WindowFrame>& frame = settings_.frame) {
        PlaceFrameInsideScreen(*this, QRect(frame->left, frame->top, frame->width, frame->height));
    }
    UseSettings();
    DoPreferences->setObjectName(QStringLiteral("DoPreferences"));
    connect(DoPreferences, &QAction::triggered, this,
            [this] { Run([this] { ShowPreferences(); }); });
    connect(ZoomIn, &QAction::triggered, this, [this] { Zoom(settings_.zoom + 1); });
    connect(ZoomOut, &QAction::triggered, this, [this] { Zoom(settings_.zoom - 1); });
    connect(ZoomNormal, &QAction::triggered, this, [this] { Zoom(0); });
    connect(Editor, &DocumentEditor::ZoomWheel, this, &MainWindow::ZoomByWheel);
    // After the command's own handler has put the text on the clipboard.
    for (QAction* copying : {DoCopy, DoCut}) {
        connect(copying, &QAction::triggered, clipboard_, &ClipboardGuard::Copied);
    }

    Editor->RouteKeysTo({DoCut, DoCopy, DoPaste, DoSelectAll, DoUndo, DoRedo});
    // Load and Save may leave the keyboard focus on the menu bar, or on nothing when the editor
    // was locked: the document, once open, takes it.
    for (QAction* command : {DoLoadAndDecrypt, DoEncryptAndSave, DoChangePassphrase}) {
        connect(command, &QAction::triggered, this, &MainWindow::FocusOpenDocument);
    }
    connect(Editor, &DocumentEditor::DocumentChanged, this,
            [this] { Run([this] { form_.EditorChange(); }); });
    BuildMenus();
    connect(FindDialog1, &FindDialog::FindNext, this, [this] {
        const QScopedValueRollback searching(findNextRunning_, true);
        Run([this] { form_.FindDialog1Find(); });
    });
    // Closing the find dialog hands the keyboard back to the document, the last match still
    // selected; without a window manager nothing else would.
    connect(FindDialog1, &QDialog::finished, this, [this] {
        Editor->ShowSelectionWithoutFocus(false);
        FocusOpenDocument();
    });

    Timer1.setSingleShot(true);
    Timer1.setInterval(kTimerInterval);
    connect(&Timer1, &QTimer::timeout, this, [this] { Run([this] { form_.Timer1Timer(); }); });
    connect(idle_, &IdleWatch::idle, this, [this] { Run([this] { form_.IdleTimerTimer(); }); });
    connect(screenLock_, &ScreenLockWatch::screenLocked, this,
            [this] { Run([this] { form_.ScreenLocked(); }); });
    RecoveryTimer.setSingleShot(true);
    connect(&RecoveryTimer, &QTimer::timeout, this,
            [this] { Run([this] { form_.RecoveryTimerTimer(); }); });

    Run([this] { form_.FormCreate(); });
}

MainWindow::~MainWindow() {
    // However the program ends: the document's text does not stay behind on the clipboard.
    clipboard_->ClearOwnText();
}

QAction* MainWindow::MakeCommand(const char* name, const char* caption,
                                 const QKeySequence& shortcut, void (TMainForm::*handler)()) {
    auto* command = new QAction(QString::fromLatin1(caption), this);
    command->setObjectName(QString::fromLatin1(name));
    command->setShortcut(shortcut);
    // The window holds every command, so its shortcut works wherever the focus is in the window.
    addAction(command);
    connect(command, &QAction::triggered, this,
            [this, handler] { Run([this, handler] { (form_.*handler)(); }); });
    return command;
}

void MainWindow::BuildMenus() {
    QMenuBar* MainMenu1 = menuBar();
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->addAction(DoLoadAndDecrypt);
    File1->addAction(DoEncryptAndSave);
    File1->addAction(DoChangePassphrase);
    File1->addAction(DoLock);
    File1->addSeparator();
    File1->addAction(DoExit);

    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->addAction(DoUndo);
    Edit1->addAction(DoRedo);
    Edit1->addSeparator();
    Edit1->addAction(DoFind);
    Edit1->addSeparator();
    Edit1->addAction(DoCut);
    Edit1->addAction(DoCopy);
    Edit1->addAction(DoPaste);
    Edit1->addAction(DoSelectAll);
    Edit1->addAction(DoClear);
    Edit1->addSeparator();
    Edit1->addAction(DoPreferences);

    // An action of its own on the menu bar runs on one click, with no menu to open.
    MainMenu1->addAction(DoAbout);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(DoUndo);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(DoFind);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(DoCopy);
    PopupMenu1->addAction(DoCut);
    PopupMenu1->addAction(DoPaste);
    PopupMenu1->addAction(DoSelectAll);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        PopupMenu1->popup(Editor->viewport()->mapToGlobal(position));
    });
    // The keyboard's ways to the pop-up menu open it at the caret, not where the mouse happens to
    // be.
    Editor->installEventFilter(this);

    // F10 opens the first menu of the menu bar; the arrow keys walk on from there.
    auto* activateMenuBar = new QAction(this);
    activateMenuBar->setObjectName(QStringLiteral("ActivateMenuBar"));
    activateMenuBar->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(activateMenuBar);
    connect(activateMenuBar, &QAction::triggered, this,
            [this] { menuBar()->setActiveAction(File1->menuAction()); });

    // Escape closes an open menu and gives the keyboard back to the editor, instead of leaving
    // it on a menu bar that shows no highlight.
    File1->installEventFilter(this);
    Edit1->installEventFilter(this);
}

void MainWindow::SetTabStops() {
    // Eight average characters of the editor's font: the tab width of terminals and of most text
    // editors, so that a document written or printed elsewhere lines up here as it does there.
    constexpr int kTabWidthInCharacters = 8;
    Editor->setTabStopDistance(kTabWidthInCharacters *
                               QFontMetricsF(Editor->font()).averageCharWidth());
}

void MainWindow::PopupAtCaret() {
    if (PopupMenu1->isVisible()) {
        return;
    }
    const QRect caret = Editor->cursorRect();
    const QRect visible = Editor->viewport()->rect();
    const QPoint below(std::clamp(caret.left(), visible.left(), visible.right()),
                       std::clamp(caret.bottom(), visible.top(), visible.bottom()));
    PopupMenu1->popup(Editor->viewport()->mapToGlobal(below));
}

void MainWindow::ReturnFocusFromMenu() {
    // Left and Right move from one open menu to the next: only a menu bar left without an open
    // menu gives the focus away.
    if (QApplication::activePopupWidget() != nullptr) {
        return;
    }
    FocusOpenDocument();
    if (!Editor->isEnabled()) {
        menuBar()->clearFocus();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Editor) {
        if (event->type() == QEvent::FontChange) {
            SetTabStops();
        }
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            PopupAtCaret();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QKeyCombination chord = key->keyCombination();
            if (chord == QKeyCombination(Qt::Key_Menu) ||
                chord == QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)) {
                PopupAtCaret();
                return true;
            }
        }
    } else if ((watched == File1 || watched == Edit1) && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // After the menu has closed and the menu bar has taken the focus.
        QTimer::singleShot(0, this, &MainWindow::ReturnFocusFromMenu);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::AttachDialogs(TPasswordDlg& passwordDlg, TQelAboutDialog& aboutDlg) {
    passwordDlg_ = &passwordDlg;
    aboutDlg_ = &aboutDlg;
}

QAction* MainWindow::CommandAction(Command command) const {
    switch (command) {
        case Command::LoadAndDecrypt:
            return DoLoadAndDecrypt;
        case Command::EncryptAndSave:
            return DoEncryptAndSave;
        case Command::ChangePassphrase:
            return DoChangePassphrase;
        case Command::Find:
            return DoFind;
        case Command::Lock:
            return DoLock;
    }
    throw std::invalid_argument("Unknown command");
}

void MainWindow::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    bool answered = false;
    {
        const QScopedValueRollback closing(inCloseEvent_, true);
        // A lock that cut the close query short runs at its end; Cancel at the lock's prompt
        // then asks to close again, which Qt ignores inside this event: the query runs again.
        do {
            closeAgain_ = false;
            answered = false;
            Run([&] {
                form_.FormCloseQuery(canClose);
                answered = true;
            });
        } while (answered && !canClose && closeAgain_);
    }
    // An error in the close query keeps the window, and the document, open.
    if (!answered || !canClose) {
        event->ignore();
        return;
    }
    event->accept();
    FindDialog1->close();
    // A maximised window keeps the frame it had before.
    if (windowState() == Qt::WindowNoState) {
        const QRect frame = frameGeometry();
        settings_.frame = WindowFrame{frame.left(), frame.top(), frame.width(), frame.height()};
    }
    // Written only when something changed, so a run that changes nothing writes nothing.
    if (settings_ != keptSettings_) {
        SaveEditorSettings(settings_);
    }
    emit Closed();
}

void MainWindow::changeEvent(QEvent* event) {
    // The normal size follows the desktop's font; the zoom stays as many steps away from it.
    if (event->type() == QEvent::FontChange) {
        Zoom(settings_.zoom);
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::ShowModifiedMark() {
    const QString caption = form_.Modified() ? QLatin1Char('*') + title_ : title_;
    if (windowTitle() != caption) {
        setWindowTitle(caption);
    }
}

void MainWindow::Zoom(int zoom) {
    zoom = std::clamp(zoom, kMinimumZoom, kMaximumZoom);
    // Only the size is set on the editor: the rest of its font follows the window's.
    const QFont normal = font();
    QFont zoomed;
    if (normal.pointSizeF() > 0) {
        zoom = std::max(zoom, static_cast<int>(std::ceil(kSmallestTextSize - normal.pointSizeF())));
        zoomed.setPointSizeF(normal.pointSizeF() + zoom);
    } else {
        zoom = std::max(zoom, static_cast<int>(kSmallestTextSize) - normal.pixelSize());
        zoomed.setPixelSize(normal.pixelSize() + zoom);
    }
    settings_.zoom = zoom;
    Editor->setFont(zoom == 0 ? QFont() : zoomed);
}

void MainWindow::ZoomByWheel(int angle) {
    wheelAngle_ += angle;
    const int steps = wheelAngle_ / kWheelNotch;
    wheelAngle_ -= steps * kWheelNotch;
    if (steps != 0) {
        Zoom(settings_.zoom + steps);
    }
}

void MainWindow::UseSettings() {
    Zoom(settings_.zoom);
    form_.UseLockSettings({std::chrono::minutes(settings_.lockIdleMinutes),
                           settings_.lockWithScreen});
    clipboard_->ClearAfterCopy(
        settings_.clearClipboardAfterCopy
            ? std::optional(std::chrono::seconds(settings_.clearClipboardSeconds))
            : std::nullopt);
}

TPasswordDlg& MainWindow::PasswordDialog() const {
    if (passwordDlg_ == nullptr) {
        throw std::logic_error("The passphrase dialog does not exist yet");
    }
    return *passwordDlg_;
}

TQelAboutDialog& MainWindow::AboutDialog() const {
    if (aboutDlg_ == nullptr) {
        throw std::logic_error("The About dialog does not exist yet");
    }
    return *aboutDlg_;
}

TChangePassphraseDlg& MainWindow::ChangePassphraseDialog() {
    if (changePassphraseDlg_ == nullptr) {
        changePassphraseDlg_ = new TChangePassphraseDlg(this);
    }
    return *changePassphraseDlg_;
}

template <class Show>
auto MainWindow::ShowModal(Show&& show) {
    const auto returnFocus = qScopeGuard([this] {
        // "not found" came from a Find Next in the find dialog: the next letters are meant for
        // its search text.
        if (findNextRunning_ && FindDialog1->isVisible()) {
            FindDialog1->FocusSearchText();
        } else {
            FocusOpenDocument();
        }
    });
    return show();
}

void MainWindow::FocusOpenDocument() {
    if (isVisible()) {
        activateWindow();
        if (Editor->isEnabled()) {
            Editor->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
}

// Main window.

void MainWindow::SetTitle(std::string_view title) {
    title_ = ToQString(title);
    setWindowTitle(title_);
    ShowModifiedMark();
}

bool MainWindow::FileExists(std::string_view name) {
    const QFileInfo file(ToQString(name));
    return file.exists() && !file.isDir();
}

void MainWindow::SetCommandEnabled(Command command, bool enabled) {
    CommandAction(command)->setEnabled(enabled);
    if (command == Command::Find) {
        DoFindNext->setEnabled(enabled);
    }
}

void MainWindow::SetTimerEnabled(bool enabled) {
    if (enabled) {
        Timer1.start();
    } else {
        Timer1.stop();
    }
}

void MainWindow::SetRecoveryTimer(std::chrono::milliseconds delay) {
    if (delay > std::chrono::milliseconds::zero()) {
        RecoveryTimer.start(delay);
    } else {
        RecoveryTimer.stop();
    }
}

void MainWindow::KeepUnsavedTextBeforeTheEnd() noexcept {
    try {
        (void)form_.KeepUnsavedText();
    } catch (...) {
        // Out of memory or no random bytes for the copy: the program ends all the same, as it
        // was told to; a box would keep it from ending.
    }
}

void MainWindow::SetIdleTimer(std::chrono::milliseconds delay) {
    idle_->Watch(delay);
}

void MainWindow::CloseDialogs() {
    // Open menus first: a modal dialog never opens from one that stays open.
    for (int left = 100; left > 0 && QApplication::activePopupWidget() != nullptr; --left) {
        QApplication::activePopupWidget()->close();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
}

void MainWindow::CloseMainWindow() {
    if (inCloseEvent_) {
        closeAgain_ = true;
        return;
    }
    close();
}

// Editor.

void MainWindow::SetEditorEnabled(bool enabled) {
    Editor->setEnabled(enabled);
}

bool MainWindow::IsEditorEnabled() {
    return Editor->isEnabled();
}

void MainWindow::FocusEditor() {
    activateWindow();
    Editor->setFocus();
}

std::string MainWindow::EditorText() {
    return Editor->Document();
}

void MainWindow::SetEditorText(std::string text) {
    Editor->SetDocument(std::move(text));
}

void MainWindow::SetEditorHint(std::string_view hint) {
    Editor->setPlaceholderText(ToQString(hint));
}

void MainWindow::EditorCut() {
    Editor->CutSelection();
}

void MainWindow::EditorCopy() {
    Editor->CopySelection();
}

void MainWindow::EditorPaste() {
    Editor->PasteClipboard();
}

void MainWindow::EditorSelectAll() {
    Editor->SelectWholeText();
}

void MainWindow::EditorClear() {
    Editor->ClearSelection();
}

void MainWindow::EditorUndo() {
    Editor->UndoLastEdit();
}

void MainWindow::EditorRedo() {
    Editor->RedoLastEdit();
}

void MainWindow::WipeEditor() {
    Editor->Wipe();
}

EditorView MainWindow::CurrentEditorView() {
    return Editor->View();
}

void MainWindow::ShowEditorView(const EditorView& view) {
    Editor->ShowView(view);
}

void MainWindow::ClearOwnClipboardText() {
    clipboard_->ClearOwnText();
}

std::int64_t MainWindow::SelectionStart() {
    return Editor->SelectionStart();
}

std::int64_t MainWindow::SelectionLength() {
    return Editor->SelectionLength();
}

void MainWindow::SetSelectionStart(std::int64_t start) {
    Editor->SetSelectionStart(start);
}

void MainWindow::SetSelectionLength(std::int64_t length) {
    Editor->SetSelectionLength(length);
}

std::int64_t MainWindow::EditorTextLength() {
    return Editor->TextLength();
}

std::int64_t MainWindow::PositionLength(std::string_view text) {
    return DocumentEditor::PositionLength(text);
}

std::int64_t MainWindow::FindInEditor(std::string_view text, std::int64_t start,
                                      std::int64_t length) {
    return Editor->Find(text, start, length);
}

void MainWindow::ScrollCaretIntoView() {
    Editor->ensureCursorVisible();
}

EditorBounds MainWindow::EditorGeometry() {
    // The editor is the central widget: it fills the client area below the menu bar.
    return EditorBounds{0, 0, Editor->width()};
}

// Passphrase dialog.

void MainWindow::SetPromptCaption(std::string_view caption) {
    PasswordDialog().setWindowTitle(ToQString(caption));
}

void MainWindow::SetPromptLine(std::string_view line) {
    PasswordDialog().SetPrompt(ToQString(line));
}

PromptResult MainWindow::ShowPrompt() {
    const bool ok = ShowModal([this] { return PasswordDialog().Ask(); });
    return ok ? PromptResult::Ok : PromptResult::Cancel;
}

std::string MainWindow::PromptPassphrase() {
    return PasswordDialog().Passphrase();
}

void MainWindow::ClearPromptPassphrase() {
    PasswordDialog().ClearPassphrase();
}

// Change Passphrase dialog.

PromptResult MainWindow::ShowChangePassphrase(PassphraseChange& change) {
    TChangePassphraseDlg& dialog = ChangePassphraseDialog();
    const bool ok = ShowModal([&] { return dialog.Ask(change.strong); });
    if (ok) {
        change.passphrase = dialog.Passphrase();
        change.repeated = dialog.Repeated();
        change.strong = dialog.Strong();
    }
    // What was typed stays nowhere but in change.
    dialog.ClearFields();
    return ok ? PromptResult::Ok : PromptResult::Cancel;
}

// Find dialog.

bool MainWindow::IsFindDialogOpen() {
    return FindDialog1->isVisible();
}

void MainWindow::SetFindDialogPosition(ScreenPoint topLeft) {
    FindDialog1->move(topLeft.x, topLeft.y);
    KeepInsideScreen(*FindDialog1);
}

void MainWindow::ShowFindDialog() {
    Editor->ShowSelectionWithoutFocus(true);
    FindDialog1->ShowOrRaise();
}

std::string MainWindow::FindDialogText() {
    const QByteArray text = FindDialog1->SearchText().toUtf8();
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

// About dialog.

void MainWindow::SetAboutVersionLine(std::string_view text) {
    AboutDialog().SetVersionLine(ToQString(text));
}

void MainWindow::SetAboutCaption(std::string_view caption) {
    AboutDialog().setWindowTitle(ToQString(caption));
}

void MainWindow::SetAboutOkButtonTop(int top) {
    AboutDialog().SetOkButtonTop(top);
}

void MainWindow::SetAboutHeight(int height) {
    AboutDialog().SetOuterHeight(height);
}

void MainWindow::ShowAboutDialog() {
    ShowModal([this] { AboutDialog().ShowCentred(); });
}

// Boxes and pointer.

void MainWindow::ShowMessage(std::string_view text) {
    ShowModal([&] { ShowMessageBox(this, title_, ToQString(text)); });
}

bool MainWindow::Confirm(std::string_view text) {
    return ShowModal([&] { return AskConfirmation(this, ToQString(text)); });
}

bool MainWindow::ConfirmOverwrite(std::string_view text) {
    return ShowModal(
        [&] { return AskConfirmation(this, ToQString(text), /*yesIsDefault=*/false); });
}

void MainWindow::ShowErrorReport(std::string_view text) {
    ShowModal([&] { ShowErrorBox(this, title_, ToQString(text)); });
}

void MainWindow::SetPointer(PointerShape shape) {
    SetApplicationPointer(shape);
}

// Preferences.

void MainWindow::ShowPreferences() {
    if (preferencesDlg_ == nullptr) {
        preferencesDlg_ = new PreferencesDialog(this);
    }
    EditorSettings chosen = settings_;
    if (ShowModal([&] { return preferencesDlg_->Ask(chosen); })) {
        settings_ = chosen;
        UseSettings();
        SaveEditorSettings(settings_);
        keptSettings_ = settings_;
    }
}

}  // namespace vorlix
