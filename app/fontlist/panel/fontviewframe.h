// The font list panel of the main window: the font tree with its toolbar. It asks the view
// generator for the fonts of a view, hands the replies to the tree, follows the service's change
// notifications, keeps the tree's display settings, reports the selection, and carries out the
// operations on the selected fonts (confirm, batch, send; the service does the work).
#pragma once

#include "app/client/groupmanager.h"
#include "app/client/previews.h"
#include "app/client/viewgenerator.h"
#include "app/fontlist/basicfontinfo.h"
#include "app/fontlist/loaderaction.h"
#include "app/fontlist/panel/fontviewcontroller.h"
#include "app/print/printoptions.h"
#include "app/ui/actioncontrols.h"
#include "app/ui/organisinghost.h"
#include "service/payloads/fontoperation.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace app {

class IFontTreeFontCache;
class TFontTreeWidget;
class TVirtualFontTreeView;
class TFontTreeCacheAdapter;
class TLettrixChangeNotifier;
class TLettrixFontCache;
class TLettrixFontOperator;
class TTagList;
class TLettrixSelectedFontHandler;
class TLettrixSettings;
class TLettrixFontGrabber;
class TPreviewFonts;
class TPrintPreview;
struct TPrintCommandContext;

using service::TFontOperation;

class TViewGeneratorSource : public IFontViewSource {
public:
    explicit TViewGeneratorSource(TLettrixViewGenerator& aGenerator) : fGenerator(aGenerator) {}
    int32_t RequestActiveView(TViewGeneratorReadyCallBack aCallBack) override {
        return fGenerator.RequestActiveView(aCallBack);
    }
    int32_t RequestNamedView(TViewGeneratorReadyCallBack aCallBack, const std::string& aName) override {
        return fGenerator.RequestNamedView(aCallBack, aName);
    }
    int32_t RequestGroupView(TViewGeneratorReadyCallBack aCallBack, int32_t aGroupId, bool aRecursive) override {
        return fGenerator.RequestGroupView(aCallBack, aGroupId, aRecursive);
    }
    int32_t CompileView(const std::string& aName, const std::string& aSource,
                        TViewGeneratorReadyCallBack aCallBack) override {
        return fGenerator.CompileView(aName, aSource, aCallBack);
    }
    void AbortRequests(const TViewGeneratorReadyCallBack& aCallBack) override { fGenerator.AbortRequests(aCallBack); }

private:
    TLettrixViewGenerator& fGenerator;
};

// The free name "<folder><name>[n]<ext>" for an exported font: no number first, then 1, 2, ...
std::string UniqueExportFileName(const std::string& aFolder, const std::string& aFullFontName, TFontType aFontType,
                                 const std::function<bool(const std::string&)>& aExists);
// The folder the file manager opens for "Open Containing Folder": the file's folder (the fonts
// folder itself for a font inside it).
std::string ContainingFolder(const std::string& aPath);
// RFC 4648 Base64 in lines of 76 characters separated by CR LF, and back (line breaks ignored).
std::string Base64Lines(const std::vector<uint8_t>& aBytes);
std::vector<uint8_t> Base64Decode(const std::string& aText);

// What the panel works with. Everything may be missing: the panel then does without (tests give
// only what they look at).
struct TFontViewContext {
    IFontViewSource* Views = nullptr;
    TLettrixSettings* Settings = nullptr;
    TLettrixChangeNotifier* ChangeNotifier = nullptr;
    TLettrixSelectedFontHandler* SelectedFont = nullptr;
    IFontTreeFontCache* FontCache = nullptr;
    // The client's font cache: the previews are drawn from the fonts it loads.
    TLettrixFontCache* ClientFontCache = nullptr;
    // Sends one font-operation batch (ids, then group ids); the request id or -1.
    std::function<int32_t(TFontOperation aOperation, const foundation::TCardinalList& aIds,
                          const std::vector<uint32_t>& aGroupIds)>
        SendOperation;
    // Unloads the preview copies of those collections before their files are touched.
    std::function<void(const foundation::TCardinalList& aCollectionIds)> FlushFontCache;
    // Drops every cached font (refresh).
    std::function<void()> FlushAllFonts;
    // The shared module's guards; unset they agree.
    std::function<bool(int64_t aCount, TFontOperation aOperation)> VerifyFontOperation;
    std::function<bool(const std::string& aSwitch, const std::string& aCaption, const std::string& aQuestion)>
        ConfirmAction;
    std::function<void(const std::vector<std::string>& aFiles, const std::string& aFolder)> ProcessDroppedFiles;
    // Ratings go to the tag manager.
    std::function<void(const foundation::TCardinalList& aFontIds, uint32_t aRating)> RateFonts;
    // Message boxes with an OK button.
    std::function<void(const std::string& aText)> ShowWarning;
    std::function<void(const std::string& aText)> ShowError;
    // The folder picker for the export; false when cancelled.
    std::function<bool(std::string& aFolder)> SelectFolder;
    // Starts the desktop's opener with one argument.
    std::function<bool(const std::string& aArgument)> Launch;
    // The delete dialog: the operation chosen (5 to 10, 16, 17) or -1 when cancelled.
    std::function<int(const TGroupViewData& aGroup)> DeleteDialog;
    // The resource paths of the focused font ("|" joins a PostScript pair), or nothing known yet.
    std::function<bool(std::vector<std::string>& aPaths)> SelectedFontPaths;
    // The file location dialog for several paths: the chosen one, or empty.
    std::function<std::string(const std::vector<std::string>& aPaths)> ChooseLocation;
    // Copies catalogue fonts' files into a folder (the resource exporter).
    std::function<void(const TBasicFontList& aFonts, const std::string& aFolder)> ExportResources;
    // The HTML export wizard and catalogue, given the number of selected fonts and the lister of
    // the fonts to export (all of the view or the selected ones, sorted by family name).
    std::function<void(int32_t aSelected, const std::function<void(bool aAll, TBasicFontList& aFonts)>& aFonts)>
        HTMLExport;
    // The options dialog on its preview texts page.
    std::function<void()> EditPreviewText;
    // Printing gathers each page's fonts through the grabber.
    TLettrixFontGrabber* FontGrabber = nullptr;
};

// The panel draws its previews from the client's font cache and empties it before font files are
// touched or on a refresh; without it every preview stays the plain grey text.
void UseClientFontCache(TFontViewContext& aContext, TLettrixFontCache& aCache);

// What the panel asks of the group manager, the font operator and the groups panel for group
// membership (clipboard, delete dialog, dropped files). Unset hooks do nothing.
struct TFontGroupHooks {
    std::function<void(uint32_t aGroup, const foundation::TCardinalList& aIds)> AddToGroup;
    std::function<void(uint32_t aSource, uint32_t aDest, bool aRecursive, const foundation::TCardinalList& aIds)>
        MoveToGroup;
    std::function<void(uint32_t aGroup, bool aRecursive, const foundation::TCardinalList& aIds)> DelFromGroup;
    // Copies the fonts' files into a library folder's group; the panel refreshes when it is done.
    std::function<void(const foundation::TCardinalList& aIds, uint32_t aGroup)> CopyIntoFolder;
    // The folder of the group selected in the groups panel; false without a selection.
    std::function<bool(std::string& aPath)> SelectedGroupPath;
    // Forgets pending completions that would reach the panel.
    std::function<void()> Abort;
};

class TFontViewFrame;
// The hooks over the program's modules; aGroupsReady (the groups panel's handler) receives the
// replies to additions.
TFontGroupHooks GroupHooksOf(TFontViewFrame& aFrame, TLettrixGroupManager& aGroups, TLettrixFontOperator& aOperator,
                             TGroupManagerReadyCallBack aGroupsReady = {});

class TFontViewFrame : public QWidget {
public:
    explicit TFontViewFrame(TFontViewContext aContext, QWidget* aParent = nullptr);
    ~TFontViewFrame() override;

    // ---- operations on the selection
    void PerformSelectedFontsOperation(TFontOperation aFontOperation);
    void PerformSelectedFontsOperationEx(TFontOperation aFontOperation, const foundation::TCardinalList& aFontIds);
    void ProcessDelete();
    void ProcessIgnore() { PerformSelectedFontsOperation(service::foIgnoreFromLX); }
    void ExportToFileSystem();
    // ---- printing
    void ShowPrint();
    void ShowPrintPreview();
    void StartPrinting(TPrintPreview* aPrintPreview, TPreviewFonts* aPreviewFonts, int32_t aPrintPageStart,
                       int32_t aPrintPageEnd, int32_t aCopies, bool aCollate);
    // The Print Options dialog; tests answer it (unset, the program's dialog asks).
    std::function<bool(bool aPrint, TPrintOptions& aOptions, bool& aIncludeAllFonts)> AskPrintOptions;
    void ShowHTMLExport();
    void OpenContainingFolder();
    void RateSelectedFonts(uint32_t aRating);
    std::string GetNoteStatus() const;
    // Per entry of aTagList: 0 when no selected font carries the tag, 2 when all do, 1 otherwise.
    void GetTagStatus(TTagList& aTagList);
    // The selected rows resolve their tags again.
    void InvalidateTags();
    void SetGroupHooks(TFontGroupHooks aHooks) { fGroupHooks = std::move(aHooks); }
    // Files dropped on the list go to the shown group's folder when the groups panel has one.
    void FileDrop(const std::vector<std::string>& aFiles);
    void ToggleFontPreview();
    void ResetFontSize();
    void SelectDuplicates();

    // ---- what the service reports
    void ActiveChanged();

    // ---- settings and toolbar
    void LoadSettings();
    void StoreColumnLayout();
    void UpdateToolbarState();
    void SetCategory(int aCategory);
    void ToggleFamilyGrouping();
    void ApplyPreviewSize(const std::string& aText);
    void PreviewTextChanged(int aIndex, const std::string& aText);
    // The main window's "&Sort by" submenu.
    void SortByPopup(QMenu* aMenu);
    void SortByClick(int aColumn);

    TFontTreeWidget& TreeWidget() { return *fTreeWidget; }
    // The rows on screen show their previews in their own faces, or their fonts failed to load.
    bool VisiblePreviewsSettled();
    TVirtualFontTreeView& Treeview();
    uint32_t FontCount() const;
    bool LoaderVisible() const;
    // The request/reply half of the panel: the views asked for and shown, their captions, the
    // replies and the change notifications go to it.
    TFontViewController& Controller() { return *fController; }
    const TFontViewController& Controller() const { return *fController; }
    TPreviewList& Previews() { return fPreviews; }
    QToolBar* Toolbar() const { return fToolbar; }
    QComboBox* PreviewTextCombo() const { return fPreviewText; }
    QComboBox* PreviewSizeCombo() const { return fPreviewSize; }
    QAction* ListAction(const std::string& aName) const;
    QMenu* ListPopup() const { return fPopup; }
    // Extra entries for the popup (the main window's Install, Load, Uninstall, Cut, Copy, ...).
    void SetPopupActions(const std::vector<QAction*>& aTop, const std::vector<QAction*>& aEdit);
    // The edit commands of the main window (Cut, Copy, Paste, Delete, Ignore, Select All).
    QWidget* TreeWidgetControl() const;
    void GetSupportedActions(TCtrlActions& aActions) const;
    void DoSupportedAction(TCtrlAction aAction, bool& aHandled);
    // The selection's counts for the status bar.
    std::function<void(int32_t aSelected, int32_t aValid, bool aWholeFamily)> OnSelectionCount;
    // The docking panel's caption follows the view.
    std::function<void(const std::string& aCaption)> OnCaption;

protected:
    void resizeEvent(QResizeEvent* aEvent) override;

private:
    void ShowLoaderAction(TLoaderAction aAction);
    void SelectionChanged();
    void FollowSelection(const std::function<void()>& aChange);
    void FontRateChange(uint32_t aFontId, int32_t aRating, bool& aAbort);
    void FontStateToggle(uint32_t aFontId, bool aToggle);
    void LoadPreviews();
    void SavePreviews();
    void BuildToolbar();
    void BuildPopup();
    void PopupAboutToShow();
    void CenterLoader();
    TPrintCommandContext PrintCommandContext();
    void PasteGroupFonts();
    void UpdateImages();
    bool Confirm(const std::string& aSwitch, const std::string& aCaption, const std::string& aQuestion);
    void Warn(const std::string& aText);
    QAction* AddAction(const std::string& aName, const std::string& aCaption, const std::string& aHint,
                       std::function<void()> aHandler);

    TFontViewContext fContext;
    TFontGroupHooks fGroupHooks;
    std::unique_ptr<TFontTreeCacheAdapter> fCacheAdapter;
    TFontTreeWidget* fTreeWidget = nullptr;
    std::unique_ptr<TFontViewController> fController;
    TPreviewList fPreviews;

    QToolBar* fToolbar = nullptr;
    QComboBox* fPreviewText = nullptr;
    QComboBox* fPreviewSize = nullptr;
    QToolButton* fCategories = nullptr;
    QWidget* fLoaderPanel = nullptr;
    QTimer* fLoaderTimer = nullptr;
    QTimer* fLibraryRefreshTimer = nullptr;
    QMenu* fPopup = nullptr;
    QMenu* fRateMenu = nullptr;
    std::map<std::string, QAction*> fActions;
    std::vector<QAction*> fPopupTop, fPopupEdit;
    int fUserDataListener = 0, fLibraryListener = 0, fActiveListener = 0, fSettingsListener = 0;
    bool fLoadingSettings = false;
    bool fFamilySortDescending = false, fCategorySortDescending = false;
};

} // namespace app
