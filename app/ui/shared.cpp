#include "app/ui/shared.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>

namespace app {

TSharedModule* TSharedModule::fInstance = nullptr;

const std::vector<TActionDef>& SharedActionDefs() {
    static const std::vector<TActionDef> defs = {
        {"acPrint", "File", "&Print", "Print", "Print_16x16.scale-100", "Ctrl+P"},
        {"acPrintPreview", "File", "Print Previe&w...", "Preview before printing",
         "Print-View_16x16.scale-100", ""},
        {"acExit", "File", "E&xit", "Exit|Quits the application", "", ""},
        {"acInstall", "Load/Install", "&Install Selected Font(s)", "Install selected font(s)", "Font-Install",
         ""},
        {"acLoad", "Load/Install", "&Load Selected Font(s)", "Load selected font(s)", "Font-Load", ""},
        {"acUninstall", "Load/Install", "&Uninstall Selected Font(s)", "Uninstall selected font(s)",
         "Font-Uninstall", ""},
        {"acCut", "Edit", "Cu&t", "Cut to clipboard", "Cut_16x16.scale-100", "Ctrl+X"},
        {"acCopy", "Edit", "&Copy", "Copy to clipboard", "Copy_16x16.scale-100", "Ctrl+C"},
        {"acPaste", "Edit", "&Paste", "Paste from clipboard", "Paste_16x16.scale-100", "Ctrl+V"},
        {"acDelete", "Edit", "&Delete", "Delete", "Delete-Red_16x16.scale-100", "Del"},
        {"acIgnore", "Edit", "Ig&nore", "Ignore selected fonts", "Error", ""},
        {"acSelectAll", "Edit", "Select &All", "Select all", "", "Ctrl+A"},
        {"acInvertSelection", "Edit", "&Invert Selection", "Invert Selections|Inverts the current selection",
         "", ""},
        {"acViewViewsToggle", "View.Panels", "&Views", "Toggle views panel", "", "Ctrl+F7", true},
        {"acViewGroupsToggle", "View.Panels", "&Groups", "Toggle groups panel", "", "Ctrl+F6", true},
        {"acViewCharsToggle", "View.Panels", "&Characters", "Toggle characters panel", "", "F6", true},
        {"acViewSampleToggle", "View.Panels", "&Sample", "Toggle sample panel", "", "F7", true},
        {"acViewZoomToggle", "View.Panels", "&Zoom", "Toggle zoom panel", "", "F8", true},
        {"acViewTagSearchToggle", "View.Panels", "&Tag Search", "Toggle tag search panel", "", "F9", true},
        {"acViewInformationToggle", "View.Panels", "&Information", "Toggle information/comparison panel", "",
         "Shift+F6", true},
        {"acViewIntegrityToggle", "View.Panels", "I&ntegrity", "Toggle integrity panel", "", "Shift+F7",
         true},
        {"acViewFontNoteToggle", "View.Panels", "Not&e", "Toggle font note panel", "", "Shift+F8", true},
        {"acViewFontTagsToggle", "View.Panels", "T&ags", "Toggle font tag panel", "", "Shift+F9", true},
        {"acMainToolbarToggle", "View.Toolbars", "&Main Toolbar", "Toggle visibility of the main toolbar", "",
         "", true},
        {"acThemeDefault", "View.Theme", "&Default", "Set the default theme", "", "", true},
        {"acThemeBlue", "View.Theme", "&Blue", "Set the blue theme", "", "", true},
        {"acThemeGreen", "View.Theme", "&Green", "Set the green theme", "", "", true},
        {"acThemeDark", "View.Theme", "Dar&k", "Set the dark theme", "", "", true},
        {"acLoadLayout1", "View.Layouts", "%layout1%", "", "", "Ctrl+1"},
        {"acLoadLayout2", "View.Layouts", "%layout2%", "", "", "Ctrl+2"},
        {"acLoadLayout3", "View.Layouts", "%layout3%", "", "", "Ctrl+3"},
        {"acLoadLayout4", "View.Layouts", "%layout4%", "", "", "Ctrl+4"},
        {"acLoadLayout5", "View.Layouts", "%layout5%", "", "", "Ctrl+5"},
        {"acFactoryLayout", "View.Layouts", "&Restore Factory Layout", "Restore the factory layout", "", ""},
        {"acViewSaveDockLayout", "View.Layouts", "S&ave Layout", "Save current layout", "Save", ""},
        {"acViewManageLayouts", "View.Layouts", "Layout &Manager", "Manage docking layouts",
         "Layout-People-Pane_16x16.scale-100", ""},
        {"acHideFontPreview", "View", "Hide &Font Preview", "Enable or disable font preview", "View-Hide", "",
         true},
        {"acResetFontSizes", "View", "&Reset Font Sizes", "Reset font sizes", "", ""},
        {"acQuickSearch", "", "Quick Search", "", "", "Ctrl+F"},
        {"acRestoreFromTray", "", "Open", "", "", ""},
        {"acAddFolder", "Library", "&Add Font Folder", "Add a new font folder", "Font-Folder-Add", ""},
        {"acFontFolders", "Library", "&Font Folders", "Setup folders containing your fonts", "FontFolder",
         "Ctrl+L"},
        {"acRefreshFolders", "Library", "&Refresh Font Folders", "Refresh all font folders",
         "Folder-Refresh_16x16.scale-100", ""},
        {"acSelectDuplicates", "Library", "Select &Duplicates", "", "", ""},
        {"acPlugins", "Tools", "&Plugins...", "Open the plugins dialog", "Plugins", ""},
        {"acRegistryFixer", "Tools", "&Registry Fixer", "Open the registry fixer", "PC-Tools", ""},
        {"acFontErrors", "Tools", "&Invalid Font Resources", "Open the invalid font resources dialog",
         "List-Warnings", ""},
        {"acIgnoredFonts", "Tools", "Ignored &Fonts", "Open the ignored fonts dialog", "List-Errors", ""},
        {"acTagManager", "Tools", "&Tag Manager", "Open the tag manager", "Item_16x16.scale-100", ""},
        {"acExport", "Tools", "&HTML Export...", "Export fonts as web-collection",
         "Internet-Save_16x16.scale-100", ""},
        {"acDataImport", "Tools", "&Import Font Tags, Ratings, and Notes", "", "", ""},
        {"acDataExport", "Tools", "&Export Font Tags, Ratings, and Notes", "", "", ""},
        {"acQuorlane", "Tools", "Create and Restore &Backups...", "Open Quorlane to create a backup",
         "Database-Backup_16x16.scale-100", ""},
        {"acOptions", "Tools", "&Options...", "Options|Change Lettrix options", "Settings_16x16.scale-100",
         "Ctrl+O"},
        {"acStartWizard", "Tools", "Getting Started wizard", "", "", ""},
        {"acHelp", "Help", "&Help Contents", "Help|Opens the Lettrix help file", "Help_16x16.scale-100",
         "F1"},
        {"acUserManual", "Help", "&User Manual", "User Manual|Open the User Manual (requires Adobe reader)",
         "Document-PDF_16x16.scale-100", ""},
        {"acCheckForUpdates", "Help", "&Check for Updates", "Check for updates|Check for updates",
         "Internet_16x16.scale-100", ""},
        {"acWebSite", "Help", "Orvendal &Web Site", "Visit our web site", "Logo-VQ-2_16x16.scale-100", ""},
        {"acOnlineSupport", "Help", "&Online Support", "Go to our online forum for support",
         "Logo-VQ-2_16x16.scale-100", ""},
        {"acAbout", "Help", "&About...", "About|About Lettrix", "About_16x16.scale-100", ""},
    };
    return defs;
}

QIcon ActionIcon(const std::string& aImage) {
    // The desktop's free icon theme stands in for the image lists until they are packed.
    static const std::map<std::string, const char*> names = {
        {"Print_16x16.scale-100", "document-print"},
        {"Print-View_16x16.scale-100", "document-print-preview"},
        {"Font-Install", "system-software-install"},
        {"Font-Load", "preferences-desktop-font"},
        {"Font-Uninstall", "list-remove"},
        {"Cut_16x16.scale-100", "edit-cut"},
        {"Copy_16x16.scale-100", "edit-copy"},
        {"Paste_16x16.scale-100", "edit-paste"},
        {"Delete-Red_16x16.scale-100", "edit-delete"},
        {"Error", "dialog-error"},
        {"Save", "document-save"},
        {"Layout-People-Pane_16x16.scale-100", "preferences-system-windows"},
        {"View-Hide", "view-restore"},
        {"Font-Folder-Add", "folder-new"},
        {"FontFolder", "folder"},
        {"Folder-Refresh_16x16.scale-100", "view-refresh"},
        {"Plugins", "application-x-addon"},
        {"PC-Tools", "preferences-system"},
        {"List-Warnings", "dialog-warning"},
        {"List-Errors", "edit-clear"},
        {"Item_16x16.scale-100", "bookmark-new"},
        {"Internet-Save_16x16.scale-100", "document-send"},
        {"Database-Backup_16x16.scale-100", "drive-harddisk"},
        {"Settings_16x16.scale-100", "preferences-desktop"},
        {"Help_16x16.scale-100", "help-browser"},
        {"Document-PDF_16x16.scale-100", "x-office-document"},
        {"Internet_16x16.scale-100", "system-software-update"},
        {"Logo-VQ-2_16x16.scale-100", "applications-internet"},
        {"About_16x16.scale-100", "help-about"},
        {"Find", "edit-find"},
        {"Export", "document-save-as"},
    };
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
    auto it = names.find(aImage);
    return it == names.end() ? QIcon() : QIcon::fromTheme(it->second);
}

TSharedModule::TSharedModule(QObject* aParent) : QObject(aParent) {
    setObjectName("SharedModule");
    for (const TActionDef& def : SharedActionDefs()) {
        auto* action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(def.Name);
        const QString hint = QString::fromUtf8(def.Hint);
        const qsizetype bar = hint.indexOf('|');
        action->setToolTip(bar < 0 ? hint : hint.left(bar));
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
        if (*def.ShortCut) action->setShortcut(QKeySequence(QString::fromUtf8(def.ShortCut)));
        action->setCheckable(def.Checkable);
        action->setProperty("imageName", QString::fromUtf8(def.Image));
        if (*def.Image) action->setIcon(ActionIcon(def.Image));
        fActions.push_back(action);
        fByName[def.Name] = action;
    }
    if (!fInstance) fInstance = this;
}

TSharedModule::~TSharedModule() {
    if (fInstance == this) fInstance = nullptr;
}

QAction* TSharedModule::Action(const std::string& aName) const {
    auto it = fByName.find(aName);
    return it == fByName.end() ? nullptr : it->second;
}

void TSharedModule::RefreshControlActions() {
    if (fOnMainActionListUpdate) fOnMainActionListUpdate();
}

void TSharedModule::SetTheme(int aIndex) {
    if (aIndex < 3 || aIndex > 6) return;
    fThemeIndex = aIndex;
    RefreshControlActions();
}

} // namespace app
