#include "app/ui/shared.h"

#include "app/client/settings.h"
#include "app/ui/colorhelpers.h"
#include "app/ui/resources.h"
#include "app/ui/weblinks.h"
#include "app/ui/welcome.h"
#include "foundation/module.h"
#include "foundation/shellfolders.h"
#include "foundation/strings.h"
#include "platform/process.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QWidget>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace app {

TSharedModule* SharedModule = nullptr;

namespace fs = std::filesystem;

bool TLettrixSharedSettings::ReadBool(const std::string& aSection, const std::string& aName, bool aDefault) {
    return fSettings.ReadBool(aSection, aName, aDefault);
}
void TLettrixSharedSettings::WriteBool(const std::string& aSection, const std::string& aName, bool aValue) {
    fSettings.WriteBool(aSection, aName, aValue);
}
int32_t TLettrixSharedSettings::ReadInteger(const std::string& aSection, const std::string& aName,
                                            int32_t aDefault) {
    return fSettings.ReadInteger(aSection, aName, aDefault);
}
void TLettrixSharedSettings::WriteInteger(const std::string& aSection, const std::string& aName,
                                          int32_t aValue) {
    fSettings.WriteInteger(aSection, aName, aValue);
}
std::string TLettrixSharedSettings::ReadString(const std::string& aSection, const std::string& aName,
                                               const std::string& aDefault) {
    return fSettings.ReadString(aSection, aName, aDefault);
}
void TLettrixSharedSettings::WriteString(const std::string& aSection, const std::string& aName,
                                         const std::string& aValue) {
    fSettings.WriteString(aSection, aName, aValue);
}

std::string FontOperationVerb(TFontOperation aOperation) {
    switch (aOperation) {
    case service::foInstall:
    case service::foInstallSmart:
        return "install";
    case service::foLoad:
        return "load";
    case service::foLoadTemp:
        return "temporary load";
    case service::foUninstall:
        return "uninstall";
    case service::foIgnoreFromLX:
        return "ignore";
    case service::foDeleteFromFS:
    case service::foDeleteFromLX:
    case service::foDeleteFromAll:
    case service::foDeleteSelRes:
    case service::foDeleteSelResRec:
        return "delete";
    case service::foRegistryFix:
        return "fix registry issue";
    case service::foRemoveErrRes:
        return "delete resource";
    case service::foMoveFonts:
    case service::foMoveFontsRec:
        return "move";
    case service::foCopyFonts:
        return "copy";
    default:
        return "";
    }
}

const std::vector<TActionDefinition>& SharedActionDefinitions() {
    static const std::vector<TActionDefinition> definitions = {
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
        {"acViewViewsToggle", "View.Panels", "&Views", "Toggle views panel", "", "Ctrl+F7"},
        {"acViewGroupsToggle", "View.Panels", "&Groups", "Toggle groups panel", "", "Ctrl+F6"},
        {"acViewCharsToggle", "View.Panels", "&Characters", "Toggle characters panel", "", "F6"},
        {"acViewSampleToggle", "View.Panels", "&Sample", "Toggle sample panel", "", "F7"},
        {"acViewZoomToggle", "View.Panels", "&Zoom", "Toggle zoom panel", "", "F8"},
        {"acViewTagSearchToggle", "View.Panels", "&Tag Search", "Toggle tag search panel", "", "F9"},
        {"acViewInformationToggle", "View.Panels", "&Information", "Toggle information/comparison panel", "",
         "Shift+F6"},
        {"acViewIntegrityToggle", "View.Panels", "I&ntegrity", "Toggle integrity panel", "", "Shift+F7"},
        {"acViewFontNoteToggle", "View.Panels", "Not&e", "Toggle font note panel", "", "Shift+F8"},
        {"acViewFontTagsToggle", "View.Panels", "T&ags", "Toggle font tag panel", "", "Shift+F9"},
        {"acMainToolbarToggle", "View.Toolbars", "&Main Toolbar", "Toggle visibility of the main toolbar", "",
         ""},
        {"acThemeDefault", "View.Theme", "&Default", "Set the default theme", "", ""},
        {"acThemeBlue", "View.Theme", "&Blue", "Set the blue theme", "", ""},
        {"acThemeGreen", "View.Theme", "&Green", "Set the green theme", "", ""},
        {"acThemeDark", "View.Theme", "Dar&k", "Set the dark theme", "", ""},
        {"acLoadLayout1", "View.Layouts", "%layout1%", "", "", "Ctrl+1"},
        {"acLoadLayout2", "View.Layouts", "%layout2%", "", "", "Ctrl+2"},
        {"acLoadLayout3", "View.Layouts", "%layout3%", "", "", "Ctrl+3"},
        {"acLoadLayout4", "View.Layouts", "%layout4%", "", "", "Ctrl+4"},
        {"acLoadLayout5", "View.Layouts", "%layout5%", "", "", "Ctrl+5"},
        {"acFactoryLayout", "View.Layouts", "&Restore Factory Layout", "Restore the factory layout", "", ""},
        {"acViewSaveDockLayout", "View.Layouts", "S&ave Layout", "Save current layout", "Save", ""},
        {"acViewManageLayouts", "View.Layouts", "Layout &Manager", "Manage docking layouts",
         "Layout-People-Pane_16x16.scale-100", ""},
        {"acHideFontPreview", "View", "Hide &Font Preview", "Enable or disable font preview", "View-Hide",
         ""},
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
    return definitions;
}

std::string QuorlaneProgramFile(const std::string& aProgramFolder) {
    fs::path folder = fs::path(aProgramFolder).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    for (const fs::path& candidate : {folder / "quorlane", folder.parent_path() / "configutil" / "quorlane"}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal().string();
    }
    return "";
}

bool SameFileContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    auto sizeA = fs::file_size(a, ec);
    if (ec) return false;
    auto sizeB = fs::file_size(b, ec);
    if (ec || sizeA != sizeB) return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    char bufA[65536], bufB[65536];
    while (fa && fb) {
        fa.read(bufA, sizeof(bufA));
        fb.read(bufB, sizeof(bufB));
        if (fa.gcount() != fb.gcount() || std::memcmp(bufA, bufB, size_t(fa.gcount())) != 0) return false;
    }
    return true;
}

namespace {

// "free": nothing of that name; "same": a file with the source's bytes. An absent companion is both.
void TargetState(const fs::path& aSource, const fs::path& aTarget, bool& aFree, bool& aSame) {
    if (aSource.empty()) {
        aFree = aSame = true;
        return;
    }
    std::error_code ec;
    aFree = !fs::exists(fs::symlink_status(aTarget, ec));
    aSame = !aFree && fs::is_regular_file(aTarget, ec) && SameFileContent(aSource, aTarget);
}

fs::path NumberedName(const fs::path& aFolder, const fs::path& aFile, int aNumber) {
    if (aNumber < 0) return aFolder / aFile.filename();
    return aFolder / (aFile.stem().string() + std::to_string(aNumber) + aFile.extension().string());
}

} // namespace

TDropTargets FindFreeTargetNames(const fs::path& aFile, const fs::path& aCompanion, const fs::path& aFolder) {
    TDropTargets targets;
    for (int i = -1; i <= 99998; ++i) {
        targets.Target = NumberedName(aFolder, aFile, i);
        targets.CompanionTarget = aCompanion.empty() ? fs::path() : NumberedName(aFolder, aCompanion, i);
        bool free1, same1, free2, same2;
        TargetState(aFile, targets.Target, free1, same1);
        TargetState(aCompanion, targets.CompanionTarget, free2, same2);
        if (free1 && free2) return targets;
        if (same1 && same2) {
            targets.AlreadyThere = true;
            return targets;
        }
    }
    targets.Found = false;
    return targets;
}

std::vector<int> RatingImages(int aRating, bool aSelected) {
    std::vector<int> images;
    int rest = std::clamp(aRating, 0, 100);
    for (int i = 0; i < 5; ++i) {
        int image = rest == 0 ? 18 : rest <= 10 ? 17 : 16;
        images.push_back(rest == 0 && !aSelected ? -1 : image);
        rest = std::max(rest - 20, 0);
    }
    return images;
}

TEditActionFlags EditActionStates(QWidget* aActiveControl, bool aClipboardHasText,
                                  const TActionControls& aControls) {
    TEditActionFlags flags;
    if (!aActiveControl) return flags;
    if (auto* edit = qobject_cast<QLineEdit*>(aActiveControl)) {
        flags.Copy = edit->hasSelectedText();
        if (!edit->isReadOnly()) {
            flags.Cut = flags.Delete = flags.Copy;
            flags.Paste = aClipboardHasText;
            flags.SelectAll = true;
        }
        return flags;
    }
    QTextEdit* text = qobject_cast<QTextEdit*>(aActiveControl);
    QPlainTextEdit* plain = qobject_cast<QPlainTextEdit*>(aActiveControl);
    if (text || plain) {
        flags.Copy = text ? text->textCursor().hasSelection() : plain->textCursor().hasSelection();
        if (!(text ? text->isReadOnly() : plain->isReadOnly())) {
            flags.Cut = flags.Delete = flags.Copy;
            flags.Paste = aClipboardHasText;
            flags.SelectAll = true;
        }
        return flags;
    }
    if (auto* combo = qobject_cast<QComboBox*>(aActiveControl)) {
        if (!combo->isEditable() || !combo->lineEdit()) return flags;
        flags.Cut = flags.Copy = flags.Delete = combo->lineEdit()->hasSelectedText();
        flags.Paste = aClipboardHasText;
        flags.SelectAll = true;
        return flags;
    }
    TCtrlActions actions;
    if (!aControls.ProbeSupportedActions(aActiveControl, actions)) return flags;
    flags.Cut = actions.Contains(caCut);
    flags.Copy = actions.Contains(caCopy);
    flags.Paste = actions.Contains(caPaste);
    flags.Delete = actions.Contains(caDelete);
    flags.Ignore = actions.Contains(caIgnore);
    flags.SelectAll = actions.Contains(caSelectAll);
    flags.InvertSel = actions.Contains(caInvertSel);
    return flags;
}

TSharedModule::TSharedModule(ISharedSettings& aSettings, QObject* aOwner)
    : QObject(aOwner), fSettings(aSettings), fActionControls(std::make_unique<TActionControls>()),
      fAppProgress(std::make_unique<TApplicationProgress>()) {
    setObjectName("SharedModule");
    CreateActions();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tiLettrix = new QSystemTrayIcon(this);
        tiLettrix->setIcon(QApplication::windowIcon());
        pmTray = new QMenu();
        pmTray->addAction(Action("acRestoreFromTray"));
        pmTray->addSeparator();
        pmTray->addAction(Action("acExit"));
        tiLettrix->setContextMenu(pmTray);
        connect(tiLettrix, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason aReason) {
                    if (aReason == QSystemTrayIcon::Trigger) RestoreFromTray();
                });
    }
    SharedModule = this;
}

TSharedModule::~TSharedModule() {
    if (SharedModule == this) SharedModule = nullptr;
    delete pmTray;
}

void TSharedModule::CreateActions() {
    fThemeGroup = new QActionGroup(this);
    fThemeGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto& def : SharedActionDefinitions()) {
        auto* action = new QAction(QString::fromUtf8(def.Caption), this);
        action->setObjectName(def.Name);
        action->setProperty("category", QString::fromUtf8(def.Category));
        QString hint = QString::fromUtf8(def.Hint);
        int bar = int(hint.indexOf('|'));
        action->setToolTip(bar < 0 ? hint : hint.left(bar));
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
        if (*def.Shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(def.Shortcut)));
        if (*def.Image && ResourceModule) {
            int index = ResourceModule->ImageIndex(def.Image);
            action->setProperty("imageIndex", index);
            QIcon icon;
            icon.addPixmap(ResourceModule->ilIcons16.Pixmap(index));
            icon.addPixmap(ResourceModule->ilIcons24.Pixmap(index));
            action->setIcon(icon);
        }
        std::string name = def.Name;
        if (name.rfind("acTheme", 0) == 0) {
            action->setCheckable(true);
            fThemeGroup->addAction(action);
        }
        if (name == "acMainToolbarToggle") action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, name] { ExecuteAction(name); });
        fActions.push_back(action);
        fActionsByName[name] = action;
    }
    auto theme = [this](int aNumber) { return [this, aNumber] { SetTheme(aNumber); }; };
    fHandlers["acThemeDefault"] = theme(3);
    fHandlers["acThemeBlue"] = theme(4);
    fHandlers["acThemeGreen"] = theme(5);
    fHandlers["acThemeDark"] = theme(6);
    fHandlers["acCut"] = [this] { DoControlAction(caCut); };
    fHandlers["acCopy"] = [this] { DoControlAction(caCopy); };
    fHandlers["acPaste"] = [this] { DoControlAction(caPaste); };
    fHandlers["acDelete"] = [this] { DoControlAction(caDelete); };
    fHandlers["acIgnore"] = [this] { DoControlAction(caIgnore); };
    fHandlers["acSelectAll"] = [this] { DoControlAction(caSelectAll); };
    fHandlers["acInvertSelection"] = [this] { DoControlAction(caInvertSel); };
    fHandlers["acExit"] = [this] {
        if (QWidget* main = MainWindow()) main->close();
    };
    fHandlers["acRestoreFromTray"] = [this] { RestoreFromTray(); };
    fHandlers["acAddFolder"] = [this] { AddFontFolder(""); };
    fHandlers["acWebSite"] = [this] { OpenWebPage(MainWindow(), 0, true); };
    fHandlers["acOnlineSupport"] = [this] { OpenWebPage(MainWindow(), 7, true); };
    fHandlers["acQuorlane"] = [this] {
        const std::string program = QuorlaneProgramFile(foundation::ProgramFolder());
        int pid = 0;
        platform::TSpawnOptions options;
        options.NewSession = true;
        if (program.empty() || platform::StartProcess(program, {}, pid, options) != 0) {
            ShowMessage("File not found.", mtError);
            return;
        }
        // The utility runs on its own; its end is only collected.
        std::thread([pid] {
            int code = 0;
            platform::WaitForProcess(pid, -1, code);
        }).detach();
    };
    fHandlers["acHelp"] = [this] {
        // The help file is the manual installed with the program.
        const std::string help = UserManualPath();
        if (!help.empty() && OpenDocument(help)) return;
        ShowMessage(foundation::SafeFormat("%s could not open the help file %s.",
                                           {QApplication::applicationName().toStdString(),
                                            help.empty() ? std::string("lettrixmanual.html") : help}),
                    mtInformation);
    };
    fHandlers["acStartWizard"] = [] {};
}

QAction* TSharedModule::Action(const std::string& aName) const {
    auto it = fActionsByName.find(aName);
    return it == fActionsByName.end() ? nullptr : it->second;
}

void TSharedModule::SetHandler(const std::string& aAction, std::function<void()> aHandler) {
    fHandlers[aAction] = std::move(aHandler);
}

bool TSharedModule::HasHandler(const std::string& aAction) const {
    auto it = fHandlers.find(aAction);
    return it != fHandlers.end() && it->second;
}

void TSharedModule::ExecuteAction(const std::string& aName) {
    auto it = fHandlers.find(aName);
    if (it != fHandlers.end() && it->second) it->second();
}

QWidget* TSharedModule::MainWindow() const {
    return OnGetMainWindow ? OnGetMainWindow() : nullptr;
}

void TSharedModule::ShowMessage(const std::string& aMessage, TMsgDlgType aType) {
    if (fShowMessage) {
        fShowMessage(aMessage, aType);
        return;
    }
    fAskWarning(MainWindow(), aType == mtError ? "Error" : "Information", aMessage, aType, -1, false);
}

void TSharedModule::RefreshControlActions() {
    if (fOnMainActionListUpdate) {
        bool handled = false;
        fOnMainActionListUpdate(handled);
    }
    TEditActionFlags flags;
    try {
        const QMimeData* clip = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
        flags = EditActionStates(QApplication::focusWidget(), clip && clip->hasText(), *fActionControls);
    } catch (...) {
        flags = {};
    }
    Action("acCut")->setEnabled(flags.Cut);
    Action("acCopy")->setEnabled(flags.Copy);
    Action("acPaste")->setEnabled(flags.Paste);
    Action("acDelete")->setEnabled(flags.Delete);
    Action("acIgnore")->setEnabled(flags.Ignore);
    Action("acSelectAll")->setEnabled(flags.SelectAll);
    Action("acInvertSelection")->setEnabled(flags.InvertSel);
}

void TSharedModule::DoControlAction(TCtrlAction aAction) {
    QWidget* control = QApplication::focusWidget();
    if (!control) return;
    bool handled = false;
    fActionControls->DoSupportedAction(control, aAction, handled);
    if (handled) return;
    QLineEdit* edit = qobject_cast<QLineEdit*>(control);
    if (auto* combo = qobject_cast<QComboBox*>(control))
        edit = combo->isEditable() ? combo->lineEdit() : nullptr;
    if (edit) {
        switch (aAction) {
        case caCut:
            edit->cut();
            break;
        case caCopy:
            edit->copy();
            break;
        case caPaste:
            edit->paste();
            break;
        case caDelete:
            edit->del();
            break;
        case caSelectAll:
            edit->selectAll();
            break;
        default:
            break;
        }
        return;
    }
    // Both text editors offer the same operations.
    auto apply = [aAction](auto* aEditor) {
        switch (aAction) {
        case caCut:
            aEditor->cut();
            break;
        case caCopy:
            aEditor->copy();
            break;
        case caPaste:
            aEditor->paste();
            break;
        case caDelete:
            aEditor->textCursor().removeSelectedText();
            break;
        case caSelectAll:
            aEditor->selectAll();
            break;
        default:
            break;
        }
    };
    if (auto* text = qobject_cast<QTextEdit*>(control))
        apply(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        apply(plain);
}

void TSharedModule::AddFontFolder(const std::string& aFolder) {
    if (OnShowAddFolderDialog) OnShowAddFolderDialog(aFolder);
}

void TSharedModule::ProcessDroppedPath(const std::string& aPath) {
    std::error_code ec;
    if (fs::is_directory(aPath, ec))
        AddFontFolder(aPath);
    else if (fs::is_regular_file(aPath, ec))
        AddFontFolder(fs::path(aPath).parent_path().string());
}

void TSharedModule::ProcessDroppedFiles(const std::vector<std::string>& aFiles,
                                        const std::string& aDestinationFolder) {
    if (aDestinationFolder.empty()) {
        if (!aFiles.empty()) ProcessDroppedPath(aFiles.front());
        return;
    }
    fs::path folder(aDestinationFolder);
    for (const auto& file : aFiles) {
        fs::path source(file);
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) continue;
        fs::path companion;
        if (foundation::UpperCase(source.extension().string()) == ".PFM") {
            fs::path pfb = source;
            pfb.replace_extension(".PFB");
            fs::path lower = source;
            lower.replace_extension(".pfb");
            // Names compare as the file system does: either spelling of the companion counts.
            if (fs::exists(pfb, ec))
                companion = pfb;
            else if (fs::exists(lower, ec))
                companion = lower;
        }
        TDropTargets targets = FindFreeTargetNames(source, companion, folder);
        if (!targets.Found || targets.AlreadyThere) continue;
        // Never overwrite: a name taken meanwhile makes the copy fail rather than replace it.
        fs::copy_file(source, targets.Target, fs::copy_options::none, ec);
        if (!companion.empty()) fs::copy_file(companion, targets.CompanionTarget, fs::copy_options::none, ec);
    }
    if (OnRefreshFolderGroup) OnRefreshFolderGroup();
}

bool TSharedModule::ColorDialogExecute(uint32_t& aColor) {
    QColorDialog dialog(MainWindow());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // The custom colours are kept as the dialog's own text list: "ColorA=BBGGRR" per line.
    std::istringstream stored(fSettings.ReadString("appearance", "customcolors", ""));
    std::string line;
    for (int i = 0; std::getline(stored, line) && i < QColorDialog::customCount(); ++i) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        try {
            QColorDialog::setCustomColor(i, ToQColor(uint32_t(std::stoul(line.substr(eq + 1), nullptr, 16))));
        } catch (const std::exception&) {
        }
    }
    dialog.setCurrentColor(ToQColor(aColor));
    bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) aColor = FromQColor(dialog.currentColor());
    std::string text;
    for (int i = 0; i < QColorDialog::customCount(); ++i)
        text += foundation::SafeFormat(
            "Color%s=%.6X\n", {std::string(1, char('A' + i)), int(FromQColor(QColorDialog::customColor(i)))});
    fSettings.WriteString("appearance", "customcolors", text);
    return ok;
}

bool TSharedModule::ConfirmAction(const std::string& aSettingsName, const std::string& aCaption,
                                  const std::string& aQuestion) {
    if (!fSettings.ReadBool("warnings", aSettingsName, true)) return true;
    TWarningResult answer =
        fAskWarning(nullptr, aCaption, aQuestion, mtInformation, MB_ICONEXCLAMATION, true);
    if (answer.ModalResult != mrYes) return false;
    fSettings.WriteBool("warnings", aSettingsName, answer.ShowAgain);
    return true;
}

bool TSharedModule::VerifyFontOperation(int64_t aCount, TFontOperation aOperation) {
    std::string verb = FontOperationVerb(aOperation);
    if (aCount >= 5001 && aOperation != service::foUninstall) {
        ShowMessage(foundation::SafeFormat("Cannot %s more than %d fonts at once", {verb, 5000}), mtError);
        return false;
    }
    if (aCount <= 100) return true;
    std::string name;
    if (aOperation == service::foInstall || aOperation == service::foInstallSmart) name = "installmanyfonts";
    if (aOperation == service::foLoad) name = "loadmanyfonts";
    if (aOperation == service::foUninstall) name = "uninstallmanyfonts";
    return ConfirmAction(
        name, foundation::SafeFormat("Confirm %s %d fonts", {verb, aCount}),
        foundation::SafeFormat("You are about to %s more than %d fonts. Continue?", {verb, 100}));
}

bool TSharedModule::CheckThisOrSimilarFontIsInstalledOrLoaded(QWidget* aOwner, const std::string& aCaption,
                                                              bool aInstalledOrLoaded) {
    if (aInstalledOrLoaded || !fSettings.ReadBool("warnings", "characteriscopiedfromunactivefont", true))
        return true;
    TWarningResult answer = fAskWarning(
        aOwner, aCaption,
        "Because most applications can only display installed and loaded fonts, it is likely characters from "
        "this font fail to display in other applications, unless you install or load this font. Do you want "
        "to "
        "continue?",
        mtInformation, MB_ICONEXCLAMATION, true);
    if (answer.ModalResult != mrYes) return false;
    fSettings.WriteBool("warnings", "characteriscopiedfromunactivefont", answer.ShowAgain);
    return true;
}

void TSharedModule::Minimize() {
    // Without a tray there would be no way back to a hidden window: it stays minimised.
    if (!tiLettrix || !fSettings.ReadBool("appearance", "minimizetotray", false)) return;
    if (QWidget* main = MainWindow()) main->hide();
    tiLettrix->show();
    if (fSettings.ReadBool("appearance", "firsttray", true)) {
        fSettings.WriteBool("appearance", "firsttray", false);
        tiLettrix->showMessage("Restoring the window.", "Click the system tray icon to restore the window.",
                               QSystemTrayIcon::Information);
    }
}

void TSharedModule::RestoreFromTray() {
    if (tiLettrix) tiLettrix->hide();
    if (QWidget* main = MainWindow()) {
        main->show();
        main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        main->raise();
        main->activateWindow();
    }
}

namespace {

QPalette ThemePalette(int aTheme) {
    // A style of its own only for its palette: the application's style is another object.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    auto set = [&](QColor aWindow, QColor aBase, QColor aText, QColor aButton, QColor aHighlight) {
        palette.setColor(QPalette::Window, aWindow);
        palette.setColor(QPalette::Base, aBase);
        palette.setColor(QPalette::AlternateBase, aWindow);
        palette.setColor(QPalette::WindowText, aText);
        palette.setColor(QPalette::Text, aText);
        palette.setColor(QPalette::ButtonText, aText);
        palette.setColor(QPalette::Button, aButton);
        palette.setColor(QPalette::Highlight, aHighlight);
        palette.setColor(QPalette::HighlightedText, Qt::white);
    };
    switch (aTheme) {
    case 4:
        set(QColor(0xE4, 0xEC, 0xF5), Qt::white, QColor(0x1A, 0x2A, 0x40), QColor(0xD5, 0xE2, 0xF0),
            QColor(0x3A, 0x6E, 0xA5));
        break;
    case 5:
        set(QColor(0xE6, 0xF0, 0xE4), Qt::white, QColor(0x1E, 0x30, 0x1C), QColor(0xD4, 0xE6, 0xD0),
            QColor(0x3C, 0x8A, 0x3A));
        break;
    case 6:
        set(QColor(0x3A, 0x42, 0x4C), QColor(0x2C, 0x33, 0x3B), QColor(0xE6, 0xE9, 0xED),
            QColor(0x47, 0x50, 0x5B), QColor(0x5F, 0x88, 0xB8));
        break;
    default:
        break;
    }
    return palette;
}

} // namespace

void TSharedModule::SetTheme(int aThemeNumber) {
    fThemeIndex = aThemeNumber;
    fSettings.WriteInteger("gui", "theme", aThemeNumber);
    // The four styles of the program: 3 the desktop's own look, 4 blue, 5 green, 6 dark slate.
    // The same style and palette again would only polish and lay out every window once more.
    if (aThemeNumber >= 3 && aThemeNumber <= 6 && qApp) {
        if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create("Fusion"));
        if (const QPalette palette = ThemePalette(aThemeNumber); palette != QApplication::palette())
            QApplication::setPalette(palette);
    }
    const char* names[] = {"acThemeDefault", "acThemeBlue", "acThemeGreen", "acThemeDark"};
    for (int i = 0; i < 4; ++i)
        Action(names[i])->setChecked(aThemeNumber == i + 3);
    if (OnStyleChanged) OnStyleChanged(aThemeNumber);
}

void TSharedModule::DrawRating(QPainter& aCanvas, const TImageList* aRatingImages, const QRect& aRect,
                               Qt::Alignment aAlignment, int aRating, bool aSelected) {
    if (!aRatingImages) return;
    int w = aRatingImages->Size(), h = aRatingImages->Size();
    int x = aRect.left();
    if (aAlignment & Qt::AlignRight) x = aRect.right() + 1 - 5 * w;
    if (aAlignment & Qt::AlignHCenter)
        x = aRect.left() + (aRect.right() + 1 - aRect.left()) / 2 - (5 * w) / 2;
    int y = aRect.top() + (aRect.bottom() + 1 - aRect.top()) / 2 - h / 2;
    for (int image : RatingImages(aRating, aSelected)) {
        if (image >= 0) aCanvas.drawImage(QPoint(x, y), aRatingImages->Image(image));
        x += w;
    }
}

void TSharedModule::BeginProgress(TApplicationProgress*) {
    if (OnTaskbarProgress) OnTaskbarProgress(0, apsNormal);
}

void TSharedModule::EndProgress(TApplicationProgress*) {
    if (OnTaskbarProgress) OnTaskbarProgress(-1, apsNormal);
}

void TSharedModule::Progress(TApplicationProgress*, const std::string&, uint32_t aPercentage) {
    if (OnTaskbarProgress) OnTaskbarProgress(int(aPercentage), apsNormal);
}

void TSharedModule::ProgressState(TApplicationProgress* aSender, TApplicationProgressState aState) {
    if (OnTaskbarProgress) OnTaskbarProgress(aSender ? int(aSender->Progress()) : 0, aState);
}

} // namespace app
