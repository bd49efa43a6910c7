// The program's one top-level window: menus, main toolbar and quick search, eleven dock panels,
// the status bar and the notification bar; it keeps the actions' states current, saves and
// restores the arrangement through the layout manager, and runs the close sequence.
#pragma once

#include "app/ui/layoutmanager.h"
#include "app/ui/mainstate.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDockWidget;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class QTimer;

namespace service {
class TFontSummary;
}

namespace app {

class TAppNotification;
class TAppNotificationBar;
class TAppNotificationManager;
class TLettrixSettings;
class TLettrixCycleManager;
class TLettrixSelectedFontHandler;
class TPopupPanel;
class TLettrixStatistics;
class TLettrixViewGenerator;
class TSharedModule;
enum TFontUsageStatus : uint8_t;

// Stores the service's file versions for the error reports ("Not found" when not beside the program).
void StoreServiceVersionInfo();

struct TMainFormContext {
    // Null: an unloaded store (every read its default, nothing kept).
    TLettrixSettings* Settings = nullptr;
    // Null: a manager of the window's own.
    TAppNotificationManager* Notifications = nullptr;
    // Null: no statistics in the status bar.
    TLettrixStatistics* Statistics = nullptr;
    // Null: the Views dock stays empty.
    TLettrixViewGenerator* ViewGenerator = nullptr;
    // Null: the activity popup hears of no font operation and no indexing.
    TLettrixCycleManager* CycleManager = nullptr;
    // Null: the caption names no font and the font panels keep their first status.
    TLettrixSelectedFontHandler* SelectedFont = nullptr;
    std::vector<std::string> Arguments;
    std::string Version;
    bool FactoryDefaults = false;
    bool SafeMode = false;
    bool FontEditorInstalled = false;
    // Closing marks the application as closing for the crash handler and arms the 30 second
    // watchdog (the program's window; windows built alone for tests leave the process be).
    bool WatchClosing = false;
};

class TMainFormLettrix : public QMainWindow, public ILayoutHost {
public:
    TMainFormLettrix(TSharedModule& aShared, TMainFormContext aContext);
    ~TMainFormLettrix() override;

    void UpdateCaption(const std::string& aFontName);
    void RescalePanels() override;

    // ILayoutHost
    std::string GetDockLayout() override;
    bool SetDockLayout(const std::string& aLayout) override;
    // The sizes a layout records, as the font list and the sample panel last stored them.
    int32_t FontListPreviewSize() override;
    double FontListPreviewFactor() override;
    int32_t SamplePanelTextSize() override;
    bool MainToolbarVisible() override;
    void SetMainToolbarVisible(bool aVisible) override;
    QWidget* MainForm() override { return this; }
    // A restart after the service was lost cannot save the layout there: the panel layout goes to
    // a file of the user's own, which the next start takes back (and hands to the service).
    void KeepLayoutForRestart();

    // What the client modules report.
    void SelectionCountChanged(uint32_t aCount, uint32_t aValidCount, bool aWholeFamily);
    void StatisticsChanged(uint32_t aFontCount, uint32_t aActiveCount);
    void SelectedSummaryReady(const std::string& aFullFontName);
    // The panels that show the selected font and have no content of their own yet say its status.
    void ShowFontStatus(TFontUsageStatus aStatus);

    // The action update the shared module runs.
    void aclMainMenuUpdate();

    // The font list panel's view input.
    TQuickSearch::TCompileView OnCompileView;
    // Puts the font list panel into the central "All Fonts" zone; its caption follows the view.
    void SetFontListPanel(QWidget* aPanel);
    // The Views panel, built by the program above this library (it belongs to the font list's
    // subsystem).
    void SetViewsPanel(QWidget* aPanel);
    void SetFontListCaption(const std::string& aCaption);
    // The File menu's and the toolbar's "Export Fonts to Folder" run the font list's export and
    // are enabled as it is.
    void BindExportToFileSystem(QAction* aPanelAction);
    // The font list panel fills the View menu's "&Sort by" each time it opens; until then it is off.
    void SetSortByFiller(std::function<void(QMenu* aMenu)> aFill);
    // Whether the font list's tree hides its previews ("Hide Font Preview" is checked then).
    std::function<bool()> PreviewsHidden;
    // Whether a font operation runs (by default the activity popup answers); the close asks first.
    std::function<bool()> OperationRunning;
    // The panel that slides up with the progress of font operations and indexing.
    TPopupPanel* PopupPanel() const { return fPopupPanel; }
    // Called once the first show has restored the layout.
    std::function<void()> OnFirstShown;
    bool FirstShowDone() const { return fFirstShowDone; }
    // Asks a Yes/No question; tests answer it.
    std::function<bool(const std::string& aText)> Confirm;

    TLayoutManager& LayoutManager() { return *fLayoutManager; }
    TQuickSearch& QuickSearch() { return fQuickSearch; }
    TAppNotificationBar* NotificationBar() const { return fNotificationBar; }
    QDockWidget* Panel(const std::string& aName) const;
    std::vector<QDockWidget*> Panels() const;
    QLineEdit* SearchBox() const { return fSearchBox; }
    QTimer* AutoCloseTimer() const { return fAutoClose; }
    QTimer* SearchTimer() const { return fSearchTimer; }
    QLabel* SelectionLabel() const { return fSelectionInfo; }
    QToolBar* MainToolbar() const { return fMainToolbar; }
    QMenu* DeveloperMenu() const { return fDeveloperMenu; }
    QMenu* BetaMenu() const { return fBetaMenu; }
    TSharedModule& Shared() { return fShared; }
    TLettrixSettings& SettingsStore() { return fSettings; }
    TLettrixViewGenerator* ViewGenerator() const { return fContext.ViewGenerator; }
    // The Views dock's panel; the font list panel becomes its view target.
    TAppNotificationManager& Notifications() { return fNotifications; }
    const std::string& LastFontName() const { return fLastFontName; }

    // The design arrangement of the dock site.
    void ApplyDesignLayout();
    // The design's shares of the client area, once the window has its size.
    void ApplyDesignSizes();
    void QuickSearchCatChange(const std::string& aCategory);

    // A second start handed its command line over: the window comes back to the front, also
    // from minimised or hidden.
    void OtherInstanceStarted();

protected:
    void changeEvent(QEvent* aEvent) override;
    void showEvent(QShowEvent* aEvent) override;
    void resizeEvent(QResizeEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    void BuildPanels();
    // A panel built elsewhere takes its dock's place holder.
    void PlacePanel(const char* aDock, QWidget* aPanel);
    void BuildSearch(QWidget* aCorner);
    void BindActions();
    void RestoreDockLayout();
    // The default sizes, also for the resizes that a new placement brings shortly after.
    void SettleDefaultSizes();
    void ScheduleReminders();
    void ShowReminder(TReminderKind aKind);
    void FillMenu(QMenu* aMenu, const std::vector<TMenuEntry>& aItems);
    QAction* ActionOf(const std::string& aName);
    void SearchEnter();
    void SearchExit();
    void SearchTimerFired();
    // The selected-font handler's events.
    void SelectedSummaryEvent(service::TFontSummary* aSummary);
    void SelectedFontEvent(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                           const std::string& aFullNameLoad);

    TSharedModule& fShared;
    TMainFormContext fContext;
    std::unique_ptr<TLettrixSettings> fOwnSettings;
    std::unique_ptr<TAppNotificationManager> fOwnNotifications;
    TLettrixSettings& fSettings;
    TAppNotificationManager& fNotifications;
    std::unique_ptr<TLayoutManager> fLayoutManager;
    TQuickSearch fQuickSearch;
    bool fFactoryDefaults = false;
    bool fNotFirstShow = false;
    bool fFirstShowDone = false;
    bool fDefaultSizesPending = false;
    std::string fLastFontName;
    std::string fSearchText;
    uint32_t fValidSelected = 0;
    bool fWholeFamily = false;
    TAppNotification* fRegisterNotification = nullptr;
    int fStatisticsListener = 0;

    TAppNotificationBar* fNotificationBar = nullptr;
    QToolBar* fMainToolbar = nullptr;
    // Keeps room below the main toolbar for the notification bar while it shows.
    QToolBar* fNotificationSpace = nullptr;
    QWidget* fNotificationSpacer = nullptr;
    void SyncNotificationSpace();
    QMenu* fDeveloperMenu = nullptr;
    QMenu* fBetaMenu = nullptr;
    QToolButton* fSearchBy = nullptr;
    QLineEdit* fSearchBox = nullptr;
    QTimer* fAutoClose = nullptr;
    QTimer* fSearchTimer = nullptr;
    QLabel* fSelectionInfo = nullptr;
    QLabel* fStatistics = nullptr;
    QLabel* fToolbarStatus = nullptr;
    QLabel* fOperationIssues = nullptr;
    std::map<std::string, QDockWidget*> fPanels;
    TPopupPanel* fPopupPanel = nullptr;
    std::map<std::string, QAction*> fSearchCategories;
    std::map<std::string, QAction*> fLocalActions;
};

} // namespace app
