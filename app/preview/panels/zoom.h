// The zoom panel: the character or glyph selected in the characters panel drawn large in the
// selected font, with its code point, its 8-bit character and its Unicode name around it. The
// size keeps its proportion to the panel when the panel is resized; Ctrl with the wheel zooms.
#pragma once

#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/fontlist/fontlibrary.h"
#include "app/ui/colorbutton.h"
#include "app/ui/colorhelpers.h"
#include "fontengine/charmap/fontcharactermappings.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QComboBox;
class QFrame;
class QPainter;
class QToolBar;

namespace app {

class TVqcPaintBox;

// The toolbar's colour buttons draw their swatch as the panels' toolbars do.
class TZoomColorButton : public TSpTBXColorButton {
    Q_OBJECT
public:
    using TSpTBXColorButton::TSpTBXColorButton;

protected:
    void DrawSwatch(QPainter& aPainter) override;
};

// One caption of the drawn character.
struct TZoomCaption {
    std::string Text;
    Qt::Alignment Alignment; // left, right or centred; top or bottom
    bool operator==(const TZoomCaption&) const = default;
};
void PrintTo(const TZoomCaption& aCaption, std::ostream* aStream);

class TZoomFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinZoomSize = 6;
    static constexpr int kMaxZoomSize = 1024;

    // Either may be null (tests): no settings are read or written, no font is followed.
    TZoomFrame(TLettrixSettings* aSettings, TLettrixSelectedFontHandler* aSelectedFont,
               QWidget* aOwner = nullptr);
    ~TZoomFrame() override;

    // The settings are read once the frame is placed.
    void Loaded();
    void LoadSettings();
    void ReinitDPIAwareness();
    void StyleChanged();
    void ResetFontSize();

    const fontengine::TGlyphIndexAndCharMapping& GlyphIndexAndCharMapping() const {
        return fGlyphIndexAndCharMapping;
    }
    void SetGlyphIndexAndCharMapping(const fontengine::TGlyphIndexAndCharMapping& aValue);
    int ZoomSize() const { return fZoomSize; }
    // -1: half the smaller panel side; clamped to 6..1024.
    void SetZoomSize(int aValue);
    double CurrentArea() const { return fCurrentArea; }
    // aValue: the smaller panel side in pixels.
    void SetCurrentArea(double aValue);
    TColor ZoomBGColor() const;
    void SetZoomBGColor(TColor aColor);
    TColor ZoomFGColor() const;
    void SetZoomFGColor(TColor aColor);
    TFontUsageStatus FontStatus() const { return fFontStatus; }

    void OnSelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                             const std::string& aFullNameLoad);

    // The colour dialog of "More Colors..." (the main window's); true when a colour was chosen.
    void SetColorDialog(const std::function<bool(TColor& aColor)>& aDialog);

    // What a paint draws: the character's text, or a glyph by its index; and the captions.
    void PreviewText(std::u16string& aText, bool& aByGlyphIndex) const;
    std::vector<TZoomCaption> Captions() const;
    void PaintCharacter(QPainter& aCanvas, const QRect& aRect);

    TVqcPaintBox* pbCharacterPreview;
    QFrame* Bevel2;
    QToolBar* tbZoomPanel;
    QComboBox* cmbPreviewSize;
    TZoomColorButton* btnZoomForegroundColor;
    TZoomColorButton* btnZoomBackgroundColor;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;
    void wheelEvent(QWheelEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    bool eventFilter(QObject* aObject, QEvent* aEvent) override;

private:
    void FrameResize();
    // aDelta above 0: the wheel turned away from the user.
    void FrameMouseWheel(Qt::KeyboardModifiers aModifiers, int aDelta);
    void cmbPreviewSizeSelect();
    void ZoomFGColorChanged();
    void ZoomBGColorChanged();
    void UpdateZoomFont();
    void UpdateCaptionColor();
    void DrawCaption(QPainter& aCanvas, const QRect& aRect, const TZoomCaption& aCaption);
    int SmallerSide() const;
    bool Sized() const;
    void LoadSizes();
    void WriteInteger(const char* aName, int aValue);

    TLettrixSettings* fSettings;
    TLettrixSelectedFontHandler* fSelectedFont;
    int fSettingsNotifier = 0;
    fontengine::TGlyphIndexAndCharMapping fGlyphIndexAndCharMapping{-1, -1};
    int fZoomSize = 0;
    std::unique_ptr<TFontHandle> fZoomFont;
    std::string fFullNameLoad, fCurrentFontFullFontName;
    int32_t fCurrentFontWeight = 0;
    bool fCurrentFontItalic = false, fCurrentFontSymbol = false;
    double fCurrentArea = 0;
    TFontUsageStatus fFontStatus = fsNoFontSelected;
    TFontQuality fPreviewQuality = DEFAULT_QUALITY;
    bool fOptionsShowValuesInHexNot = true;
    bool fOptionsShowCharacterCodePoint = true, fOptionsShowASCIICharacter = true,
         fOptionsShowCharacterName = true;
    TColor fCaptionColor = clBlack;
    // The sizes wait for the first layout: before it the panel has no size to take them from.
    bool fSizesPending = true;
    bool fResetPending = false;
    bool fLoading = false;
};

} // namespace app
