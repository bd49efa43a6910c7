// A button that shows a colour and drops down a menu to choose another: the default colour, a
// palette, or any colour through the colour dialog. Colours are 0x00BBGGRR values.
#pragma once

#include <QToolButton>

#include <cstdint>
#include <functional>

class QMenu;
class QAction;
class QPainter;

namespace app {

class TSpTBXColorButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpTBXColorButton(QWidget* aOwner = nullptr);

    uint32_t ColorActive() const { return fColorActive; }
    void SetColorActive(uint32_t aColor);
    uint32_t ColorDefault() const { return fColorDefault; }
    void SetColorDefault(uint32_t aColor);
    // While the owner restores its state, changes fire no OnChange.
    void SetLoading(bool aLoading) { fLoading = aLoading; }
    bool DefaultChecked() const;

    std::function<void()> OnChange;
    // Asks for any colour starting at the given one; true when the user chose one.
    std::function<bool(uint32_t& aColor)> OnMoreColors;

    QMenu* pmColor;
    QAction* btnColorDefault;
    QAction* btnColorMore;

    static QColor ToQColor(uint32_t aColor);
    static uint32_t FromQColor(const QColor& aColor);

protected:
    void paintEvent(QPaintEvent* aEvent) override;
    // The colour on the button's face, over the drawn button.
    virtual void DrawSwatch(QPainter& aPainter);

private:
    uint32_t fColorActive = 0;
    uint32_t fColorDefault = 0;
    bool fLoading = false;
};

} // namespace app
