// The sample panel: an editable memo that shows sample text in the font selected in the font list,
// with predefined sample texts, text size, alignment, reading order and colours, printing and a
// rich-text copy; or, in OpenType mode, the selected font read into the program's own font model
// and shaped with its layout features. Its decisions live in TSampleController.
#pragma once

#include "app/preview/panels/samplecontroller.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPainter;
class QScrollBar;
class QSplitter;
class QMenu;
class QPrinter;
class QSpinBox;
class QStackedWidget;
class QTextEdit;
class QToolButton;

namespace app {

class TLettrixSelectedFontHandler;
class TSharedModule;
class TSpTBXColorButton;
enum TCtrlAction : uint8_t;
class TCtrlActions;
class TVariationBox;
class TVqcPaintBox;

class TSampleFrame : public QWidget {
    Q_OBJECT
public:
    // Any of the three may be null (tests): no settings are kept, no font is followed, no edit
    // commands are registered.
    TSampleFrame(TLettrixSettings* aSettings, TLettrixSelectedFontHandler* aSelectedFont, TSharedModule* aShared,
                 QWidget* aOwner = nullptr);
    ~TSampleFrame() override;

    // The end of construction: settings read, reading order applied.
    void Loaded();
    // Before the client modules go: the frame stops listening to them.
    void Stop();

    void UpdatePreview();
    // OpenType mode: appends to the preview text; memo mode: inserts at the end of the memo.
    void AddToSample(const std::string& aText);
    void ResetFontSize() { SetSampleTextSize(TSampleController::kResetTextSize); }
    void StyleChanged();
    void ReinitDPIAwareness() {}
    void FixScrollbarIssue() {}

    int PreviewQuality() const { return fController.PreviewQuality; }
    int SampleTextSize() const { return fController.SampleTextSize(); }
    TColor SampleBGColor() const;
    TColor SampleFGColor() const;
    void SetSampleBGColor(TColor aColor);
    void SetSampleFGColor(TColor aColor);
    int SampleAlignment() const { return fController.Alignment; }

    TSampleController& Controller() { return fController; }
    // The selected-font listener.
    void OnSelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                             const std::string& aLoadName);

    // The print dialog; tests put their own in place. True when the printout should go ahead.
    std::function<bool(QPrinter& aPrinter)> OnPrintDialog;
    // The main window's check before a copy; null lets every copy through.
    std::function<bool(bool aInstalledOrLoaded)> OnCheckFontForCopy;
    // Whether the font cache runs in safe mode; null: it does not.
    std::function<bool()> IsSafeMode;
    // The OpenType preview's information box on a double click; tests put their own in place.
    std::function<void(const QString& aText)> OnShowMessage;

    // Controls and actions, by the form's names.
    QWidget* pnlPreviewTop;
    QToolButton* btnOpenTypeToggle;
    QToolButton* btnSwapColors;
    QComboBox* cmbSampleText;
    QComboBox* edPreviewText;
    QComboBox* cmbPreviewSize;
    QComboBox* cbOTLFScripts;
    QComboBox* cbOTLFLanguages;
    QComboBox* cbFeatures;
    QSpinBox* seAlternates;
    TSpTBXColorButton* btnColorForeground;
    TSpTBXColorButton* btnColorBackground;
    QStackedWidget* CardPanel1;
    QWidget* CardMemo;
    QWidget* CardOpenType;
    QWidget* pnlSample;
    QLabel* lblSampleInfo;
    QTextEdit* mmoSample;
    QMenu* pmSample;
    QWidget* pnlFeatures;
    QListWidget* clbFeatures;
    QWidget* pnlVariations;
    QWidget* pnlNamedInstances;
    QComboBox* cbNamedInstances;
    QWidget* pnlLocation;
    TVariationBox* fVariationBox;
    QWidget* pnlImage;
    TVqcPaintBox* pbPreview;
    QScrollBar* sbPreview;
    QSplitter* SpTBXSplitter1;
    QAction *acAlignmentLeft, *acAlignmentCenter, *acAlignmentRight, *acAddToTextSamples, *acEditTextSamples,
        *acPrint, *acRightToLeftReadingOrder, *acToggleSampleMode, *acSwapColors;

    // Handlers the tests drive as the user would.
    void cmbPreviewSizeSelect();
    void acAddToTextSamplesExecute();
    void acPrintExecute();
    void CopySelection();
    // The memo's text with CR LF line breaks, as the samples keep them.
    std::string MemoText() const;
    // OpenType mode.
    void cbFeaturesChange();
    void clbFeaturesClickCheck();
    void cbOTLFScriptsChange();
    void cbNamedInstancesChange();
    void OnCoordinatesChanged(const fontengine::TVarCoordinates& aCoordinates);
    void UpdateFeatureColumns();
    // The preview as the paint box shows it.
    QImage PaintPreviewImage();
    // Lines of the last preview drawn.
    int PreviewLines() const { return fPreviewLines; }

protected:
    void wheelEvent(QWheelEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void BuildControls();
    void ArrangeTopRow(bool aForce = false);
    void BuildActions();
    void SetSampleTextSize(int aSize);
    void SetSampleAlignment(int aAlignment);
    void LoadSettings();
    void SaveSettings();
    void FillSampleCombos();
    void SetMemoText(const std::string& aText);
    void UpdateMemoFont();
    void UpdateModeControls();
    void ApplyReadingOrder();
    void ApplyColors();
    void ShowInfoText(const QString& aText);
    void HideInfoText();
    void cmbSampleTextChange(int aIndex);
    void mmoSampleChange();
    void GetSupportedActions(TCtrlActions& aActions) const;
    void DoSupportedAction(TCtrlAction aAction, bool& aHandled);
    QFont MemoFont() const;
    void StartFontLoad();
    void FontLoaded();
    void FillScripts(const QString& aPreferredScript, const QString& aPreferredLanguage);
    void FillLanguages(const QString& aPreferredLanguage);
    void FillFeatureList();
    void SelectInstance(int aIndex);
    void BuildOpenTypeCard();
    void PaintPreview(QPainter& aCanvas);
    void sbPreviewScroll(int aPosition);

    TSampleController fController;
    TLettrixSelectedFontHandler* fSelectedFont;
    TSharedModule* fShared;
    int fSettingsNotifier = 0;
    bool fFollowing = false;
    bool fFrameLoaded = false;
    bool fFilling = false;
    // On how many rows the top bar lies: 1, 2 or 3.
    int fTailRows = 1;
    QHBoxLayout* fTopRow = nullptr;
    QHBoxLayout* fSecondRow = nullptr;
    QHBoxLayout* fThirdRow = nullptr;
    bool fUpdatingUI = false;
    int fPreviewLines = 0;
    int fLargeChange = 1;
};

} // namespace app
