// The commands every menu, toolbar and panel shares: one action per command with its caption,
// hint, image name and shortcut, and the module-wide state the window and the panels read.
#pragma once

#include "app/ui/appprogress.h"
#include "app/ui/taskbarprogress.h"

#include <QObject>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAction;
class QIcon;

namespace app {

struct TActionDef {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* Hint;  // "short|long": the tool tip, then the status-bar text
    const char* Image; // name in the 16-pixel image list
    const char* ShortCut;
    bool Checkable = false;
};

// The icon of an image-list name; empty for an unknown name.
QIcon ActionIcon(const std::string& aImage);

// Every action in the order of the action list.
const std::vector<TActionDef>& SharedActionDefs();

class TSharedModule : public QObject {
public:
    explicit TSharedModule(QObject* aParent = nullptr);
    ~TSharedModule() override;

    // The one instance, while it lives.
    static TSharedModule* SharedModule() { return fInstance; }

    // Null for a name that is no action of the list.
    QAction* Action(const std::string& aName) const;
    const std::vector<QAction*>& Actions() const { return fActions; }

    // The main window's action update; run by RefreshControlActions.
    std::function<void()> fOnMainActionListUpdate;
    void RefreshControlActions();

    TApplicationProgress& AppProgress() { return fAppProgress; }
    TTaskbarProgress& TaskbarProgress() { return fTaskbarProgress; }

    // The theme by number (3 default, 4 blue, 5 green, 6 dark); others are ignored.
    void SetTheme(int aIndex);
    int fThemeIndex = 3;

private:
    static TSharedModule* fInstance;
    std::vector<QAction*> fActions;
    std::map<std::string, QAction*> fByName;
    TApplicationProgress fAppProgress;
    TTaskbarProgress fTaskbarProgress;
};

} // namespace app
