/*
 * Builds and runs the main window: menus, toolbar, quick search, dock panels, status bar and the
 * notification strip. Commands are actions of the shared module; the window installs handlers for
 * its own commands and pulls the actions' ticks, texts and enabled states from its current state
 * in aclMainMenuUpdate. Panels start as placeholder frames that show the font status until real
 * content takes their place. The dock layout is restored after the first show, when the window has
 * its size, and saved under "default" on closing. Callbacks given to longer-lived objects are
 * taken back in the destructor.
 */
#include "app/ui/main.h"

#include "app/ui/weblinks.h"
#include "foundation/exceptionhandler.h"
#include "foundation/module.h"
#include "foundation/versioninfo.h"
#include "foundation/watchdog.h"
#include "platform/crash.h"
#include "platform/system.h"

#include "app/client/appnotifications.h"
#include "app/client/log.h"
#include "app/client/selectedfont.h"
#include "app/client/settings.h"
#include "app/client/statistics.h"
#include "app/ui/docksites.h"
#include "app/ui/formhelpers.h"
#include "app/ui/layoutmanagerform.h"
#include "app/ui/notificationbar.h"
#include "app/ui/popuppanel.h"
#include "app/ui/resources.h"
#include "app/ui/savedocklayout.h"
#include "app/ui/shared.h"
#include "clientlib/fontlibraryloader.h"
#include "service/payloads/fontinformation.h"
#include "service/payloads/fontsummary.h"

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QMimeData>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace app {

namespace {

constexpr const char* kTag = "MainForm";
// saveState writes this number and restoreState refuses a state with another one, so raising it
// makes stored layouts unusable.
constexpr int kDockStateVersion = 8;
// 1 << 20 is 1048576 bytes, the largest restart layout file that is read.
constexpr uintmax_t kMaxKeptLayoutSize = 1 << 20;
// How long resizes keep re-applying the default sizes after SettleDefaultSizes.
constexpr int kSettleDefaultSizesMs = 1000;

// Days since 30-12-1899, as the settings store keeps date-times.
double NowAsDateTime() {
    // A day has 86400000 ms, and 25569 days lie between 30-12-1899 and 1-1-1970. Noon UTC on
    // 2-1-1970 is 129600000 ms, or 1.5 days, and gives 25570.5.
    return double(QDateTime::currentMSecsSinceEpoch()) / 86400000.0 + 25569.0;
}

QString Q(const std::string& aText) {
    return QString::fromStdString(aText);
}

// An icon of the resource module's lists by its name; none without the module.
QIcon ActionIcon(const std::string& aImage) {
    if (!ResourceModule) return {};
    const int index = ResourceModule->ImageIndex(aImage);
    if (index < 0) return {};
    QIcon icon;
    // Both sizes go into one icon, so that Qt can pick the fitting one for menus and for the
    // toolbar's 24 pixel buttons.
    icon.addPixmap(ResourceModule->ilIcons16.Pixmap(index));
    icon.addPixmap(ResourceModule->ilIcons24.Pixmap(index));
    return icon;
}

// An empty panel that asks for its share of a 1280 × 800 window in the default arrangement; it
// says the selected font's status, as the font panels do when they have no font to show. A panel
// put into it (with a layout of its own) takes the whole frame and the status goes.
class TPanelFrame : public QWidget {
public:
    TPanelFrame(QSize aHint, QWidget* aParent) : QWidget(aParent), fHint(aHint) {
        // Creating the label already raises ChildAdded on this frame, before fStatus is assigned;
        // the null test in UpdateStatus is there for that call.
        fStatus = new QLabel(this);
        fStatus->setObjectName("lblFontStatus");
        fStatus->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        fStatus->setTextFormat(Qt::PlainText);
        fStatus->hide();
    }
    QSize sizeHint() const override { return fHint; }
    void SetStatusText(const QString& aText) {
        fStatus->setText(aText);
        UpdateStatus();
    }

protected:
    bool event(QEvent* aEvent) override {
        // Content put into the frame arrives as a child, which is a moment to check whether the
        // status still has a place.
        if (aEvent->type() == QEvent::ChildAdded) UpdateStatus();
        return QWidget::event(aEvent);
    }
    void resizeEvent(QResizeEvent* aEvent) override {
        QWidget::resizeEvent(aEvent);
        // Placed by hand, 8 pixels in from each edge: a frame of 200 × 100 gives a label of 184 ×
        // 84. A layout for the label would make UpdateStatus take the frame for a filled one.
        fStatus->setGeometry(rect().adjusted(8, 8, -8, -8));
    }

private:
    void UpdateStatus() {
        // A layout on the frame marks it as filled, so the text is kept but not shown. An empty
        // text hides the label as well.
        if (fStatus) fStatus->setVisible(!layout() && !fStatus->text().isEmpty());
    }

    QSize fHint;
    QLabel* fStatus = nullptr;
};

// The size hint of a panel, worked out for a dock area of 1280 × 690. The left column's three
// panels take a third of the upper height each; an unknown name gets 200 × 200.
QSize DesignSize(const std::string& aPanel) {
    constexpr int width = 1280, height = 690;
    const TDockSizes sizes = DefaultDockSizes(width, height);
    const int upper = height - sizes.LowerRow;
    if (aPanel == "dpFontViews") return {sizes.FontList, upper};
    if (aPanel == "dpCharacters") return {sizes.RightColumn, upper};
    if (aPanel == "dpViews" || aPanel == "dpTagsSearch" || aPanel == "dpGroups")
        return {sizes.LeftColumn, upper / 3};
    // Shares of the width in ten-thousandths: dpInformation gets 1280 * 2757 / 10000 = 352 pixels.
    // dpIntegrity lies as a tab on dpInformation and has the same share; counted once, the zones
    // add up to 10000. ApplyDesignSizes repeats these numbers, so change both together.
    const std::pair<const char*, int> lowerRow[] = {{"dpInformation", 2757}, {"dpIntegrity", 2757},
                                                    {"dpNote", 2138},        {"dpFontTags", 1671},
                                                    {"dpSample", 1829},      {"dpZoom", 1605}};
    for (const auto& [name, share] : lowerRow)
        if (aPanel == name) return {width * share / 10000, sizes.LowerRow};
    return {200, 200};
}

} // namespace

// The service's version goes into every error report: the service program and the database
// library it loads, both looked for beside this program.
void StoreServiceVersionInfo() {
    // Installed, the service sits beside this program; in the build tree in its own folder.
    const std::filesystem::path folder(foundation::ProgramFolder());
    std::vector<std::filesystem::path> services = {folder / "corvane"};
    // Climbs at most three folders. From /a/b/c the candidates are /a/b/c/corvane, then
    // service/corvane/corvane under /a/b, /a and /. The parent of the root is the root itself, so
    // the count is what ends the climb there.
    for (std::filesystem::path up = folder.parent_path(); services.size() < 4 && !up.empty();
         up = up.parent_path())
        services.push_back(up / "service/corvane/corvane");
    // The first regular file with a readable, non-empty version wins and ends the search. If none
    // has one, "Not found" is stored, so the entry is present in either case.
    const auto store = [](const char* aName, const std::vector<std::filesystem::path>& aFiles) {
        for (const auto& file : aFiles) {
            foundation::TVersionInfo info;
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec) &&
                foundation::ReadVersionInfo(file.string(), info) && !info.FileVersion.empty()) {
                foundation::TExceptionHandler::StoreInfo(aName, info.FileVersion);
                return;
            }
        }
        foundation::TExceptionHandler::StoreInfo(aName, "Not found");
    };
    store("Orvendal Corvane", services);
    // The database library as the service loads it: from the service's own folder first, else the
    // one the dynamic linker finds.
    std::vector<std::string> libraries;
    for (const auto& service : services)
        libraries.push_back((service.parent_path() / "libsqlite3.so.0").string());
    libraries.push_back("libsqlite3.so.0");
    const std::string library = platform::SharedLibraryVersion(libraries, "sqlite3_libversion");
    foundation::TExceptionHandler::StoreInfo("Orvendal Corvane support library",
                                             library.empty() ? std::string("Not found") : library);
}

// Settings and notifications come from the context or, where it has none, from objects the window
// owns. The references bind to one or the other, so the context and the owned objects must be
// declared before them in the class: members are initialised in declaration order.
TMainFormLettrix::TMainFormLettrix(TSharedModule& aShared, TMainFormContext aContext)
    : fShared(aShared), fContext(std::move(aContext)),
      fOwnSettings(fContext.Settings ? nullptr : std::make_unique<TLettrixSettings>()),
      fOwnNotifications(fContext.Notifications ? nullptr : std::make_unique<TAppNotificationManager>()),
      fSettings(fContext.Settings ? *fContext.Settings : *fOwnSettings),
      fNotifications(fContext.Notifications ? *fContext.Notifications : *fOwnNotifications) {
    setObjectName("MainFormLettrix");
    StoreServiceVersionInfo();
    setMinimumSize(640, 480);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                   QMainWindow::AllowTabbedDocks);

    // The order counts. BuildPanels ends in ApplyDesignLayout, which reads the toolbar's height,
    // and BindActions looks up the docks and the toolbar.
    BuildMenus();
    BuildToolbar();
    BuildPanels();
    BuildStatusBar();
    BindActions();

    fNotificationBar = new TAppNotificationBar(this, fMainToolbar);
    fNotifications.SetOnActiveChange(
        [this](TAppNotification* aActive) { fNotificationBar->SetActiveNotification(aActive); });
    // The bar lies over a strip kept free below the main toolbar while it shows, so that it
    // covers no panel's toolbar or caption.
    fNotificationSpace = new QToolBar("Notification", this);
    fNotificationSpace->setObjectName("tbNotificationSpace");
    fNotificationSpace->setMovable(false);
    fNotificationSpace->setFloatable(false);
    // Keeps the strip out of the list of toolbars and docks that QMainWindow offers in its context
    // menu; it follows the notification bar and not the user.
    fNotificationSpace->toggleViewAction()->setVisible(false);
    fNotificationSpace->setStyleSheet("QToolBar { border: 0px; padding: 0px; margin: 0px; }");
    fNotificationSpacer = new QWidget(fNotificationSpace);
    fNotificationSpace->addWidget(fNotificationSpacer);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, fNotificationSpace);
    fNotificationSpace->hide();
    // The filter hears the bar show, hide and resize and keeps the strip below it in step through
    // SyncNotificationSpace.
    fNotificationBar->installEventFilter(this);

    if (fContext.Statistics)
        fStatisticsListener = fContext.Statistics->AddEventListener([this](TLettrixStatistics& aStatistics) {
            StatisticsChanged(uint32_t(aStatistics.FontCount()), uint32_t(aStatistics.ActiveCount()));
        });
    // Counts that came in before the listener was added would not be announced again, so they are
    // shown right away.
    if (fContext.Statistics && fContext.Statistics->HasCounts())
        StatisticsChanged(uint32_t(fContext.Statistics->FontCount()),
                          uint32_t(fContext.Statistics->ActiveCount()));
    // Files dropped on the main toolbar: the first goes to the shared module.
    fMainToolbar->setAcceptDrops(true);
    fMainToolbar->installEventFilter(this);

    // FormCreate
    fFactoryDefaults = fContext.FactoryDefaults;
    fLayoutManager = std::make_unique<TLayoutManager>(fSettings, this);
    // With this window as the context object, Qt drops the connection when the window goes; the
    // destructor cuts it earlier still.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget*) {
        if (fToolbarStatus) fToolbarStatus->clear();
    });
    UpdateCaption("");
    ScheduleReminders();
    fAutoClose = new QTimer(this);
    fAutoClose->setObjectName("tmrAutoClose");
    fAutoClose->setSingleShot(true);
    fAutoClose->setInterval(kAutoCloseInterval);
    connect(fAutoClose, &QTimer::timeout, this, [this] { close(); });
    // Ends through close(), so closeEvent with its question and the saving of the layout applies
    // here too.
    if (AutoCloseRequested(fContext.Arguments)) fAutoClose->start();
    UpdateFormThemeType(this);
    fPopupPanel = new TPopupPanel(this, fContext.CycleManager);
    // closeEvent asks this before it lets the window go.
    OperationRunning = [this] { return fPopupPanel->InstallerActive(); };
    fShared.fOnMainActionListUpdate = [this](bool& aHandled) {
        aclMainMenuUpdate();
        aHandled = true;
    };
    aclMainMenuUpdate();
    ShowFontStatus(fsNoFontSelected);
    // The constructor registers and the destructor unregisters with the same method and object;
    // the two lists have to stay in step.
    if (fContext.SelectedFont) {
        fContext.SelectedFont->RegisterSelectedSummaryReadyEvent(
            TOnSelectedSummaryReady::Of<&TMainFormLettrix::SelectedSummaryEvent>(this));
        fContext.SelectedFont->RegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TMainFormLettrix::SelectedFontEvent>(this));
    }
}

// Takes back what the constructor handed out, before the members and the base class go. The shared
// module, the statistics and the selected font are not owned here, and a callback left with them
// would reach a destroyed window.
TMainFormLettrix::~TMainFormLettrix() {
    if (fContext.SelectedFont) {
        fContext.SelectedFont->UnRegisterSelectedSummaryReadyEvent(
            TOnSelectedSummaryReady::Of<&TMainFormLettrix::SelectedSummaryEvent>(this));
        fContext.SelectedFont->UnRegisterSelectedFontReadyEvent(
            TOnSelectedFontReady::Of<&TMainFormLettrix::SelectedFontEvent>(this));
    }
    // The panels hide while the base class destroys them: nothing of this class may hear it.
    for (auto& [name, dock] : fPanels)
        disconnect(dock, nullptr, this, nullptr);
    // Focus still moves while the child widgets are destroyed, and the focus handler writes to a
    // label that may be gone by then.
    disconnect(qApp, nullptr, this, nullptr);
    fNotifications.SetOnActiveChange(nullptr);
    if (fContext.Statistics) fContext.Statistics->RemoveEventListener(fStatisticsListener);
    fShared.fOnMainActionListUpdate = nullptr;
    // The handlers hold pointers to this window and its docks. Every name that BindActions gives a
    // handler has to be cleared here or in the list below.
    for (const TDockPanelDef& def : DockPanelDefinitions())
        if (*def.ToggleAction) fShared.SetHandler(def.ToggleAction, nullptr);
    for (const char* name :
         {"acMainToolbarToggle", "acQuickSearch", "acLoadLayout1", "acLoadLayout2", "acLoadLayout3",
          "acLoadLayout4", "acLoadLayout5", "acViewSaveDockLayout", "acViewManageLayouts", "acFactoryLayout"})
        fShared.SetHandler(name, nullptr);
    Log(kTag, "TMainForm.Destroy - Begin");
    fLayoutManager.reset();
    Log(kTag, "TMainForm.Destroy - done");
}

// Looks in the shared module first, then among the window's own actions, and creates one as the
// last resort, so the result is never null. The created action is remembered: a menu and the
// toolbar asking for the same name get one object with one state. An unknown name gives an action
// without text.
QAction* TMainFormLettrix::ActionOf(const std::string& aName) {
    if (QAction* action = fShared.Action(aName)) return action;
    auto it = fLocalActions.find(aName);
    if (it != fLocalActions.end()) return it->second;
    // The font list panel's export action, until its panel brings its own.
    auto* action = new QAction(this);
    action->setObjectName(Q(aName));
    if (aName == kExportToFileSystemAction) {
        action->setText("E&xport Fonts to Folder...");
        action->setToolTip("Export the selected fonts to a folder");
        action->setIcon(ActionIcon("Save-View-As"));
        action->setEnabled(false);
    }
    fLocalActions[aName] = action;
    return action;
}

// Makes the window's export command stand for the panel's action: a trigger is passed on and the
// enabled state is copied back. A null action unbinds it and greys it out.
void TMainFormLettrix::BindExportToFileSystem(QAction* aPanelAction) {
    QAction* own = ActionOf(kExportToFileSystemAction);
    // Without this, binding a second time would run the export twice for one click.
    disconnect(own, &QAction::triggered, nullptr, nullptr);
    own->setProperty("hasHandler", false);
    if (!aPanelAction) {
        own->setEnabled(false);
        return;
    }
    // The panel's action is the context object, so the connection ends when that action is
    // destroyed.
    connect(own, &QAction::triggered, aPanelAction, [aPanelAction] { aPanelAction->trigger(); });
    own->setProperty("hasHandler", true);
    connect(aPanelAction, &QAction::enabledChanged, own, [own](bool aEnabled) { own->setEnabled(aEnabled); });
    // enabledChanged reports later changes only, so the present state is copied once by hand.
    own->setEnabled(aPanelAction->isEnabled());
}

// "-" stands for a separator, a non-empty Submenu opens a nested menu filled by recursion, and
// anything else is the name of an action.
void TMainFormLettrix::FillMenu(QMenu* aMenu, const std::vector<TMenuEntry>& aItems) {
    for (const TMenuEntry& item : aItems) {
        if (item.Action == "-") {
            aMenu->addSeparator();
        } else if (!item.Submenu.empty()) {
            QMenu* sub = aMenu->addMenu(Q(item.Submenu));
            // Recognised by its caption including the ampersand. SetSortByFiller finds the menu by
            // the object name given here, so a changed caption in the definition would leave
            // sorting without its menu.
            if (item.Submenu == "&Sort by") {
                sub->setObjectName("miSortBy");
                sub->setEnabled(false); // filled by the font list panel
            }
            FillMenu(sub, item.Items);
        } else {
            aMenu->addAction(ActionOf(item.Action));
        }
    }
}

void TMainFormLettrix::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("tbMenu");
    for (const TMenuDef& def : MainMenuDefinition()) {
        QMenu* menu = bar->addMenu(Q(def.Caption));
        menu->setObjectName(Q(def.Name));
        FillMenu(menu, def.Items);
    }
    // Developer menus: present, never shown.
    fBetaMenu = bar->addMenu(QString::fromUtf8("\xCE\xB2"
                                               "et&a tools"));
    fBetaMenu->setObjectName("miBetaTools");
    fBetaMenu->addAction("&System Information")->setObjectName("System Information");
    fBetaMenu->addAction("Generate random font ratings")->setObjectName("Generate random font ratings");
    // A menu in the bar is hidden through its menuAction(). The screenshot macro tests the same
    // visibility and passes these menus over.
    fBetaMenu->menuAction()->setVisible(false);
    fDeveloperMenu = bar->addMenu("Developer Tools");
    fDeveloperMenu->setObjectName("miDeveloperTools");
    for (const char* item : {"Screenshot Macro", "Screenshot Macro2", "Website screenshots", "Test"})
        fDeveloperMenu->addAction(item)->setObjectName(item);
    fDeveloperMenu->menuAction()->setVisible(false);

    auto* corner = new QWidget(bar);
    BuildSearch(corner);
    bar->setCornerWidget(corner, Qt::TopRightCorner);
}

void TMainFormLettrix::BuildSearch(QWidget* aCorner) {
    auto* layout = new QHBoxLayout(aCorner);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(4);
    auto* label = new QLabel("Search By:", aCorner);
    fSearchBy = new QToolButton(aCorner);
    fSearchBy->setObjectName("miSearchBy");
    fSearchBy->setText("Font Name");
    fSearchBy->setPopupMode(QToolButton::InstantPopup);
    fSearchBy->setAutoRaise(true);
    auto* menu = new QMenu(fSearchBy);
    // An action group is exclusive by default, so checking one category unchecks the one before.
    auto* group = new QActionGroup(menu);
    const std::pair<const char*, const char*> items[] = {{"name", "Font Name"},
                                                         {"family", "Family"},
                                                         {"foundry", "Foundry"},
                                                         {"tag", "Tags"},
                                                         {"comment", "Note"}};
    // Runs parallel to the items above, with i moving along in the loop: both lists need the same
    // length and order.
    const char* names[] = {"miFontName", "miFamily", "miFoundry", "miTags", "miNote"};
    int i = 0;
    for (const auto& [category, caption] : items) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(names[i++]);
        action->setCheckable(true);
        group->addAction(action);
        fSearchCategories[category] = action;
        // The lambda outlives the loop and therefore holds a string of its own.
        const std::string cat = category;
        connect(action, &QAction::triggered, this, [this, cat] { QuickSearchCatChange(cat); });
    }
    fSearchCategories["name"]->setChecked(true);
    fSearchBy->setMenu(menu);
    fSearchBox = new QLineEdit(aCorner);
    fSearchBox->setObjectName("beSearch");
    fSearchBox->setPlaceholderText("Quick Search");
    fSearchBox->setToolTip("Quick Search");
    fSearchBox->setMaxLength(64);
    // Tab does not lead into the box. A click does, and so does the acQuickSearch handler, which
    // sets the focus directly.
    fSearchBox->setFocusPolicy(Qt::ClickFocus);
    fSearchBox->setClearButtonEnabled(true);
    fSearchBox->setMinimumWidth(200);
    fSearchBox->addAction(ActionIcon("Find"), QLineEdit::LeadingPosition);
    fSearchBox->installEventFilter(this);
    layout->addWidget(label);
    layout->addWidget(fSearchBy);
    layout->addWidget(fSearchBox);

    fSearchTimer = new QTimer(this);
    fSearchTimer->setObjectName("tmrSearch");
    // Not a single shot: while the box has the focus the timer fires every second until SearchExit
    // stops it.
    fSearchTimer->setInterval(1000);
    connect(fSearchTimer, &QTimer::timeout, this, [this] { SearchTimerFired(); });
    // Restarting the timer puts the search off until a full second after the last keystroke.
    // textEdited comes from the user's edits and not from setText().
    connect(fSearchBox, &QLineEdit::textEdited, this, [this] {
        fSearchTimer->stop();
        fSearchTimer->start();
    });
    // Puts the search into the font list's caption before passing the view on. An empty view means
    // no search and gives "All Fonts"; the name "Search" with the sub text "serif" gives "Search -
    // serif".
    fQuickSearch.OnCompileView = [this](const std::string& aName, const std::string& aView,
                                        const std::string& aSub, int aFlags) {
        if (QDockWidget* list = Panel("dpFontViews"))
            list->setWindowTitle(aView.empty() ? "All Fonts" : Q(aName + " - " + aSub));
        if (OnCompileView) OnCompileView(aName, aView, aSub, aFlags);
    };
}

void TMainFormLettrix::BuildToolbar() {
    fMainToolbar = addToolBar("Main Toolbar");
    fMainToolbar->setObjectName("tbMain");
    fMainToolbar->setMovable(false);
    fMainToolbar->setFloatable(false);
    fMainToolbar->setIconSize(QSize(24, 24));
    // Replaces the menu Qt would open here with the one built in the slot below.
    fMainToolbar->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const std::string& item : MainToolbarDefinition()) {
        if (item == "-")
            fMainToolbar->addSeparator();
        else
            fMainToolbar->addAction(ActionOf(item));
    }
    connect(fMainToolbar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& aAt) {
        QMenu popup(this);
        popup.addAction(fShared.Action("acMainToolbarToggle"));
        popup.addSeparator();
        // The popup follows the order of ToolbarPopupPanels; the inner loop finds the matching
        // definition and with it the toggle action. A name without a definition adds nothing.
        for (const std::string& name : ToolbarPopupPanels())
            for (const TDockPanelDef& def : DockPanelDefinitions())
                if (name == def.Name) popup.addAction(fShared.Action(def.ToggleAction));
        popup.exec(fMainToolbar->mapToGlobal(aAt));
    });
}

void TMainFormLettrix::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("SpTBXStatusBar1");
    fSelectionInfo = new QLabel("No font selected", bar);
    fSelectionInfo->setObjectName("lblFontSelectionInfo");
    fSelectionInfo->setMinimumHeight(22);
    fSelectionInfo->setMinimumWidth(140);
    fStatistics = new QLabel(bar);
    fStatistics->setObjectName("lblStatistics");
    fStatistics->setMinimumWidth(140);
    fToolbarStatus = new QLabel(bar);
    fToolbarStatus->setObjectName("lblToolbarStatus");
    fOperationIssues = new QLabel(bar);
    fOperationIssues->setObjectName("lblFontOperationIssues");
    fOperationIssues->setText("Font operation issues!");
    fOperationIssues->setToolTip("Click here to view issues");
    fOperationIssues->hide();
    bar->addWidget(fSelectionInfo);
    bar->addWidget(fStatistics);
    bar->addWidget(fToolbarStatus, 1);
    // Permanent widgets stay in view while a temporary message covers the ordinary ones.
    bar->addPermanentWidget(fOperationIssues);
    // Hints of menus and toolbar buttons go to the status text.
    connect(bar, &QStatusBar::messageChanged, this,
            [this](const QString& aText) { fToolbarStatus->setText(aText); });
}

void TMainFormLettrix::BuildPanels() {
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    // The lower row spans the whole width.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    for (const TDockPanelDef& def : DockPanelDefinitions()) {
        auto* dock = new QDockWidget(this);
        // saveState and restoreState know a dock by its object name. A renamed panel would lose
        // its place in layouts already stored.
        dock->setObjectName(def.Name);
        // A definition without a toggle action is taken for the font list and becomes the central
        // widget, so the definitions may hold just one of these.
        const bool fontList = !*def.ToggleAction;
        dock->setWindowTitle(fontList ? "All Fonts" : def.Caption);
        // The panels of later work are empty frames until their content lands.
        auto* frame = new TPanelFrame(DesignSize(def.Name), dock);
        frame->setObjectName(QString(def.Name) + "Frame");
        frame->setAutoFillBackground(true);
        frame->setBackgroundRole(QPalette::Base);
        frame->setMinimumSize(80, 60);
        dock->setWidget(frame);
        fPanels[def.Name] = dock;
        // The font list is the zone that takes the free space: it never moves, floats or closes.
        if (fontList) {
            dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
            setCentralWidget(dock);
        }
    }
    ApplyDesignLayout();
}

void TMainFormLettrix::SetViewsPanel(QWidget* aPanel) {
    PlacePanel("dpViews", aPanel);
}

void TMainFormLettrix::SetFontListPanel(QWidget* aPanel) {
    PlacePanel("dpFontViews", aPanel);
}

// An unknown dock name throws from at(). The new panel replaces the placeholder frame altogether,
// after which ShowFontStatus passes this dock over.
void TMainFormLettrix::PlacePanel(const char* aDock, QWidget* aPanel) {
    QDockWidget* dock = fPanels.at(aDock);
    QWidget* placeholder = dock->widget();
    dock->setWidget(aPanel);
    // setWidget() does not delete the widget it replaces. deleteLater() waits for the event loop,
    // so events still on their way to the frame do no harm.
    if (placeholder) placeholder->deleteLater();
}

// The filler runs each time the menu is about to open. Nothing is cleared here, so the filler
// itself has to remove the entries of the time before. An empty function disables the menu.
void TMainFormLettrix::SetSortByFiller(std::function<void(QMenu* aMenu)> aFill) {
    auto* sortBy = findChild<QMenu*>("miSortBy");
    if (!sortBy) return;
    // Drops the filler set before; otherwise both would fill the menu.
    disconnect(sortBy, &QMenu::aboutToShow, this, nullptr);
    sortBy->setEnabled(bool(aFill));
    if (aFill) connect(sortBy, &QMenu::aboutToShow, this, [sortBy, aFill] { aFill(sortBy); });
}

void TMainFormLettrix::SetFontListCaption(const std::string& aCaption) {
    fPanels.at("dpFontViews")->setWindowTitle(QString::fromStdString(aCaption));
}

// Rebuilds the arrangement from nothing: the docks are taken out first, so the result depends on
// the order of the calls below and not on where the user had put them. Panels that were hidden or
// floating come back docked and shown.
void TMainFormLettrix::ApplyDesignLayout() {
    for (QDockWidget* dock : Panels()) {
        if (dock == centralWidget()) continue;
        removeDockWidget(dock);
        dock->setFloating(false);
    }
    auto P = [this](const char* aName) { return fPanels.at(aName); };
    addDockWidget(Qt::LeftDockWidgetArea, P("dpViews"));
    splitDockWidget(P("dpViews"), P("dpTagsSearch"), Qt::Vertical);
    splitDockWidget(P("dpTagsSearch"), P("dpGroups"), Qt::Vertical);
    addDockWidget(Qt::RightDockWidgetArea, P("dpCharacters"));
    addDockWidget(Qt::BottomDockWidgetArea, P("dpInformation"));
    splitDockWidget(P("dpInformation"), P("dpNote"), Qt::Horizontal);
    splitDockWidget(P("dpNote"), P("dpFontTags"), Qt::Horizontal);
    splitDockWidget(P("dpFontTags"), P("dpSample"), Qt::Horizontal);
    splitDockWidget(P("dpSample"), P("dpZoom"), Qt::Horizontal);
    // Last: a panel split off a tabbed one would become one more tab of it.
    tabifyDockWidget(P("dpInformation"), P("dpIntegrity"));
    // removeDockWidget() hides a dock, and adding it again does not show it.
    for (QDockWidget* dock : Panels())
        dock->show();
    // Brings dpInformation in front of dpIntegrity, which shares its place as a tab.
    P("dpInformation")->raise();
    ApplyDesignSizes();
}

// Gives the shown panels their design shares at the window's present size and leaves their places
// alone. It works in four steps: heights in the left column, widths of the side columns, height of
// the lower row, widths within that row.
void TMainFormLettrix::ApplyDesignSizes() {
    // Only shown panels take a size: a hidden one's room belongs to its neighbours.
    auto shown = [this](std::initializer_list<const char*> aNames) {
        QList<QDockWidget*> docks;
        // isHidden() tells whether the panel itself was hidden. isVisible() would be false for all
        // of them before the window is first shown, and this runs in the constructor too.
        for (const char* name : aNames)
            if (!fPanels.at(name)->isHidden()) docks.append(fPanels.at(name));
        return docks;
    };
    const QList<QDockWidget*> left = shown({"dpViews", "dpTagsSearch", "dpGroups"});
    const std::vector<int> shares =
        LeftColumnShares(!fPanels.at("dpViews")->isHidden(), !fPanels.at("dpTagsSearch")->isHidden(),
                         !fPanels.at("dpGroups")->isHidden());
    // A hidden panel's share is 0 and is dropped, so that sizes and docks still pair up by
    // position for resizeDocks().
    QList<int> leftShares;
    for (int share : shares)
        if (share > 0) leftShares.append(share);
    if (left.size() > 1) resizeDocks(left, leftShares, Qt::Vertical);
    const int toolbars = fMainToolbar->isHidden() ? 0 : fMainToolbar->height();
    // The room left for the docks: a window 800 high with a menu bar of 24, a toolbar of 40 and a
    // status bar of 22 leaves 714.
    const TDockSizes sizes =
        DefaultDockSizes(width(), height() - menuBar()->height() - toolbars -
                                      (statusBar()->isHidden() ? 0 : statusBar()->height()));
    QList<QDockWidget*> columns;
    QList<int> widths;
    // Docks in one column have one width, so the first shown panel stands for the whole column.
    // The lower row's height is set in the same way further down.
    if (!left.isEmpty()) columns.append(left.first()), widths.append(sizes.LeftColumn);
    if (!fPanels.at("dpCharacters")->isHidden())
        columns.append(fPanels.at("dpCharacters")), widths.append(sizes.RightColumn);
    if (!columns.isEmpty()) resizeDocks(columns, widths, Qt::Horizontal);
    const QList<QDockWidget*> lower =
        shown({"dpInformation", "dpIntegrity", "dpNote", "dpFontTags", "dpSample", "dpZoom"});
    if (!lower.isEmpty()) resizeDocks({lower.first()}, {sizes.LowerRow}, Qt::Vertical);
    // The lower row's zones side by side, each with its design share of the width.
    const std::pair<std::vector<const char*>, int> zones[] = {{{"dpInformation", "dpIntegrity"}, 2757},
                                                              {{"dpNote"}, 2138},
                                                              {{"dpFontTags"}, 1671},
                                                              {{"dpSample"}, 1829},
                                                              {{"dpZoom"}, 1605}};
    QList<QDockWidget*> row;
    QList<int> rowShares;
    // Each zone is represented by its first shown panel, so a tabbed pair counts once. The shares
    // act as weights: with just dpNote and dpZoom shown, 1000 pixels split into about 571 and 429
    // (2138 to 1605).
    for (const auto& [names, share] : zones) {
        for (const char* name : names) {
            if (fPanels.at(name)->isHidden()) continue;
            row.append(fPanels.at(name));
            rowShares.append(share);
            break;
        }
    }
    if (row.size() > 1) resizeDocks(row, rowShares, Qt::Horizontal);
}

void TMainFormLettrix::SettleDefaultSizes() {
    // A new placement reaches the window with its resize, which may come a little later (the
    // window system answers in its own time); until then every resize takes the default sizes.
    ApplyDesignSizes();
    fDefaultSizesPending = true;
    // With this window as the context, the timer does not fire into a destroyed one.
    QTimer::singleShot(kSettleDefaultSizesMs, this, [this] { fDefaultSizesPending = false; });
}

// The base class lays out the docks for the new size first; the default sizes are then applied on
// top.
void TMainFormLettrix::resizeEvent(QResizeEvent* aEvent) {
    QMainWindow::resizeEvent(aEvent);
    if (fDefaultSizesPending) ApplyDesignSizes();
}

// Needs the docks and the toolbar to exist. The names that get a handler here are cleared again in
// the destructor.
void TMainFormLettrix::BindActions() {
    for (const TDockPanelDef& def : DockPanelDefinitions())
        if (*def.ToggleAction) fShared.Action(def.ToggleAction)->setCheckable(true);
    fShared.Action("acHideFontPreview")->setCheckable(true);
    // The window's own commands are the shared module's handlers, as every other command is.
    for (const TDockPanelDef& def : DockPanelDefinitions()) {
        if (!*def.ToggleAction) continue;
        QDockWidget* dock = fPanels.at(def.Name);
        QAction* toggle = fShared.Action(def.ToggleAction);
        // A checkable action changes its state before it reports the trigger, so isChecked() is
        // already the wanted visibility. raise() brings a panel forward that would otherwise open
        // behind another tab.
        fShared.SetHandler(def.ToggleAction, [dock, toggle] {
            dock->setVisible(toggle->isChecked());
            if (toggle->isChecked()) dock->raise();
        });
        // A panel can also go by its own close button or by a restored layout; the ticks follow
        // through this signal.
        connect(dock, &QDockWidget::visibilityChanged, this, [this] { aclMainMenuUpdate(); });
    }
    QAction* toolbarToggle = fShared.Action("acMainToolbarToggle");
    fShared.SetHandler("acMainToolbarToggle",
                       [this, toolbarToggle] { fMainToolbar->setVisible(toolbarToggle->isChecked()); });
    fShared.SetHandler("acQuickSearch", [this] { fSearchBox->setFocus(); });
    // Belonging to the window makes the action's shortcut work there, whether or not a menu shows
    // it.
    addAction(fShared.Action("acQuickSearch"));
    // The action names count from 1, the layout manager from 0: acLoadLayout1 loads index 0.
    for (int i = 0; i < 5; ++i)
        fShared.SetHandler("acLoadLayout" + std::to_string(i + 1),
                           [this, i] { fLayoutManager->LoadLayoutByShortCutIndex(i); });
    fShared.SetHandler("acViewSaveDockLayout", [this] { TSaveDockLayout::Execute(*fLayoutManager, this); });
    fShared.SetHandler("acViewManageLayouts",
                       [this] { TLayoutManagerForm::ShowModalEx(*fLayoutManager, fShared, this); });
    fShared.SetHandler("acFactoryLayout", [this] {
        // The default sizes follow only if the factory layout could be loaded.
        if (fLayoutManager->LoadLayoutById("factory")) SettleDefaultSizes();
    });
}

// Gives null for an unknown name, where the fPanels.at() used within this class throws.
QDockWidget* TMainFormLettrix::Panel(const std::string& aName) const {
    auto it = fPanels.find(aName);
    return it == fPanels.end() ? nullptr : it->second;
}

std::vector<QDockWidget*> TMainFormLettrix::Panels() const {
    std::vector<QDockWidget*> panels;
    for (const TDockPanelDef& def : DockPanelDefinitions())
        panels.push_back(fPanels.at(def.Name));
    return panels;
}

// The name is kept apart from the title, so that LastFontName() stays right when something else,
// such as the screenshot macro, sets a title of its own. An empty name means no font.
void TMainFormLettrix::UpdateCaption(const std::string& aFontName) {
    fLastFontName = aFontName;
    setWindowTitle(Q(MainCaption(fContext.Version, aFontName)));
}

void TMainFormLettrix::RescalePanels() {
    // Qt scales widgets by their screen; nothing is left to do by hand.
}

// saveState gives binary data covering docks and toolbars; Base64 turns it into text that fits
// into the settings. An exception gives an empty string, which SetDockLayout refuses.
std::string TMainFormLettrix::GetDockLayout() {
    try {
        return saveState(kDockStateVersion).toBase64().toStdString();
    } catch (...) {
        return {};
    }
}

// Returns false for an empty or undecodable text, leaving the window as it is, and for a state
// saved under another kDockStateVersion.
bool TMainFormLettrix::SetDockLayout(const std::string& aLayout) {
    const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(aLayout));
    if (state.isEmpty()) return false;
    const bool ok = restoreState(state, kDockStateVersion);
    // The notification strip is a toolbar and so part of the saved state: a layout saved with a
    // notification open would bring back an empty strip.
    SyncNotificationSpace();
    // An arrangement saved on a much larger desktop brings panels back at a size no screen shows.
    if (ok) FixOversizedDockSites(this);
    return ok;
}

int32_t TMainFormLettrix::FontListPreviewSize() {
    return fSettings.ReadInteger("fontlist", "preview.size", 14);
}

double TMainFormLettrix::FontListPreviewFactor() {
    return fSettings.ReadFloat("fontlist", "preview.factor", 1);
}

// The sample panel's own default when it never stored a size, so that a restart keeps what the
// first start showed.
int32_t TMainFormLettrix::SamplePanelTextSize() {
    return fSettings.ReadInteger("samplepanel", "textsize", 20);
}

// The height is set before the strip appears, so that it opens at the bar's size. raise() keeps
// the bar on top of the strip it lies over.
void TMainFormLettrix::SyncNotificationSpace() {
    const bool shown = fNotificationBar && fNotificationBar->isVisible();
    if (shown) fNotificationSpacer->setFixedHeight(fNotificationBar->height());
    // True when the strip's state differs from the bar's: the bar shown (true) and the strip
    // hidden (true) makes it appear. When they agree, the dock layout is not disturbed.
    if (fNotificationSpace->isHidden() == shown) fNotificationSpace->setVisible(shown);
    if (shown) fNotificationBar->raise();
}

bool TMainFormLettrix::MainToolbarVisible() {
    return !fMainToolbar->isHidden();
}

void TMainFormLettrix::SetMainToolbarVisible(bool aVisible) {
    fMainToolbar->setVisible(aVisible);
}

// The label shows the full count, while the valid count decides whether the font actions are
// enabled: five selected fonts with none valid show as five, yet Install stays grey.
void TMainFormLettrix::SelectionCountChanged(uint32_t aCount, uint32_t aValidCount, bool aWholeFamily) {
    fSelectionInfo->setText(Q(SelectionCountText(aCount)));
    fValidSelected = aValidCount;
    fWholeFamily = aWholeFamily;
    // Queued, so that the actions are refreshed after the code that reported the selection has
    // returned.
    QMetaObject::invokeMethod(
        this, [this] { fShared.RefreshControlActions(); }, Qt::QueuedConnection);
}

void TMainFormLettrix::StatisticsChanged(uint32_t aFontCount, uint32_t aActiveCount) {
    const QString text = Q(StatisticsText(aFontCount, aActiveCount));
    // Statistics events may repeat the same counts; the label and the log take real changes only.
    if (text == fStatistics->text()) return;
    fStatistics->setText(text);
    Log(kTag, "Statistics: " + text.toStdString());
}

void TMainFormLettrix::SelectedSummaryReady(const std::string& aFullFontName) {
    UpdateCaption(aFullFontName);
}

// A missing summary or one without font information gives an empty name, and the caption then
// names no font.
void TMainFormLettrix::SelectedSummaryEvent(service::TFontSummary* aSummary) {
    SelectedSummaryReady(aSummary && aSummary->FontInfo() ? aSummary->FontInfo()->fFullFontName
                                                          : std::string());
}

void TMainFormLettrix::SelectedFontEvent(service::TFontSummary*, int32_t, TFontUsageStatus aStatus,
                                         const std::string&) {
    ShowFontStatus(aStatus);
}

// Only placeholder frames take the text, found by the cast: a dock whose widget PlacePanel
// replaced is skipped, and a frame that got a layout stores the text without showing it.
void TMainFormLettrix::ShowFontStatus(TFontUsageStatus aStatus) {
    const QString text = Q(FontUsageStatusText(aStatus));
    for (const auto& [name, dock] : fPanels)
        if (auto* frame = dynamic_cast<TPanelFrame*>(dock->widget())) frame->SetStatusText(text);
}

// Brings the actions in line with the window: panel and toolbar ticks, theme, layout shortcuts and
// the font actions. setChecked() does not trigger an action, so updating a tick here does not run
// its command.
void TMainFormLettrix::aclMainMenuUpdate() {
    // A panel lying behind another tab is not hidden in this sense and keeps its tick.
    for (const TDockPanelDef& def : DockPanelDefinitions())
        if (*def.ToggleAction)
            fShared.Action(def.ToggleAction)->setChecked(!fPanels.at(def.Name)->isHidden());
    const std::pair<const char*, int> themes[] = {
        {"acThemeDefault", 3}, {"acThemeBlue", 4}, {"acThemeGreen", 5}, {"acThemeDark", 6}};
    for (const auto& [name, index] : themes)
        fShared.Action(name)->setChecked(fShared.ThemeIndex() == index);
    // A slot without a layout is hidden and also disabled, so that its shortcut does nothing.
    // fLayoutManager is tested because BindActions connects the docks' visibility signals before
    // the constructor creates it.
    for (int i = 0; i < 5; ++i) {
        QAction* action = fShared.Action("acLoadLayout" + std::to_string(i + 1));
        std::string name;
        const bool set = fLayoutManager && fLayoutManager->GetShortCutName(i, name);
        action->setEnabled(set);
        action->setVisible(set);
        if (set) action->setText(Q(name));
    }
    const TFontActionTexts texts = FontActionTexts(fWholeFamily, fValidSelected);
    // The tuples hold references into texts, which therefore has to be a named object that lives
    // as long as they do.
    const std::tuple<const char*, const std::string&, const std::string&> fontActions[] = {
        {"acInstall", texts.InstallCaption, texts.InstallHint},
        {"acLoad", texts.LoadCaption, texts.LoadHint},
        {"acUninstall", texts.UninstallCaption, texts.UninstallHint}};
    for (const auto& [name, caption, hint] : fontActions) {
        QAction* action = fShared.Action(name);
        action->setText(Q(caption));
        action->setToolTip(Q(hint));
        action->setStatusTip(Q(hint));
        action->setEnabled(fValidSelected > 0);
    }
    fShared.Action("acMainToolbarToggle")->setChecked(!fMainToolbar->isHidden());
    // PreviewsHidden is an optional callback; without one the action stays unticked.
    fShared.Action("acHideFontPreview")->setChecked(PreviewsHidden && PreviewsHidden());
}

void TMainFormLettrix::showEvent(QShowEvent* aEvent) {
    QMainWindow::showEvent(aEvent);
    // Show events come again whenever a hidden window returns, but the layout and the theme are
    // set up once.
    if (fNotFirstShow) return;
    fNotFirstShow = true;
    // The dock site takes its size once the shown window is laid out.
    QMetaObject::invokeMethod(
        this,
        [this] {
            RestoreDockLayout();
            fShared.SetTheme(fSettings.ReadInteger("gui", "theme", 3));
            // Without the client library (a window without its service) there is nothing to ask.
            try {
                if (clientlib::loader::IsProxyRunning && !clientlib::loader::IsProxyRunning())
                    Log(kTag, "Pellmor is not running!");
            } catch (const std::exception&) {
            }
            // Set before the callback runs, so that the callback already finds the first show
            // completed.
            fFirstShowDone = true;
            if (OnFirstShown) OnFirstShown();
        },
        Qt::QueuedConnection);
}

namespace {

// The two parts are joined as they are, so the folder path has to end with a separator.
std::string KeptLayoutFile() {
    return platform::ShellFolderPath(platform::TShellFolder::LocalAppData) + "Lettrix/restartlayout";
}

// The kept layout, once: the file goes whatever it holds.
std::string TakeKeptLayout() {
    namespace fs = std::filesystem;
    const std::string path = KeptLayoutFile();
    std::error_code ec;
    // For a missing file ec is set and the size comes back as the largest possible value, so the
    // test below refuses it without an exception.
    const auto size = fs::file_size(path, ec);
    std::string text;
    // A dock layout is a few kilobytes; anything far larger is not one of ours.
    if (!ec && size > 0 && size <= kMaxKeptLayoutSize) {
        std::ifstream file(path, std::ios::binary);
        text.assign(size_t(size), '\0');
        // A short read drops the whole text; half a layout is of no use.
        if (!file.read(text.data(), std::streamsize(size))) text.clear();
    }
    fs::remove(path, ec);
    return text;
}

} // namespace

// Writes the arrangement for the next start, where RestoreDockLayout takes it up. Nothing is
// written when there is no layout to keep or the folder cannot be made.
void TMainFormLettrix::KeepLayoutForRestart() {
    const std::string layout = GetDockLayout();
    if (layout.empty()) return;
    const std::string path = KeptLayoutFile();
    if (!platform::ForceFolder(std::filesystem::path(path).parent_path().string())) return;
    // Written under another name and renamed when complete, so that a write cut short does not
    // leave half a layout under the real name.
    const std::string partial = path + ".partial";
    {
        // The inner block closes the file before the rename. flush() brings out write errors that
        // buffering would hide until then.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!(file << layout) || !file.flush()) return;
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec) Log(kTag, "The layout for the restart could not be kept: " + ec.message());
}

// Runs once, after the first show. It records the factory layout, then applies the design layout
// if factory defaults were asked for, else the stored default, else the default sizes. A layout
// kept for a restart comes last and becomes the new default. Its file is taken even when factory
// defaults win, so it cannot surface at a later start.
void TMainFormLettrix::RestoreDockLayout() {
    // Hidden before the sizes are applied, since the room of hidden panels goes to their
    // neighbours and the factory layout is recorded in that state.
    for (const std::string& name : FactoryHiddenPanels())
        fPanels.at(name)->hide();
    // The window has its size now: the factory layout records the default sizes at that size.
    ApplyDesignSizes();
    // The same 8 as kDockStateVersion, under which GetDockLayout saves the state; the two belong
    // together.
    fSettings.WriteInteger("layout.factory", "layout.version", 8);
    fSettings.WriteString("layout.factory", "dockpositions", GetDockLayout());
    if (fFactoryDefaults)
        ApplyDesignLayout();
    else if (!fLayoutManager->LoadLayoutById("default"))
        // No layout of an earlier run: the window was placed anew, and the default sizes follow.
        SettleDefaultSizes();
    // A restart after the service was lost left the panels as they were then; a reset asked for
    // with Ctrl wins over them.
    if (const std::string kept = TakeKeptLayout(); !kept.empty() && !fFactoryDefaults && SetDockLayout(kept))
        fLayoutManager->SaveLayout("default", "");
    const std::string category = fSettings.ReadString("quicksearch", "category", "name");
    fQuickSearch.SetCategory(category);
    fSearchBy->setText(Q(TQuickSearch::SearchByCaption(category)));
    // Looks up the category that fQuickSearch took on and not the stored text, since at() throws
    // for a key that is not in the menu.
    fSearchCategories.at(fQuickSearch.Category())->setChecked(true);
    aclMainMenuUpdate();
}

// Remembers the choice and repeats the last search in the new category at once. With no text
// searched yet, only the button, the tick and the setting change.
void TMainFormLettrix::QuickSearchCatChange(const std::string& aCategory) {
    fQuickSearch.SetCategory(aCategory);
    fSearchCategories.at(fQuickSearch.Category())->setChecked(true);
    fSearchBy->setText(Q(TQuickSearch::SearchByCaption(fQuickSearch.Category())));
    fSettings.WriteString("quicksearch", "category", fQuickSearch.Category());
    if (!fSearchText.empty()) fQuickSearch.Run(fSearchText);
}

// Called when the box gets the focus. From here the timer runs the search every second until
// SearchExit.
void TMainFormLettrix::SearchEnter() {
    fQuickSearch.ClearPrevious();
    fSearchTimer->start();
}

// Runs for an empty text too, so that emptying the box takes effect; SearchExit leaves an empty
// text alone.
void TMainFormLettrix::SearchTimerFired() {
    fSearchText = TQuickSearch::CleanText(fSearchBox->text().toStdString());
    fQuickSearch.Run(fSearchText);
}

// The timer is stopped first and the search run directly, so that text typed less than a second
// before leaving the box is not lost.
void TMainFormLettrix::SearchExit() {
    fSearchTimer->stop();
    fSearchText = TQuickSearch::CleanText(fSearchBox->text().toStdString());
    if (!fSearchText.empty()) fQuickSearch.Run(fSearchText);
}

// Watches the notification bar, the main toolbar and the search box. Returning true ends an event
// here; the rest goes on to the widget.
bool TMainFormLettrix::eventFilter(QObject* aWatched, QEvent* aEvent) {
    if (aWatched == fNotificationBar) {
        const QEvent::Type type = aEvent->type();
        if (type == QEvent::Show || type == QEvent::Hide || type == QEvent::Resize) SyncNotificationSpace();
        return QMainWindow::eventFilter(aWatched, aEvent);
    }
    if (aWatched == fMainToolbar) {
        if (aEvent->type() == QEvent::DragEnter) {
            auto* drag = static_cast<QDragEnterEvent*>(aEvent);
            // The drag has to be accepted on entering, or Qt sends no drop. Whether the first URL
            // is a local file is checked at the drop itself.
            if (drag->mimeData()->hasUrls()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
                return true;
            }
        }
        if (aEvent->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(aEvent);
            const QList<QUrl> urls = drop->mimeData()->urls();
            // Only the first of several dropped items is used, and only if it is a local file or
            // folder; otherwise the drop goes its normal way.
            if (!urls.isEmpty() && urls.first().isLocalFile()) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                fShared.ProcessDroppedPath(urls.first().toLocalFile().toStdString());
                return true;
            }
        }
    }
    if (aWatched == fSearchBox) {
        if (aEvent->type() == QEvent::FocusIn) SearchEnter();
        if (aEvent->type() == QEvent::FocusOut) SearchExit();
        if (aEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(aEvent)->key();
            // Swallowed: the search runs by the timer and on leaving the box, and Enter is not to
            // start anything else in the window.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        }
    }
    return QMainWindow::eventFilter(aWatched, aEvent);
}

void TMainFormLettrix::OtherInstanceStarted() {
    Log(kTag, "Command line received from: Other instance");
    // Clears the minimised bit alone, so that a window that was maximised before comes back
    // maximised.
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (isHidden()) {
        // Hidden in the tray: the tray's own way back.
        if (fShared.tiLettrix && fShared.tiLettrix->isVisible())
            fShared.RestoreFromTray();
        else
            show();
    }
    raise();
    activateWindow();
}

void TMainFormLettrix::changeEvent(QEvent* aEvent) {
    QMainWindow::changeEvent(aEvent);
    // The application's minimise handler: to the tray when the options say so.
    if (aEvent->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(
            this, [this] { fShared.Minimize(); }, Qt::QueuedConnection);
}

// Asks first if a font operation is running, and a no keeps the window open with nothing changed.
// After that the arrangement is saved as "default", which RestoreDockLayout loads at the next
// start.
void TMainFormLettrix::closeEvent(QCloseEvent* aEvent) {
    if (OperationRunning && OperationRunning()) {
        const std::string question =
            "It is recommended to wait for the current font operation to complete. Are you "
            "sure you want to close Lettrix now?";
        // A Confirm callback takes the place of the message box when one is set.
        const bool yes = Confirm ? Confirm(question)
                                 : QMessageBox::question(this, "Lettrix", Q(question)) == QMessageBox::Yes;
        if (!yes) {
            aEvent->ignore();
            return;
        }
    }
    // Comes after the question on purpose: the watchdog's time must not run while the user is
    // still thinking about the answer.
    if (fContext.WatchClosing) {
        foundation::TExceptionHandler::SetClosing(true);
        // A close that hangs ends the process.
        foundation::TWatchDog::WatchIt(true, 30);
    }
    fSettings.SetNotificationsEnabled(false);
    fSettings.BeginUpdate();
    // Saved before the close is accepted, while the panels are still shown as the user left them.
    fLayoutManager->SaveLayout("default", "");
    fSettings.EndUpdate();
    aEvent->accept();
}

// Gathers the stored dates and lets PlanReminders decide. A date that was never stored reads as 0,
// and a missing "firstrun" counts as true. The plan names keys to stamp with the present time and
// reminders to show; both use the same Now, so one start has one time.
void TMainFormLettrix::ScheduleReminders() {
    TReminderInputs inputs;
    inputs.FirstRun = fSettings.ReadBool("general", "firstrun", true);
    inputs.SafeMode = fContext.SafeMode;
    inputs.FontEditorInstalled = fContext.FontEditorInstalled;
    inputs.PromoteLettrix = fSettings.ReadFloat("general", "promotelettrix", 0);
    inputs.RemindInkvessel = fSettings.ReadFloat("general", "remindinkvessel", 0);
    inputs.RemindBackup = fSettings.ReadFloat("general", "remindbackup", 0);
    inputs.Now = NowAsDateTime();
    const TReminderPlan plan = PlanReminders(inputs);
    for (const std::string& key : plan.WriteNow)
        fSettings.WriteFloat("general", key, inputs.Now);
    for (TReminderKind kind : plan.Schedule)
        ShowReminder(kind);
}

// Creates the notification and ties its buttons to the reminder's action. The callbacks hold this
// window and the kind, and look the reminder up again when they run.
void TMainFormLettrix::ShowReminder(TReminderKind aKind) {
    const TReminder& reminder = ReminderOf(aKind);
    TAppNotification& n = fNotifications.CreateNotification();
    // A plain number cast to the enumeration: the styles in the reminder table must follow the
    // order of TAppNotificationStyle.
    n.Style = TAppNotificationStyle(reminder.Style);
    n.Message = reminder.Text;
    n.DefaultText = reminder.DefaultButton;
    // A bit per button, at the position of its number: a button numbered 2 would take the bit of
    // value 4.
    n.Buttons = (1u << nbDefault) | (1u << nbClose);
    n.OnEvent = [this](TAppNotification& aNotification, TAppNotificationEventType aEvent) {
        // Cleared only if it still points to this notification, since a later reminder may have
        // taken its place.
        if (aEvent == neDestroying && fRegisterNotification == &aNotification)
            fRegisterNotification = nullptr;
    };
    // Any click, closing included, settles the reminder: the first-run flag is cleared or the date
    // is stamped where there is a date key. Only the default button goes on to the action itself.
    n.OnClick = [this, aKind](TAppNotification&, TAppNotificationButton aButton, bool&) {
        const TReminder& r = ReminderOf(aKind);
        if (aKind == TReminderKind::FirstRun) fSettings.WriteBool("general", "firstrun", false);
        if (*r.DateKey) fSettings.WriteFloat("general", r.DateKey, NowAsDateTime());
        if (aButton != nbDefault) return;
        if (aKind == TReminderKind::FirstRun) fShared.Action("acAddFolder")->trigger();
        if (aKind == TReminderKind::SafeMode || aKind == TReminderKind::Backup)
            fShared.Action("acQuorlane")->trigger();
        if (aKind == TReminderKind::Promotion) OpenWebPage(this, 11, true);
        if (aKind == TReminderKind::FontEditor) OpenWebPage(this, 10, true);
    };
    // With several reminders at one start, the last one created is the one remembered here.
    fRegisterNotification = &n;
    if (reminder.DelayMs == 0)
        n.Show();
    else
        n.ShowDelayed(reminder.DelayMs);
}

} // namespace app
