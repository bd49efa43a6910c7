// A paint box that is a control of its own: it takes the keyboard focus when clicked and keeps the
// keys a panel's preview needs (arrows, Enter, Escape, typed characters) instead of letting them
// move the focus or trigger shortcuts. The owner paints every pixel in OnPaint.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;

namespace app {

class TVqcPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TVqcPaintBox(QWidget* aOwner = nullptr);

    QColor Color() const { return fColor; }
    void SetColor(const QColor& aColor);

    // The painter already holds the control's font, and its brush the control's colour.
    std::function<void(TVqcPaintBox* aSender, QPainter& aCanvas)> OnPaint;
    // A key event that a handler ignores goes on to the parent, except the special keys.
    std::function<void(TVqcPaintBox* aSender, QKeyEvent* aEvent)> OnKeyDown;
    std::function<void(TVqcPaintBox* aSender, QKeyEvent* aEvent)> OnKeyUp;
    std::function<void(TVqcPaintBox* aSender, const QString& aText)> OnKeyPress;
    std::function<void(TVqcPaintBox* aSender, QMouseEvent* aEvent)> OnMouseDown;
    std::function<void(TVqcPaintBox* aSender, QMouseEvent* aEvent)> OnMouseMove;
    std::function<void(TVqcPaintBox* aSender, QMouseEvent* aEvent)> OnMouseUp;
    std::function<void(TVqcPaintBox* aSender)> OnClick;
    std::function<void(TVqcPaintBox* aSender)> OnDblClick;
    // Returns true when the wheel was used; otherwise the parent gets it.
    std::function<bool(TVqcPaintBox* aSender, QWheelEvent* aEvent)> OnMouseWheel;
    std::function<void(TVqcPaintBox* aSender)> OnEnter;
    std::function<void(TVqcPaintBox* aSender)> OnExit;

    // Enter, Escape and the four arrow keys.
    static bool IsSpecialKey(int aKey);

protected:
    bool event(QEvent* aEvent) override;
    void paintEvent(QPaintEvent* aEvent) override;
    void keyPressEvent(QKeyEvent* aEvent) override;
    void keyReleaseEvent(QKeyEvent* aEvent) override;
    void mousePressEvent(QMouseEvent* aEvent) override;
    void mouseMoveEvent(QMouseEvent* aEvent) override;
    void mouseReleaseEvent(QMouseEvent* aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override;
    void wheelEvent(QWheelEvent* aEvent) override;
    void focusInEvent(QFocusEvent* aEvent) override;
    void focusOutEvent(QFocusEvent* aEvent) override;

private:
    QColor fColor = Qt::white;
    bool fPressed = false;
};

} // namespace app
