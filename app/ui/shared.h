// The shared data module: the action list with every menu and toolbar command, the tray icon, the
// application progress, the confirmations that guard large font operations, files dropped on the
// window, the theme switch and the rating painter of the font lists.
#pragma once

#include "app/ui/actioncontrols.h"
#include "app/ui/appprogress.h"
#include "app/ui/warning.h"
#include "service/payloads/fontoperation.h"

#include <QObject>
#include <QRect>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QPainter;
class QSystemTrayIcon;
class QMenu;
class QWidget;

namespace app {

class TImageList;
class TLettrixSettings;

using service::TFontOperation;

// The settings the module reads and writes; the program's settings module stands behind it.
class ISharedSettings {
public:
    virtual ~ISharedSettings() = default;
    virtual bool ReadBool(const std::string& aSection, const std::string& aName, bool aDefault) = 0;
    virtual void WriteBool(const std::string& aSection, const std::string& aName, bool aValue) = 0;
    virtual int32_t ReadInteger(const std::string& aSection, const std::string& aName, int32_t aDefault) = 0;
    virtual void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) = 0;
    virtual std::string ReadString(const std::string& aSection, const std::string& aName,
                                   const std::string& aDefault) = 0;
    virtual void WriteString(const std::string& aSection, const std::string& aName,
                             const std::string& aValue) = 0;
};

// ISharedSettings over the program's settings module.
class TLettrixSharedSettings : public ISharedSettings {
public:
    explicit TLettrixSharedSettings(TLettrixSettings& aSettings) : fSettings(aSettings) {}
    bool ReadBool(const std::string& aSection, const std::string& aName, bool aDefault) override;
    void WriteBool(const std::string& aSection, const std::string& aName, bool aValue) override;
    int32_t ReadInteger(const std::string& aSection, const std::string& aName, int32_t aDefault) override;
    void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) override;
    std::string ReadString(const std::string& aSection, const std::string& aName,
                           const std::string& aDefault) override;
    void WriteString(const std::string& aSection, const std::string& aName,
                     const std::string& aValue) override;

private:
    TLettrixSettings& fSettings;
};

// The verb of an operation in the module's texts ("install", "temporary load", ...).
std::string FontOperationVerb(TFontOperation aOperation);

// One entry of the action list.
struct TActionDefinition {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* Hint;  // "short|long" as the status bar and the tool tip show it
    const char* Image; // name in the icon table, empty for none
    const char* Shortcut;
};
const std::vector<TActionDefinition>& SharedActionDefinitions();

// Free target names for a dropped file and its companion (a .PFB beside a .PFM): the names with a
// number inserted before the extension until both are free or both already hold the same bytes.
struct TDropTargets {
    std::filesystem::path Target, CompanionTarget; // companion empty when there is none
    bool AlreadyThere = false;                     // both hold the same content already
    bool Found = true;                             // false when every number up to 99998 is taken
};
TDropTargets FindFreeTargetNames(const std::filesystem::path& aFile, const std::filesystem::path& aCompanion,
                                 const std::filesystem::path& aFolder);
bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b);
// The configuration utility beside the desktop program: in the installed bindir the programs share
// one folder, in the build tree the utility sits in its own folder next to the program's. Empty
// when neither holds it.
std::string QuorlaneProgramFile(const std::string& aProgramFolder);

// The stars of a rating (0 to 100) in five positions: image 16 full, 17 half, 18 empty, or -1
// where nothing is drawn.
std::vector<int> RatingImages(int aRating, bool aSelected);

// Which edit commands the active control allows now.
struct TEditActionFlags {
    bool Cut = false, Copy = false, Paste = false, Delete = false, Ignore = false, SelectAll = false,
         InvertSel = false;
    bool operator==(const TEditActionFlags&) const = default;
};
TEditActionFlags EditActionStates(QWidget* aActiveControl, bool aClipboardHasText,
                                  const TActionControls& aControls);

class TSharedModule : public QObject, public IApplicationProcessListener {
    Q_OBJECT
public:
    explicit TSharedModule(ISharedSettings& aSettings, QObject* aOwner = nullptr);
    ~TSharedModule() override;

    QAction* Action(const std::string& aName) const;
    const std::vector<QAction*>& Actions() const { return fActions; }
    // What an action does; the main window and the panels set the handlers of the commands they
    // serve. An action without a handler does nothing.
    void SetHandler(const std::string& aAction, std::function<void()> aHandler);
    bool HasHandler(const std::string& aAction) const;

    TActionControls& ActionControls() { return *fActionControls; }
    TApplicationProgress& AppProgress() { return *fAppProgress; }
    int ThemeIndex() const { return fThemeIndex; }

    void RefreshControlActions();
    void DoControlAction(TCtrlAction aAction);

    void AddFontFolder(const std::string& aFolder);
    void ProcessDroppedPath(const std::string& aPath);
    void ProcessDroppedFiles(const std::vector<std::string>& aFiles, const std::string& aDestinationFolder);

    bool ColorDialogExecute(uint32_t& aColor);
    bool ConfirmAction(const std::string& aSettingsName, const std::string& aCaption,
                       const std::string& aQuestion);
    bool VerifyFontOperation(int64_t aCount, TFontOperation aOperation);
    bool CheckThisOrSimilarFontIsInstalledOrLoaded(QWidget* aOwner, const std::string& aCaption,
                                                   bool aInstalledOrLoaded);

    void Minimize();
    void RestoreFromTray();
    void SetTheme(int aThemeNumber);
    static void DrawRating(QPainter& aCanvas, const TImageList* aRatingImages, const QRect& aRect,
                    Qt::Alignment aAlignment, int aRating, bool aSelected);

    // Hooks the main window sets.
    std::function<void(bool& aHandled)> fOnMainActionListUpdate;
    std::function<QWidget*()> OnGetMainWindow;
    std::function<void(const std::string& aFolder)> OnShowAddFolderDialog;
    std::function<void()> OnRefreshFolderGroup;
    std::function<void(int aTheme)> OnStyleChanged;
    // The taskbar button's progress (position 0 … 100, or -1 for none) and state.
    std::function<void(int aPosition, TApplicationProgressState aState)> OnTaskbarProgress;
    // Dialogs, replaceable by tests.
    std::function<TWarningResult(QWidget* aOwner, const std::string& aCaption, const std::string& aMessage,
                                 TMsgDlgType aType, int aBeep, bool aYesNo)>
        fAskWarning = ShowWarningDialog;
    std::function<void(const std::string& aMessage, TMsgDlgType aType)> fShowMessage;

    // IApplicationProcessListener: progress on the taskbar button.
    void BeginProgress(TApplicationProgress* aSender) override;
    void EndProgress(TApplicationProgress* aSender) override;
    void Progress(TApplicationProgress* aSender, const std::string& aAction, uint32_t aPercentage) override;
    void ProgressState(TApplicationProgress* aSender, TApplicationProgressState aState) override;

    QSystemTrayIcon* tiLettrix = nullptr;
    QMenu* pmTray = nullptr;

private:
    void CreateActions();
    void ExecuteAction(const std::string& aName);
    void ShowMessage(const std::string& aMessage, TMsgDlgType aType);
    QWidget* MainWindow() const;

    ISharedSettings& fSettings;
    std::unique_ptr<TActionControls> fActionControls;
    std::unique_ptr<TApplicationProgress> fAppProgress;
    int fThemeIndex = 3;
    std::vector<QAction*> fActions;
    std::map<std::string, QAction*> fActionsByName;
    std::map<std::string, std::function<void()>> fHandlers;
    QActionGroup* fThemeGroup = nullptr;
};

// The one instance, set while it lives.
extern TSharedModule* SharedModule;

} // namespace app
