// The "Characters" panel: the character grid of the selected font with its block list, glyph mode,
// glyph size, search by code point, character or Unicode name, and the commands that hand the
// selected character on (clipboard as text, RTF or image, the sample panel, the zoom popup).
// TCharacterGridController holds what the panel decides, so that tests drive it with a fake dialog
// service and no display; TCharacterGridFrame is the widget.
#pragma once

#include "app/preview/panels/characterlistview.h"

#include <QComboBox>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace app {

class TLettrixSettings;

enum TZoomPopupMode : uint8_t { zpmAlways, zpmNever, zpmHybrid };
enum TCharacterSearchKind : uint8_t { skCodepoint, skCharacter, skName };
const char* SearchKindCaption(TCharacterSearchKind aKind);

// A code point typed as decimal, or as hexadecimal after "$", "0x" or "x" (either case); false
// for anything else, a negative number or one beyond the integer range.
bool ParseCodepointSearch(const std::string& aText, int64_t& aCodePoint);

// The bitmap of Copy as Image: the configured size (400 x 300 when either side is below 1, each
// side at most 10000) and the point size the character is drawn at.
struct TCopyImageGeometry {
    int Width = 0, Height = 0, PointSize = 0;
};
TCopyImageGeometry CopyImageGeometry(int aWidth, int aHeight);

// Whether a press on the grid arms the zoom popup.
bool ZoomPopupArmed(TZoomPopupMode aMode, bool aZoomPanelVisible);

// The questions and messages of the panel; the program shows dialogs, tests answer them.
class ICharacterGridDialogs {
public:
    virtual ~ICharacterGridDialogs() = default;
    virtual bool AskYesNo(const std::string& aQuestion) = 0;
    virtual void Information(const std::string& aMessage) = 0;
    virtual void Error(const std::string& aMessage) = 0;
    // The check before a character leaves the program in a font that is neither installed nor loaded.
    virtual bool CheckInstalledOrLoaded(const std::string& aCaption, bool aInstalledOrLoaded) = 0;
};

// What Copy puts on the clipboard: the text named in the font's family at the given size.
struct TCopyTextRequest {
    std::string Text; // UTF-8
    bool IncludeRtf = true;
    std::string FontName;
    TFontStyles FontStyle = 0;
    bool Symbol = false;
    int FontSize = 12;
};

class TCharacterGridController {
public:
    TCharacterGridController(TCharacterListModel& aModel, ICharacterGridDialogs& aDialogs,
                             TLettrixSettings* aSettings = nullptr);

    // The selected font's facts the commands use.
    void SetFont(const std::string& aFamily, bool aLoaded);
    void SetGlyphMode(bool aGlyphMode);
    bool GlyphMode() const { return fModel.ViewMode() == vmGlyphs; }

    // Find, for the code point and character kinds.
    void Find(TCharacterSearchKind aKind, const std::string& aText);
    // Next / Previous by Unicode name.
    void SearchByName(const std::string& aText, bool aBackward);
    void CopyCharacter();
    // The bitmap of Copy as Image, or a null image (after the message) when it cannot be made.
    QImage CharacterImage();
    void CopyCharacterAsImage();
    void AddToSample();

    bool CopyCharIncludeRTF = true;
    int CopyCharImageDimensionWidth = 400, CopyCharImageDimensionHeight = 300;
    bool InsertCharAsPlain = false;

    // The panel follows mode switches; the clipboard, the sample panel and the image are reached
    // through these (the program's clipboard helpers and the sample panel stand behind them).
    std::function<void()> OnViewModeChanged;
    std::function<void(const TCopyTextRequest&)> OnCopyText;
    std::function<void(const QImage&)> OnCopyImage;
    std::function<void(const std::string& aText)> OnAddToSample;

private:
    // Asks to switch to characters mode in glyph mode; true when the command may go on.
    bool InCharacterMode(const char* aQuestion);
    void SelectFound(int64_t aCodePoint);

    TCharacterListModel& fModel;
    ICharacterGridDialogs& fDialogs;
    TLettrixSettings* fSettings;
    std::string fFamily;
    bool fLoaded = false;
};

// A combo box whose drop-down list can be wider than the box itself.
class TComboBoxAdv : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    int DroppedWidth() const { return fDroppedWidth; }
    void SetDroppedWidth(int aWidth);

protected:
    void showPopup() override;
    void focusInEvent(QFocusEvent* aEvent) override;

private:
    int fDroppedWidth = 0;
};

class TCharacterGridFrame : public QWidget, public ICharacterGridDialogs {
    Q_OBJECT
public:
    explicit TCharacterGridFrame(TLettrixSettings* aSettings, QWidget* aParent = nullptr);
    ~TCharacterGridFrame() override;

    void SelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                           const std::string& aFullNameLoad);
    void LoadGridSettings();
    void ResetFontSize();
    void StyleChanged();

    TCharacterListView* CharacterListView() const { return fCharacterListView; }
    TCharacterGridController& Controller() { return *fController; }

    // Connections to the rest of the main window, set by whoever places the panel.
    std::function<void(const fontengine::TGlyphIndexAndCharMapping&)> OnSelectedGlyphChanged;
    std::function<void(const std::string& aText)> OnAddToSample;
    std::function<bool()> IsZoomPanelVisible;
    std::function<void()> OnEditSettings;
    std::function<bool(const std::string& aCaption, bool aLoaded)> OnCheckInstalledOrLoaded;

    // The panel's controls, named as the main window's layouts and tests find them.
    QAction *acGlyphToggle, *acPreviousBlock, *acNextBlock, *acGoToCodepoint, *acCopyToClipboard,
        *acCopyAsImageToClipboard, *acAddToSample, *acAddToBackgroundApplication, *acEditSettings, *acSearchFind,
        *acSearchNext, *acSearchPrevious;
    TComboBoxAdv* cmbUnicodeBlocks;
    QComboBox* cmbPreviewSize;
    QComboBox* edSearch;
    QToolBar *tbCharacterGridPanel, *tbCharacterSearch;
    QWidget* pnlNotificationBar;
    QLabel* lblNotification;
    QPushButton* btnShowAnyway;

protected:
    bool eventFilter(QObject* aObject, QEvent* aEvent) override;

public:
    // ICharacterGridDialogs: message boxes over the panel.
    bool AskYesNo(const std::string& aQuestion) override;
    void Information(const std::string& aMessage) override;
    void Error(const std::string& aMessage) override;
    bool CheckInstalledOrLoaded(const std::string& aCaption, bool aInstalledOrLoaded) override;

private:

    void CreateActions();
    void CreateControls();
    void RebuildBlockList();
    void UpdateBlockActions();
    void UpdateActionStates();
    void ViewModeChanged();
    void ApplyPreviewSize();
    void SetSearchKind(TCharacterSearchKind aKind);
    void RunSearch(bool aBackward);
    void SelectionChangedHandler();
    void ShowZoomPopupOnMouseDown();
    void ShowZoomPopup();
    void HideZoomPopup();
    void AddToBackgroundApplication();

    TLettrixSettings* fSettings;
    TCharacterListView* fCharacterListView;
    std::unique_ptr<TCharacterGridController> fController;
    TZoomPopupMode fZoomPopupMode = zpmAlways;
    bool fShowZoomPopup = false, fShowingZoomPopup = false;
    TCharacterSearchKind fSearchKind = skCodepoint;
    QToolButton* fSearchBy = nullptr;
    QAction *miSearchCodepoint = nullptr, *miSearchCharacter = nullptr, *miSearchName = nullptr;
    QWidget* twCharacterPreview = nullptr;
    QLabel* imCharacterPreview = nullptr;
    int fSettingsNotifier = 0;
    std::string fFullNameLoad, fCurrentFontFamily, fCurrentFontFullFontName;
    bool fCurrentFontStatusLoaded = false;
    std::string fBackgroundUnavailable;
    bool fRebuildingBlocks = false;
};

} // namespace app
