// The font list's requests and replies, without widgets: which view is asked for (named, active,
// group, compiled, tag), which reply still counts once another view was asked for, how a reply
// reaches the tree, the change notifications heard while a request was out, the loading
// indicator's states and the caption. The font list panel shows what it decides.
#pragma once

#include "app/client/viewgenerator.h"
#include "app/fontlist/loaderaction.h"
#include "app/ui/organisinghost.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace service {
class TVirtualResultSet;
}

namespace app {

class TVirtualFontTreeView;

enum TCurrentViewStyle : uint8_t { cvsNone, cvsActive, cvsNamed, cvsGroup, cvsTag };

// What the panel asks of the view generator; the module stands behind it in the program.
class IFontViewSource {
public:
    virtual ~IFontViewSource() = default;
    virtual int32_t RequestActiveView(TViewGeneratorReadyCallBack aCallBack) = 0;
    virtual int32_t RequestNamedView(TViewGeneratorReadyCallBack aCallBack, const std::string& aName) = 0;
    virtual int32_t RequestGroupView(TViewGeneratorReadyCallBack aCallBack, int32_t aGroupId,
                                     bool aRecursive) = 0;
    virtual int32_t CompileView(const std::string& aName, const std::string& aSource,
                                TViewGeneratorReadyCallBack aCallBack) = 0;
    virtual void AbortRequests(const TViewGeneratorReadyCallBack& aCallBack) = 0;
};

// What the controller tells its panel. Unset members do nothing.
struct TFontViewControllerHooks {
    // The loading indicator's new state: the panel runs its 400 ms and 100 ms timers and shows or
    // hides the indicator; a timer that runs out calls LoaderTimer.
    std::function<void(TLoaderAction aAction)> LoaderActionChanged;
    // The caption as the docking panel shows it ("&" doubled).
    std::function<void(const std::string& aPanelCaption)> CaptionChanged;
    // A new view's first fonts were selected.
    std::function<void()> SelectionChanged;
    // Runs a change of the tree's rows keeping the selection reported.
    std::function<void(const std::function<void()>& aChange)> FollowSelection;
    // The list repaints after change notifications.
    std::function<void()> Repaint;
    // The views panel reloads its custom views.
    std::function<void()> RefreshViewsPanel;
    // A tag view's tag set, for the tag search panel.
    std::function<void(service::TVirtualResultSet* aTagSet)> TagViewReady;
    // Calls LibraryRefreshTimer after the delay (a single-shot timer: a later call replaces it).
    std::function<void(int aDelayMs)> LibraryRefreshLater;
    // The time; the steady clock when unset.
    std::function<std::chrono::steady_clock::time_point()> Now;
};

class TFontViewController {
public:
    TFontViewController(IFontViewSource* aViews, TVirtualFontTreeView& aTree,
                        TFontViewControllerHooks aHooks);
    ~TFontViewController();
    TFontViewController(const TFontViewController&) = delete;
    TFontViewController& operator=(const TFontViewController&) = delete;

    void SetNamedView(const std::string& aDisplayName, const std::string& aViewName, bool aForce);
    void SetGroupView(const std::string& aDisplayName, const TGroupViewData& aGroupData, bool aForce);
    void SetCompileView(const std::string& aDisplayName, const std::string& aSource,
                        const std::string& aTitle, bool aOnViewReadyRefreshViewsPanel);
    void SetTagView(const std::string& aDisplayName, const std::string& aSource);
    void Refresh();
    // The reply of a request (main thread).
    void ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted);
    TViewGeneratorReadyCallBack ReadyCallBack() {
        return TViewGeneratorReadyCallBack::Of<&TFontViewController::ViewReady>(this);
    }

    // A change notification of the user data; kept for the replies still out.
    void UserDataChanged(const std::string& aChanges);
    void LibraryChanged();
    // The delay LibraryRefreshLater asked for ran out.
    void LibraryRefreshTimer();
    void FontCountChanged(uint32_t aCount);

    // Who hears of a saved view's first reply (the views panel reloads its custom views) and of a
    // tag view's tag set (the tag search panel); unset, nobody.
    void SetRefreshViewsPanel(std::function<void()> aRefresh) {
        fHooks.RefreshViewsPanel = std::move(aRefresh);
    }
    void SetTagViewReady(std::function<void(service::TVirtualResultSet* aTagSet)> aReady) {
        fHooks.TagViewReady = std::move(aReady);
    }

    void SetLoaderAction(TLoaderAction aAction);
    // The panel's indicator timer ran out.
    void LoaderTimer();

    TCurrentViewStyle ViewStyle() const { return fViewStyle; }
    const TGroupViewData& GroupData() const { return fGroupData; }
    TLoaderAction LoaderAction() const { return fLoaderAction; }
    const std::string& Caption() const { return fCaption; }
    const std::string& PanelCaption() const { return fPanelCaption; }
    void SetPanelCaption(const std::string& aText);
    uint32_t RequestedViewId() const { return fReqdViewId; }

private:
    void DropSupersededRequests(bool aSameView);
    void BeginRequest(int32_t aRequestId, bool aSameView);
    void RecompileView();
    void ApplyUserDataChanges(const std::string& aChanges);
    void ReapplyChangesInFlight(uint32_t aReplyId);
    void FollowSelection(const std::function<void()>& aChange);
    std::chrono::steady_clock::time_point Now() const;
    void RefreshForLibrary();
    // Whether a reply's sets hold what the tree shows.
    bool SameAsShown(const TFontDataSet* aData, const TFontInfoSet* aInfo) const;

    IFontViewSource* fViews;
    TVirtualFontTreeView& fTree;
    TFontViewControllerHooks fHooks;
    int32_t fCurrViewId = 0;
    uint32_t fReqdViewId = 0;
    uint32_t fViewsPanelRefreshId = 0;
    uint32_t fAnsweredViewId = 0; // the newest reply taken
    // Change notifications heard while a view request was out: its reply may have been read
    // before them, so they are applied again on top of it.
    std::vector<std::string> fChangesInFlight;
    bool fNewViewId = false;
    std::string fCaption = "(No view selected)";
    std::string fPanelCaption;
    TCurrentViewStyle fViewStyle = cvsNone;
    std::string fDispName;
    std::string fViewName;
    std::string fSource; // of the compiled view shown
    TGroupViewData fGroupData;
    TLoaderAction fLoaderAction = laLoaderHidden;
    // While a catalogue is built the library changes several times a second: the view shown is
    // read again at most every kLibraryRefreshMs, never while such a read is still out, and once
    // more after the last change.
    static constexpr int kLibraryRefreshMs = 2000;
    uint32_t fLibraryRefreshId = 0; // the library's refresh still out
    bool fLibraryRefreshDue = false;
    std::chrono::steady_clock::time_point fLibraryRefreshAt{};
};

} // namespace app
