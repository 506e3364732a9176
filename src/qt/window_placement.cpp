#include "qt/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QObject>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vorlix {

namespace {

QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QRect AvailableArea(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Places one top-level window, and places it again while its frame is not known yet when the
// frame's margins or size change (the window manager's frame appears, a dialog gets its size from
// its layout as it is shown): a frame the placement did not know of would push the window off
// centre or past the screen's edge.
class FramePlacement : public QObject {
    Q_OBJECT

public:
    explicit FramePlacement(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

    static FramePlacement& Of(QWidget& window) {
        auto* placement = window.findChild<FramePlacement*>(QString(), Qt::FindDirectChildrenOnly);
        return placement != nullptr ? *placement : *new FramePlacement(window);
    }

    void Centre(QSize outer) {
        centred_ = true;
        outer_ = outer;
        Place();
    }

    void KeepInside() {
        centred_ = false;
        // Where the window was moved to; a placement made again keeps to it, not to a position the
        // window system reports while it puts the frame on.
        requested_ = window_.pos();
        Place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowActivate:
            case QEvent::UpdateRequest:
                if (framePending_ && (FrameMargins(window_) != placedWith_ ||
                                      window_.frameGeometry().size() != placedFrame_)) {
                    Place();
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Place() {
        if (window_.isMaximized() || window_.isFullScreen()) {
            return;
        }
        const QRect available = AvailableArea(window_);
        if (available.isEmpty()) {
            return;
        }
        // A dialog laid out by its layout gets its size only from it.
        if (QLayout* layout = window_.layout()) {
            layout->activate();
        }
        const QMargins margins = FrameMargins(window_);
        const QRect frame = window_.frameGeometry();
        const QRect target = centred_
                                 ? CentredFrame(available, outer_.isEmpty() ? frame.size() : outer_)
                                 : FrameInside(available, QRect(requested_, frame.size()));
        QSize client = target.size().shrunkBy(margins);
        // At a fractional scale the frame's size in the program's pixels is rounded, so a window
        // shrunk to the area could end one screen pixel past its edge.
        const qreal ratio = window_.devicePixelRatioF();
        if (ratio != std::floor(ratio)) {
            client -= QSize(target.width() == available.width() ? 1 : 0,
                            target.height() == available.height() ? 1 : 0);
        }
        // A window of fixed size keeps it: resize stays within the window's limits.
        window_.resize(client);
        const QSize placedFrame = window_.size().grownBy(margins);
        window_.move(centred_
                         ? CentredFrame(available, placedFrame).topLeft()
                         : FrameInside(available, QRect(target.topLeft(), placedFrame)).topLeft());
        placedWith_ = margins;
        placedFrame_ = placedFrame;
        // Until the window manager has put its frame around the window, the frame is not known.
        framePending_ = margins.isNull();
    }

    QWidget& window_;
    bool centred_ = true;
    QSize outer_;
    QPoint requested_;
    QMargins placedWith_;
    QSize placedFrame_;
    bool framePending_ = true;
};

}  // namespace

QRect CentredFrame(const QRect& available, QSize outer) {
    QRect frame(QPoint(), outer.boundedTo(available.size()));
    frame.moveCenter(available.center());
    return frame;
}

QRect FrameInside(const QRect& available, const QRect& frame) {
    const QSize size = frame.size().boundedTo(available.size());
    const int left = std::clamp(frame.left(), available.left(),
                                available.left() + available.width() - size.width());
    const int top = std::clamp(frame.top(), available.top(),
                               available.top() + available.height() - size.height());
    return {QPoint(left, top), size};
}

void CentreOnScreen(QWidget& window, QSize outer) {
    FramePlacement::Of(window).Centre(outer);
}

void KeepInsideScreen(QWidget& window) {
    FramePlacement::Of(window).KeepInside();
}

}  // namespace vorlix

#include "window_placement.moc"
