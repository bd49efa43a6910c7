/*
 * Turns Qt's events on a bare widget into calls of optional handlers, leaving the drawing to
 * OnPaint. Handlers that are not set are skipped, and key and wheel events that go unhandled are
 * passed on to the parent. A left press is remembered in fPressed until the release, which decides
 * whether it was a click.
 */
#include "app/preview/panels/vqcpaintbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace app {

TVqcPaintBox::TVqcPaintBox(QWidget* aOwner) : QWidget(aOwner) {
    setFocusPolicy(Qt::ClickFocus);
    // The owner paints every pixel, so nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TVqcPaintBox::SetColor(const QColor& aColor) {
    if (aColor == fColor) return;
    fColor = aColor;
    update();
}

bool TVqcPaintBox::IsSpecialKey(int aKey) {
    switch (aKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

bool TVqcPaintBox::event(QEvent* aEvent) {
    // The special keys and typed characters stay with the box while it has the focus, instead of
    // starting a shortcut of the window.
    if (aEvent->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        // Accepting the override makes Qt deliver the key as an ordinary press. Shift with A stays
        // with the box, while Ctrl with A remains free for a shortcut.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (IsSpecialKey(key->key()) || (!command && !key->text().isEmpty() && key->text()[0].isPrint())) {
            aEvent->accept();
            return true;
        }
    }
    return QWidget::event(aEvent);
}

void TVqcPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setBrush(fColor);
    if (OnPaint) OnPaint(this, painter);
}

void TVqcPaintBox::keyPressEvent(QKeyEvent* aEvent) {
    // The event starts as ignored, so an unused key reaches the parent. It is accepted before
    // OnKeyDown runs, which lets that handler ignore it again; special keys are accepted at the
    // end in any case.
    aEvent->ignore();
    if (OnKeyDown) {
        aEvent->accept();
        OnKeyDown(this, aEvent);
    }
    const QString text = aEvent->text();
    if (OnKeyPress && !text.isEmpty() && text[0].isPrint()) {
        OnKeyPress(this, text);
        aEvent->accept();
    }
    if (IsSpecialKey(aEvent->key())) aEvent->accept();
}

void TVqcPaintBox::keyReleaseEvent(QKeyEvent* aEvent) {
    if (OnKeyUp)
        OnKeyUp(this, aEvent);
    else
        aEvent->ignore();
}

void TVqcPaintBox::mousePressEvent(QMouseEvent* aEvent) {
    if (!hasFocus() && focusPolicy() != Qt::NoFocus && isEnabled()) setFocus(Qt::MouseFocusReason);
    fPressed = aEvent->button() == Qt::LeftButton;
    if (OnMouseDown) OnMouseDown(this, aEvent);
}

void TVqcPaintBox::mouseMoveEvent(QMouseEvent* aEvent) {
    if (OnMouseMove) OnMouseMove(this, aEvent);
}

void TVqcPaintBox::mouseReleaseEvent(QMouseEvent* aEvent) {
    // A click needs a left press and a left release inside the box, so dragging out before letting
    // go cancels it. OnMouseUp comes before OnClick.
    const bool click =
        fPressed && aEvent->button() == Qt::LeftButton && rect().contains(aEvent->position().toPoint());
    fPressed = false;
    if (OnMouseUp) OnMouseUp(this, aEvent);
    if (click && OnClick) OnClick(this);
}

void TVqcPaintBox::mouseDoubleClickEvent(QMouseEvent* aEvent) {
    // With a handler set, fPressed stays false and the release that follows gives no second click.
    // Otherwise Qt's default treats the event as another press.
    if (aEvent->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    else
        QWidget::mouseDoubleClickEvent(aEvent);
}

void TVqcPaintBox::wheelEvent(QWheelEvent* aEvent) {
    if (OnMouseWheel && OnMouseWheel(this, aEvent))
        aEvent->accept();
    else
        aEvent->ignore();
}

void TVqcPaintBox::focusInEvent(QFocusEvent* aEvent) {
    QWidget::focusInEvent(aEvent);
    if (OnEnter) OnEnter(this);
}

void TVqcPaintBox::focusOutEvent(QFocusEvent* aEvent) {
    QWidget::focusOutEvent(aEvent);
    if (OnExit) OnExit(this);
}

} // namespace app
