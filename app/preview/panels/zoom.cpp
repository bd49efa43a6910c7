/*
 * Draws the selected character or glyph large in the selected font, adds captions with its code
 * and name, and offers a toolbar for size and colours. Settings changes, the font handler's ready
 * event and the mapping set by the owner each update fields and ask the paint box to repaint;
 * PaintCharacter then reads those fields. The size in points (fZoomSize) and the panel side it
 * belongs to (fCurrentArea) form a pair that a resize scales together. Stored sizes are taken up
 * once the panel has a usable size, so Loaded may run before the first layout.
 */
#include "app/preview/panels/zoom.h"

#include "app/preview/panels/canvas.h"
#include "app/preview/panels/vqcpaintbox.h"
#include "app/ui/formhelpers.h"
#include "app/ui/thememanager.h"
#include "fontengine/charmap/unicodedatabase.h"
#include "foundation/hexutils.h"
#include "foundation/strings.h"
#include "service/payloads/fontsummary.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr const char* kSection = "zoompanel";

// Reads the application's palette rather than the frame's, so a palette set on one widget does not
// change the default colours.
TColor PaletteColor(QPalette::ColorRole aRole) {
    return FromQColor(QApplication::palette().color(aRole));
}

// In the default rounding mode halves go to the even neighbour: 7.5 gives 8, but 6.5 gives 6.
int RoundHalfEven(double aValue) {
    return int(std::nearbyint(aValue));
}

} // namespace

// The alignment is printed as its flag bits: left and top (0x1 and 0x20) show as 0x21. The stream
// is put back to decimal so that later numbers do not come out in hex.
void PrintTo(const TZoomCaption& aCaption, std::ostream* aStream) {
    *aStream << '"' << aCaption.Text << "\" at 0x" << std::hex << int(aCaption.Alignment) << std::dec;
}

void TZoomColorButton::DrawSwatch(QPainter& aPainter) {
    DrawColorSwatch(aPainter, rect(), ColorActive(), isEnabled(), FormDpi(this));
}

// Both pointers are kept without ownership and used again in the destructor, so whatever they
// point to must outlive the frame. Settings are not read here; that is left to Loaded.
TZoomFrame::TZoomFrame(TLettrixSettings* aSettings, TLettrixSelectedFontHandler* aSelectedFont,
                       QWidget* aOwner)
    : QWidget(aOwner), fSettings(aSettings), fSelectedFont(aSelectedFont) {
    setObjectName("ZoomFrame");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Bevel2 = new QFrame(this);
    Bevel2->setObjectName("Bevel2");
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel2);

    tbZoomPanel = new QToolBar(this);
    tbZoomPanel->setObjectName("tbZoomPanel");
    tbZoomPanel->setAutoFillBackground(true);
    // The empty expanding widget takes up the free width and so pushes the size box and the colour
    // buttons to the far end of the toolbar.
    auto* spacer = new QWidget(tbZoomPanel);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tbZoomPanel->addWidget(spacer);
    cmbPreviewSize = new QComboBox(tbZoomPanel);
    cmbPreviewSize->setObjectName("cmbPreviewSize");
    cmbPreviewSize->setEditable(true);
    cmbPreviewSize->setInsertPolicy(QComboBox::NoInsert);
    cmbPreviewSize->setToolTip("Character size");
    for (int size : {6, 12, 20, 40, 60, 100, 200, 300, 400, 500, 700, 1024})
        cmbPreviewSize->addItem(QString::number(size));
    // Key presses go to the combo box's inner line edit, so the filter has to sit there and not on
    // the combo box.
    cmbPreviewSize->lineEdit()->installEventFilter(this);
    // textActivated reports the user's choice, not text set by code, so SetZoomSize can change the
    // box without being called again through this connection.
    connect(cmbPreviewSize, &QComboBox::textActivated, this, [this] { cmbPreviewSizeSelect(); });
    tbZoomPanel->addWidget(cmbPreviewSize);

    auto makeColorButton = [this](const char* aName, const char* aHint, const char* aDefault,
                                  const char* aPalette, const char* aMore) {
        auto* button = new TZoomColorButton(tbZoomPanel);
        button->setObjectName(aName);
        button->setToolTip(aHint);
        button->btnColorDefault->setObjectName(aDefault);
        button->btnColorMore->setObjectName(aMore);
        button->pmColor->setObjectName(aPalette);
        tbZoomPanel->addWidget(button);
        return button;
    };
    btnZoomForegroundColor =
        makeColorButton("btnZoomForegroundColor", "Foreground color", "btnZoomFGColorDefault",
                        "btnZoomFGColorPalette", "btnZoomFGColorMoreColors");
    btnZoomBackgroundColor =
        makeColorButton("btnZoomBackgroundColor", "Background color", "btnZoomBGColorDefault",
                        "btnZoomBGColorPalette", "btnZoomBGColorMoreColors");
    // The palette colours are set before OnChange is attached. The other way round, setting them
    // could run the change handlers and write mere defaults over the stored colours.
    btnZoomForegroundColor->SetColorDefault(PaletteColor(QPalette::Text));
    btnZoomForegroundColor->SetColorActive(PaletteColor(QPalette::Text));
    btnZoomBackgroundColor->SetColorDefault(PaletteColor(QPalette::Base));
    btnZoomBackgroundColor->SetColorActive(PaletteColor(QPalette::Base));
    btnZoomForegroundColor->OnChange = [this] { ZoomFGColorChanged(); };
    btnZoomBackgroundColor->OnChange = [this] { ZoomBGColorChanged(); };
    layout->addWidget(tbZoomPanel);

    pbCharacterPreview = new TVqcPaintBox(this);
    pbCharacterPreview->setObjectName("pbCharacterPreview");
    pbCharacterPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A tiny minimum lets the panel be made very small; the drawing is clipped to whatever room is
    // left.
    pbCharacterPreview->setMinimumSize(1, 1);
    pbCharacterPreview->OnPaint = [this](TVqcPaintBox* aBox, QPainter& aCanvas) {
        PaintCharacter(aCanvas, aBox->rect());
    };
    pbCharacterPreview->OnMouseDown = [this](TVqcPaintBox*, QMouseEvent*) { setFocus(Qt::MouseFocusReason); };
    layout->addWidget(pbCharacterPreview, 1);
    setFocusPolicy(Qt::ClickFocus);

    // Needs the background button with its colour already set, since the caption colour is derived
    // from it.
    UpdateCaptionColor();
    ReinitDPIAwareness();
    if (fSettings) fSettingsNotifier = fSettings->RegisterNotifier([this] { LoadSettings(); });
    if (fSelectedFont)
        fSelectedFont->RegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TZoomFrame::OnSelectedFontReady>(this));
    UpdateZoomFont();
}

// The lambdas and the two registrations all hold this object's address, so each is cut before the
// fields they use are destroyed.
TZoomFrame::~TZoomFrame() {
    // The children go after this object's own fields: none of them may call back into it.
    cmbPreviewSize->disconnect(this);
    cmbPreviewSize->lineEdit()->removeEventFilter(this);
    pbCharacterPreview->OnPaint = nullptr;
    pbCharacterPreview->OnMouseDown = nullptr;
    btnZoomForegroundColor->OnChange = nullptr;
    btnZoomBackgroundColor->OnChange = nullptr;
    if (fSettings) fSettings->UnRegisterNotifier(fSettingsNotifier);
    if (fSelectedFont)
        fSelectedFont->UnRegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TZoomFrame::OnSelectedFontReady>(this));
}

void TZoomFrame::Loaded() {
    LoadSettings();
}

// The limit is the side whose half is exactly the smallest size: 2 * 6 = 12 pixels at 96 dpi, 24
// at 192 dpi. WA_Resized is Qt's mark that the widget has been given a size; without it width and
// height are only placeholders.
bool TZoomFrame::Sized() const {
    // A panel still being laid out may pass through sizes too small for the smallest character;
    // a size taken there would be clamped and lose its proportion to the panel.
    return testAttribute(Qt::WA_Resized) && SmallerSide() >= 2 * kMinZoomSize * FormDpi(this) / 96;
}

// Measures the whole frame, toolbar included, not just the paint box. Stored areas are in this
// measure, so changing it would shift the proportion of sizes already saved.
int TZoomFrame::SmallerSide() const {
    return std::min(width(), height());
}

// The default ~aValue differs from aValue for every integer (40 gives -41), so a missing entry
// always counts as changed and gets written. The comparison also ends the round trip: the reload
// after a write finds the same value and writes nothing more.
void TZoomFrame::WriteInteger(const char* aName, int aValue) {
    // Only changes are written: every write comes back as a settings change, which reads them again.
    if (fSettings && fSettings->ReadInteger(kSection, aName, ~aValue) != aValue)
        fSettings->WriteInteger(kSection, aName, aValue);
}

void TZoomFrame::LoadSettings() {
    // While this is set both colour handlers return at once, so they do not act on a half-loaded
    // pair of colours. They are called explicitly at the end, which refreshes the check marks and
    // the caption colour even when neither colour changed.
    fLoading = true;
    if (fSettings) {
        fPreviewQuality = fSettings->ReadQualityValue("appearance", "previewquality", DEFAULT_QUALITY);
        // The setting is kept as read, not inverted, whatever the ending of the field's name
        // suggests.
        fOptionsShowValuesInHexNot = fSettings->ReadBool("appearance", "valuesinhex", true);
        fOptionsShowCharacterCodePoint = fSettings->ReadBool(kSection, "showcharcodepoint", true);
        fOptionsShowASCIICharacter = fSettings->ReadBool(kSection, "showasciichar", true);
        fOptionsShowCharacterName = fSettings->ReadBool(kSection, "showcharname", true);
    }
    // Before its first layout the panel has no size the defaults could be taken from.
    fSizesPending = !Sized();
    // If the panel is too small or not laid out, the flag stays set and FrameResize loads the
    // sizes later.
    if (!fSizesPending) LoadSizes();
    TColor fg = PaletteColor(QPalette::Text), bg = PaletteColor(QPalette::Base);
    if (fSettings) {
        fg = TColor(fSettings->ReadInteger(kSection, "fgcolor", int32_t(fg)));
        bg = TColor(fSettings->ReadInteger(kSection, "bgcolor", int32_t(bg)));
    }
    SetZoomFGColor(fg);
    SetZoomBGColor(bg);
    fLoading = false;
    ZoomFGColorChanged();
    ZoomBGColorChanged();
    pbCharacterPreview->update();
}

// Size and area are loaded as a pair. With size 100 stored for area 400, a following
// SetCurrentArea(600) gives size 150. Without a stored area the present side is used, so the
// stored size is taken to fit the panel as it is.
void TZoomFrame::LoadSizes() {
    fSizesPending = false;
    fCurrentArea = fSettings ? fSettings->ReadFloat(kSection, "zoomsize3", SmallerSide()) : SmallerSide();
    SetZoomSize(fSettings ? fSettings->ReadInteger(kSection, "zoomsize1", -1) : -1);
}

void TZoomFrame::SetZoomSize(int aValue) {
    // Half the side is converted from device pixels to 96 dpi units: a side of 400 gives 200 at 96
    // dpi and 100 at 192 dpi.
    if (aValue == -1) aValue = MulDiv(SmallerSide() / 2, 96, FormDpi(this));
    // Only -1 has a special meaning; 0 and other negative values end up at the minimum.
    // fCurrentArea is left alone, so a size picked by the user becomes the new proportion for the
    // same area.
    aValue = std::clamp(aValue, kMinZoomSize, kMaxZoomSize);
    fZoomSize = aValue;
    WriteInteger("zoomsize1", aValue);
    const QString text = QString::number(aValue);
    // Setting equal text again would needlessly move the cursor while the user is in the box.
    if (cmbPreviewSize->currentText() != text) cmbPreviewSize->setEditText(text);
    UpdateZoomFont();
}

// Scales the size by the ratio of the new side to the old one. If either value is still 0 there is
// no proportion to keep, and the side is just recorded for the present size.
void TZoomFrame::SetCurrentArea(double aValue) {
    if (fCurrentArea > 0 && fZoomSize > 0) {
        const int oldSize = fZoomSize;
        const int newSize = RoundHalfEven(oldSize * aValue / fCurrentArea);
        // The area moves by the rounded size step, not to aValue, so small resizes add up. With
        // size 10 and area 100, a side of 104 keeps size 10 and area 100; 106 then gives size 11
        // and area 110. Storing 104 would have made the second step 10.19 and lost the growth.
        fCurrentArea = fCurrentArea * newSize / oldSize;
        SetZoomSize(newSize);
    } else {
        fCurrentArea = aValue;
    }
    // -1 is no possible side length, so a missing entry is written. An equal value is not, as a
    // write would trigger another load.
    if (fSettings && fSettings->ReadFloat(kSection, "zoomsize3", -1) != fCurrentArea)
        fSettings->WriteFloat(kSection, "zoomsize3", fCurrentArea);
}

void TZoomFrame::ResetFontSize() {
    // An area of 0 drops the old proportion: the next SetCurrentArea records the side without
    // scaling the new size.
    fCurrentArea = 0;
    // Half of a panel not laid out yet would be half of no real size: the first layout decides.
    fResetPending = !Sized();
    if (!fResetPending) SetZoomSize(-1);
}

void TZoomFrame::FrameResize() {
    ReinitDPIAwareness();
    if (fSizesPending || fResetPending) {
        // Leaving here also skips SetCurrentArea, so passing sizes during layout neither scale the
        // character nor reach the settings.
        if (!Sized()) return;
        // Loading comes before the reset, because it would otherwise overwrite the reset size with
        // the stored one.
        if (fSizesPending) LoadSizes();
        if (fResetPending) {
            fResetPending = false;
            fCurrentArea = 0;
            SetZoomSize(-1);
        }
    }
    SetCurrentArea(SmallerSide());
}

void TZoomFrame::resizeEvent(QResizeEvent* aEvent) {
    QWidget::resizeEvent(aEvent);
    FrameResize();
}

// Each event is one step, however large its delta. The factors are inverses, so 40 goes to 50 and
// back to 40; rounding to even still lets the smallest size grow, as 6 * 1.25 = 7.5 becomes 8.
void TZoomFrame::FrameMouseWheel(Qt::KeyboardModifiers aModifiers, int aDelta) {
    if (!(aModifiers & Qt::ControlModifier) || aDelta == 0) return;
    SetZoomSize(RoundHalfEven(fZoomSize * (aDelta > 0 ? 1.25 : 0.8)));
}

void TZoomFrame::wheelEvent(QWheelEvent* aEvent) {
    FrameMouseWheel(aEvent->modifiers(), aEvent->angleDelta().y());
    // Accepted even without Ctrl, so that turning the wheel over the panel does not scroll a
    // parent.
    aEvent->accept();
}

bool TZoomFrame::eventFilter(QObject* aObject, QEvent* aEvent) {
    // The size box takes digits, Backspace and Tab; Enter applies it; other keys are dropped.
    if (aObject == cmbPreviewSize->lineEdit() && aEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            cmbPreviewSizeSelect();
            return true;
        }
        // These keys carry no digit but must reach the line edit; Ctrl combinations pass so that
        // copy and paste work.
        const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab ||
                             key->key() == Qt::Key_Delete || key->key() == Qt::Key_Left ||
                             key->key() == Qt::Key_Right || key->key() == Qt::Key_Home ||
                             key->key() == Qt::Key_End || (key->modifiers() & Qt::ControlModifier);
        const QString text = key->text();
        // isDigit also accepts decimal digits of other scripts, which toInt does not read; the
        // limit of 128 leaves 0 to 9. Keys without text, such as Up and Down, are dropped here
        // too.
        if (!editing && !(text.size() == 1 && text[0].isDigit() && text[0].unicode() < 128)) return true;
    }
    return QWidget::eventFilter(aObject, aEvent);
}

void TZoomFrame::cmbPreviewSizeSelect() {
    const QString text = cmbPreviewSize->currentText().trimmed();
    if (text.isEmpty()) {
        // Applying the current size again puts its number back into the emptied box.
        SetZoomSize(fZoomSize);
        return;
    }
    // Digits past what a 32-bit number holds ask for the largest size.
    bool ok = false;
    const int value = text.toInt(&ok);
    // SetZoomSize clamps the number and shows the result: typing 3 leaves 6 in the box.
    SetZoomSize(ok ? value : kMaxZoomSize);
}

// The button holds the one copy of the colour; the frame has no field of its own to keep in step.
TColor TZoomFrame::ZoomFGColor() const {
    return btnZoomForegroundColor->ColorActive();
}

TColor TZoomFrame::ZoomBGColor() const {
    return btnZoomBackgroundColor->ColorActive();
}

void TZoomFrame::SetZoomFGColor(TColor aColor) {
    // Stops an unchanged colour from running the handler, with its settings write and font
    // rebuild.
    if (aColor == btnZoomForegroundColor->ColorActive()) return;
    // The button runs the change handler.
    btnZoomForegroundColor->SetColorActive(aColor);
}

void TZoomFrame::SetZoomBGColor(TColor aColor) {
    if (aColor == btnZoomBackgroundColor->ColorActive()) return;
    btnZoomBackgroundColor->SetColorActive(aColor);
}

void TZoomFrame::ZoomFGColorChanged() {
    if (fLoading) return;
    btnZoomForegroundColor->btnColorDefault->setChecked(btnZoomForegroundColor->ColorActive() ==
                                                        btnZoomForegroundColor->ColorDefault());
    WriteInteger("fgcolor", int32_t(ZoomFGColor()));
    // The font does not depend on the colour; the call matters here for the repaint it asks for.
    UpdateZoomFont();
    btnZoomForegroundColor->update();
}

void TZoomFrame::ZoomBGColorChanged() {
    if (fLoading) return;
    // Captions are drawn straight on the background, so their colour must follow it before the
    // repaint.
    UpdateCaptionColor();
    btnZoomBackgroundColor->btnColorDefault->setChecked(btnZoomBackgroundColor->ColorActive() ==
                                                        btnZoomBackgroundColor->ColorDefault());
    WriteInteger("bgcolor", int32_t(ZoomBGColor()));
    UpdateZoomFont();
    btnZoomBackgroundColor->update();
}

void TZoomFrame::UpdateCaptionColor() {
    fCaptionColor = ThemeManager().GetBlackOrWhite(ColorToRGBValue(ZoomBGColor()));
}

void TZoomFrame::SetColorDialog(const std::function<bool(TColor& aColor)>& aDialog) {
    btnZoomForegroundColor->OnMoreColors = aDialog;
    btnZoomBackgroundColor->OnMoreColors = aDialog;
}

void TZoomFrame::StyleChanged() {
    QPalette toolbar = tbZoomPanel->palette();
    toolbar.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    tbZoomPanel->setPalette(toolbar);
    const TColor background = PaletteColor(QPalette::Base), foreground = PaletteColor(QPalette::Text);
    // The old defaults are saved before being replaced, because the test below needs them. A white
    // background left at a white default turns dark with a dark theme, while a red one stays red.
    // A colour picked by hand that equals the old default also counts as left at its default.
    const TColor oldBackground = btnZoomBackgroundColor->ColorDefault();
    const TColor oldForeground = btnZoomForegroundColor->ColorDefault();
    btnZoomBackgroundColor->SetColorDefault(background);
    btnZoomForegroundColor->SetColorDefault(foreground);
    // A colour left at its default follows the theme.
    if (ZoomBGColor() == oldBackground) SetZoomBGColor(background);
    if (ZoomFGColor() == oldForeground) SetZoomFGColor(foreground);
    // Set here again because the handlers do not run for a colour that stays, although its default
    // has just changed.
    btnZoomBackgroundColor->btnColorDefault->setChecked(ZoomBGColor() == background);
    btnZoomForegroundColor->btnColorDefault->setChecked(ZoomFGColor() == foreground);
    pbCharacterPreview->update();
}

// Runs on every resize, so the width is set only when it differs; setting it again could start a
// needless layout.
void TZoomFrame::ReinitDPIAwareness() {
    const int width = ScaleFrom96(32, FormDpi(this));
    for (TZoomColorButton* button : {btnZoomForegroundColor, btnZoomBackgroundColor})
        if (button->width() != width) button->setFixedWidth(width);
}

void TZoomFrame::changeEvent(QEvent* aEvent) {
    QWidget::changeEvent(aEvent);
    if (aEvent->type() == QEvent::FontChange) {
        // Captions are drawn in the paint box's font, so the new font is handed on to it.
        pbCharacterPreview->setFont(font());
        UpdateCaptionColor();
        // The toolbar lays its items out again once the new font has reached them.
        QTimer::singleShot(0, tbZoomPanel, [this] { tbZoomPanel->adjustSize(); });
    }
}

void TZoomFrame::OnSelectedFontReady(service::TFontSummary* aSummary, int32_t, TFontUsageStatus aStatus,
                                     const std::string& aFullNameLoad) {
    fFullNameLoad = aFullNameLoad;
    // Without font information the previous weight, italic and symbol values stay, while the load
    // name and the status are replaced in any case.
    if (aSummary && aSummary->FontInfo()) {
        const service::TFontInformation& info = *aSummary->FontInfo();
        fCurrentFontFullFontName = info.fFullFontName;
        fCurrentFontWeight = info.fWeight;
        fCurrentFontItalic = info.fItalic == 'Y';
        fCurrentFontSymbol = info.fSymbol == 'Y';
    }
    fFontStatus = aStatus;
    UpdateZoomFont();
}

// Does nothing until a size is known, so fZoomFont may still be null when a paint comes. Must run
// after a change of size, quality, font or status, because the handle is built from all of them.
void TZoomFrame::UpdateZoomFont() {
    if (fZoomSize <= 0) return;
    if (fFontStatus == fsAvailable)
        fZoomFont = CreateFontByPointSize(fFullNameLoad, fZoomSize, std::max(0, fCurrentFontWeight),
                                          fCurrentFontItalic, fPreviewQuality);
    else
        fZoomFont =
            CreateFontByPointSize(font().family().toStdString(), fZoomSize, 0, false, fPreviewQuality);
    pbCharacterPreview->update();
}

void TZoomFrame::SetGlyphIndexAndCharMapping(const fontengine::TGlyphIndexAndCharMapping& aValue) {
    fGlyphIndexAndCharMapping = aValue;
    pbCharacterPreview->update();
}

// When aByGlyphIndex comes back true, the caller has to draw the glyph by its index and not the
// text.
void TZoomFrame::PreviewText(std::u16string& aText, bool& aByGlyphIndex) const {
    uint32_t flags = 0;
    fontengine::CharacterCellText(fGlyphIndexAndCharMapping, false, aText, flags);
    aByGlyphIndex = flags & fontengine::cGlyphIndexTextFlag;
}

// Built afresh for each paint. A font that is not available, or a missing selection, gives a
// single message in place of the usual captions. A character code is enough for the captions, even
// with a negative glyph index; a glyph without a code shows just its index, under the code point
// option.
std::vector<TZoomCaption> TZoomFrame::Captions() const {
    std::vector<TZoomCaption> captions;
    if (fFontStatus != fsAvailable) {
        captions.push_back({FontUsageStatusText(fFontStatus), Qt::AlignHCenter | Qt::AlignTop});
        return captions;
    }
    const int64_t code = fGlyphIndexAndCharMapping.CharMapping;
    if (fGlyphIndexAndCharMapping.GlyphIndex < 0 && code < 0) {
        captions.push_back({"No character selected.", Qt::AlignHCenter | Qt::AlignTop});
        return captions;
    }
    if (code >= 0) {
        if (fOptionsShowCharacterCodePoint)
            captions.push_back(
                {fontengine::CharacterCodeText(code, fCurrentFontSymbol, fOptionsShowValuesInHexNot),
                 Qt::AlignLeft | Qt::AlignTop});
        if (fOptionsShowASCIICharacter) {
            const std::string latin1 = fontengine::PrintableLatin1Text(code, fCurrentFontSymbol);
            if (!latin1.empty()) captions.push_back({latin1, Qt::AlignRight | Qt::AlignTop});
        }
        // The code is held in 64 bits but the lookup takes 32, so larger values are kept out
        // before the cast. The name table may be absent, and then no name is shown.
        if (fOptionsShowCharacterName && fontengine::UnicodeNames && code <= INT32_MAX) {
            const std::string name =
                fontengine::UnicodeNames->GetCharacterDescription(int32_t(code), fCurrentFontSymbol);
            if (!name.empty()) captions.push_back({name, Qt::AlignLeft | Qt::AlignBottom});
        }
    } else if (fOptionsShowCharacterCodePoint) {
        captions.push_back(
            {foundation::FormatHexOrDecimal(fGlyphIndexAndCharMapping.GlyphIndex, fOptionsShowValuesInHexNot),
             Qt::AlignLeft | Qt::AlignTop});
    }
    return captions;
}

void TZoomFrame::DrawCaption(QPainter& aCanvas, const QRect& aRect, const TZoomCaption& aCaption) {
    const QRect inner = aRect.adjusted(2, 1, -2, -1);
    aCanvas.save();
    aCanvas.setBackgroundMode(Qt::TransparentMode);
    aCanvas.setPen(ToQColor(fCaptionColor));
    // Uses the paint box's font, not the selected one, so captions stay readable when a symbol
    // font is previewed.
    aCanvas.setFont(pbCharacterPreview->font());
    aCanvas.drawText(inner, int(aCaption.Alignment) | Qt::TextSingleLine,
                     QString::fromStdString(aCaption.Text));
    aCanvas.restore();
}

// The order sets what lies on top: background, character, then captions.
void TZoomFrame::PaintCharacter(QPainter& aCanvas, const QRect& aRect) {
    aCanvas.fillRect(aRect, ToQColor(ZoomBGColor()));
    const std::vector<TZoomCaption> captions = Captions();
    const bool drawCharacter = fFontStatus == fsAvailable && (fGlyphIndexAndCharMapping.GlyphIndex >= 0 ||
                                                              fGlyphIndexAndCharMapping.CharMapping >= 0);
    if (drawCharacter && fZoomFont) {
        std::u16string text;
        bool byGlyphIndex = false;
        PreviewText(text, byGlyphIndex);
        const QString qtext = QString::fromStdU16String(text);
        aCanvas.save();
        // A large size can exceed the box. The clip keeps the character inside, and the restore
        // below removes it before the captions are drawn.
        aCanvas.setClipRect(aRect);
        aCanvas.setPen(ToQColor(ZoomFGColor()));
        aCanvas.setRenderHint(QPainter::TextAntialiasing, fPreviewQuality != NONANTIALIASED_QUALITY);
        const int x = (aRect.left() + aRect.left() + aRect.width()) / 2;
        if (fZoomFont->HasRaw()) {
            const QRawFont& raw = fZoomFont->Raw;
            // The height of any text in the face: its ascent and descent.
            double textHeight = fZoomFont->Ascent() + fZoomFont->Descent();
            // Fallback for a face that reports no height: points become pixels, so size 72 at 96
            // pixels per inch gives 96.
            if (textHeight <= 0) textHeight = fZoomSize * ScreenPixelsPerInchY() / 72.0;
            // Puts 45% of the spare height above the text, then 4 pixels: a box of 400 with text
            // of 200 starts at 90 + 4 = 94. Text taller than the box gives a negative offset and
            // is cut at both ends.
            const int y = aRect.top() + RoundHalfEven((aRect.height() - textHeight) * 0.45) + 4;
            // A glyph index goes in directly, without the face's character mapping, so glyphs that
            // have no character can be shown.
            QList<quint32> glyphs;
            if (byGlyphIndex)
                glyphs.push_back(quint32(fGlyphIndexAndCharMapping.GlyphIndex));
            else
                glyphs = raw.glyphIndexesForString(qtext);
            qreal width = 0;
            const QGlyphRun run = fZoomFont->GlyphRun(glyphs, &width);
            // The run is placed by its baseline, hence the ascent added to the top; half the width
            // measured by GlyphRun centres it.
            fZoomFont->DrawRun(aCanvas, QPointF(x - width / 2, y + fZoomFont->Ascent()), run);
        } else if (!byGlyphIndex) {
            // A face whose file is not at hand: the toolkit's match by name (glyphs need the file).
            aCanvas.setFont(fZoomFont->Font);
            const QFontMetrics metrics(fZoomFont->Font);
            const int textHeight =
                metrics.height() > 0 ? metrics.height() : fZoomSize * ScreenPixelsPerInchY() / 72;
            const int y = aRect.top() + RoundHalfEven((aRect.height() - textHeight) * 0.45) + 4;
            aCanvas.drawText(QPointF(x - metrics.horizontalAdvance(qtext) / 2.0, y + metrics.ascent()),
                             qtext);
        }
        aCanvas.restore();
    }
    for (const TZoomCaption& caption : captions)
        DrawCaption(aCanvas, aRect, caption);
}

} // namespace app
