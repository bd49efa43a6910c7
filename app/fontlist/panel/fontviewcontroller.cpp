#include "app/fontlist/panel/fontviewcontroller.h"

#include "app/fontlist/fonttreeview.h"
#include "platform/system.h"
#include "service/payloads/changenotification.h"

#include <algorithm>

namespace app {

TFontViewController::TFontViewController(IFontViewSource* aViews, TVirtualFontTreeView& aTree,
                                         TFontViewControllerHooks aHooks)
    : fViews(aViews), fTree(aTree), fHooks(std::move(aHooks)) {}

TFontViewController::~TFontViewController() {
    if (fViews) fViews->AbortRequests(ReadyCallBack());
}

void TFontViewController::FollowSelection(const std::function<void()>& aChange) {
    if (fHooks.FollowSelection)
        fHooks.FollowSelection(aChange);
    else
        aChange();
}

// A request for another view makes the replies still out stale: they are dropped unread rather
// than read (a whole catalogue's rows) only to be turned away. A reply the views panel waits for
// is still taken.
void TFontViewController::DropSupersededRequests(bool aSameView) {
    if (aSameView || fViewsPanelRefreshId != 0 || !fViews) return;
    fViews->AbortRequests(ReadyCallBack());
}

void TFontViewController::BeginRequest(int32_t aRequestId, bool aSameView) {
    fReqdViewId = uint32_t(aRequestId);
    if (!aSameView) fCurrViewId = aRequestId;
    // The view's own request reads the library as it is now.
    fLibraryRefreshId = 0;
    fLibraryRefreshDue = false;
    SetLoaderAction(laLoaderPreShow);
    SetPanelCaption(fCaption + " (loading...)");
}

void TFontViewController::SetNamedView(const std::string& aDisplayName, const std::string& aViewName,
                                       bool aForce) {
    const TCurrentViewStyle style = aViewName == "%active%" ? cvsActive : cvsNamed;
    fTree.SetHideNotActive(style == cvsActive);
    const bool same = style == fViewStyle && aDisplayName == fDispName && aViewName == fViewName;
    if (same && !aForce) return;
    if (!fViews) return;
    fViewStyle = style;
    if (!aForce) fNewViewId = true;
    DropSupersededRequests(same);
    const int32_t id = style == cvsActive ? fViews->RequestActiveView(ReadyCallBack())
                                          : fViews->RequestNamedView(ReadyCallBack(), aViewName);
    fViewName = aViewName;
    fDispName = aDisplayName;
    fCaption = "View > " + aDisplayName;
    fGroupData.GroupId = 0;
    fGroupData.KeepInSync = false;
    fGroupData.Networked = false;
    BeginRequest(id, same);
}

void TFontViewController::SetGroupView(const std::string& aDisplayName, const TGroupViewData& aGroupData,
                                       bool aForce) {
    const bool same = fViewStyle == cvsGroup && fGroupData.GroupId == aGroupData.GroupId &&
                      fGroupData.Recursive == aGroupData.Recursive;
    if (same && !aForce) {
        // The group shown was renamed: its fonts are the same, its caption follows.
        if (aDisplayName != fDispName) {
            fDispName = aDisplayName;
            fCaption = "Group > " + aDisplayName;
            FontCountChanged(uint32_t(fTree.FontCount()));
        }
        return;
    }
    if (!fViews) return;
    if (!aForce) fNewViewId = true;
    fGroupData = aGroupData;
    DropSupersededRequests(same);
    const int32_t id =
        fViews->RequestGroupView(ReadyCallBack(), int32_t(aGroupData.GroupId), aGroupData.Recursive);
    fViewStyle = cvsGroup;
    fDispName = aDisplayName;
    fCaption = "Group > " + aDisplayName;
    fTree.SetHideNotActive(false);
    BeginRequest(id, same);
}

void TFontViewController::SetCompileView(const std::string& aDisplayName, const std::string& aSource,
                                         const std::string& aTitle, bool aOnViewReadyRefreshViewsPanel) {
    if (!fViews) return;
    const bool same = aDisplayName == fDispName && fViewName == "%current%";
    fNewViewId = true;
    DropSupersededRequests(same);
    const int32_t id = fViews->CompileView(aDisplayName, aSource, ReadyCallBack());
    if (aOnViewReadyRefreshViewsPanel) fViewsPanelRefreshId = uint32_t(id);
    fViewName = "%current%";
    fSource = aSource;
    fViewStyle = cvsNamed;
    fDispName = aDisplayName;
    fCaption = aTitle.empty() ? aDisplayName : aDisplayName + " > " + aTitle;
    fGroupData.GroupId = 0;
    fGroupData.KeepInSync = false;
    fTree.SetHideNotActive(false);
    BeginRequest(id, same);
}

// The service keeps no compiled view between requests: a refresh compiles the source again, as
// an update of the view shown.
void TFontViewController::RecompileView() {
    if (!fViews) return;
    const int32_t id = fViews->CompileView(fDispName, fSource, ReadyCallBack());
    BeginRequest(id, true);
}

void TFontViewController::SetTagView(const std::string& aDisplayName, const std::string& aSource) {
    SetCompileView(aDisplayName, aSource, "", false);
    fViewStyle = cvsTag;
}

void TFontViewController::Refresh() {
    switch (fViewStyle) {
    case cvsActive:
    case cvsNamed:
        if (fViewName == "%current%")
            RecompileView();
        else
            SetNamedView(fDispName, fViewName, true);
        break;
    case cvsGroup:
        SetGroupView(fDispName, fGroupData, true);
        break;
    case cvsTag:
        RecompileView();
        break;
    case cvsNone:
        break;
    }
}

void TFontViewController::ViewReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted) {
    if (fViewsPanelRefreshId != 0 && fViewsPanelRefreshId == uint32_t(aParms.ViewId())) {
        fViewsPanelRefreshId = 0;
        if (fHooks.RefreshViewsPanel) fHooks.RefreshViewsPanel();
    }
    aAccepted = false;
    const bool libraryRefreshAnswered =
        fLibraryRefreshId != 0 && uint32_t(aParms.ViewId()) >= fLibraryRefreshId;
    if (libraryRefreshAnswered) {
        fLibraryRefreshId = 0;
        // Changes heard while it was out wait their turn.
        if (fLibraryRefreshDue) {
            const auto wait = std::chrono::milliseconds(kLibraryRefreshMs) - (Now() - fLibraryRefreshAt);
            if (fHooks.LibraryRefreshLater)
                fHooks.LibraryRefreshLater(
                    std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count())));
        }
    }
    if (aParms.ViewId() < fCurrViewId) return;
    fCurrViewId = aParms.ViewId();
    // The tree owns the sets from here; a reply without sets empties the tree.
    aAccepted = true;
    std::unique_ptr<TFontDataSet> data = aParms.TakeFontData();
    // A reply read as a plain result set is copied into the tree's rows.
    if (!data && aParms.StaticSet()) data = TFontDataSet::FromResultSet(*aParms.StaticSet());
    std::unique_ptr<TFontInfoSet> info(aParms.DynamicSet() ? aParms.TakeDynamicSet().release() : nullptr);
    const bool newView = uint32_t(aParms.ViewId()) == fReqdViewId && fNewViewId;
    // While a catalogue is built most library changes leave the view's rows as they were: such a
    // reply leaves the tree alone rather than building it again.
    if (libraryRefreshAnswered && !newView && SameAsShown(data.get(), info.get())) {
        data.reset();
        info.reset();
        ReapplyChangesInFlight(uint32_t(aParms.ViewId()));
        FontCountChanged(uint32_t(fTree.FontCount()));
        SetLoaderAction(laLoaderPreHide);
        return;
    }
    if (newView) {
        {
            const TVirtualFontTreeView::TStructureChangeBatch once(fTree);
            fTree.SetViewData(std::move(data), std::move(info));
            fTree.SelectFirstFont();
        }
        // A view without fonts yet (the library is still being read) is rebuilt by its next reply
        // too, so that it shows its first fonts from the top with the first one focused.
        fNewViewId = fTree.FontCount() == 0;
        if (fHooks.SelectionChanged) fHooks.SelectionChanged();
    } else {
        FollowSelection([&] { fTree.UpdateViewData(std::move(data), std::move(info)); });
    }
    // Reading and building a large view frees as much as the view itself holds (the replaced
    // rows, the sort structures): handed back at once, not kept by the allocator.
    constexpr int kReleaseFreedAfterRows = 20000;
    if (fTree.DataSet() && fTree.DataSet()->RowCount() >= kReleaseFreedAfterRows)
        platform::ReleaseFreedMemory();
    ReapplyChangesInFlight(uint32_t(aParms.ViewId()));
    if (fViewStyle == cvsTag && fHooks.TagViewReady) fHooks.TagViewReady(aParms.TagSet());
    SetLoaderAction(laLoaderPreHide);
}

bool TFontViewController::SameAsShown(const TFontDataSet* aData, const TFontInfoSet* aInfo) const {
    if (!aData || !fTree.DataSet() || !aData->SameValues(*fTree.DataSet())) return false;
    if (!aInfo || !fTree.InfoSet()) return !aInfo && !fTree.InfoSet();
    return aInfo->SameValues(*fTree.InfoSet());
}

void TFontViewController::SetLoaderAction(TLoaderAction aAction) {
    fLoaderAction = aAction;
    if (fHooks.LoaderActionChanged) fHooks.LoaderActionChanged(aAction);
}

void TFontViewController::LoaderTimer() {
    if (fLoaderAction == laLoaderPreShow)
        SetLoaderAction(laLoaderShowing);
    else if (fLoaderAction == laLoaderPreHide)
        SetLoaderAction(laLoaderHidden);
}

void TFontViewController::SetPanelCaption(const std::string& aText) {
    std::string escaped;
    for (char c : aText) {
        escaped += c;
        if (c == '&') escaped += '&';
    }
    fPanelCaption = escaped;
    if (fHooks.CaptionChanged) fHooks.CaptionChanged(fPanelCaption);
}

void TFontViewController::FontCountChanged(uint32_t aCount) {
    SetPanelCaption(fCaption + " (" + std::to_string(aCount) + ")");
}

void TFontViewController::UserDataChanged(const std::string& aChanges) {
    if (fReqdViewId > fAnsweredViewId) fChangesInFlight.push_back(aChanges);
    ApplyUserDataChanges(aChanges);
}

void TFontViewController::ApplyUserDataChanges(const std::string& aChanges) {
    if (!fTree.InfoSet()) return;
    service::TChangeNotificationList changes;
    changes.DeSerialize(aChanges);
    bool avail = false, active = false;
    FollowSelection([&] {
        fTree.ApplyChanges(changes, avail, active);
        fTree.InfoSetChanged(avail, active);
    });
    if (fHooks.Repaint) fHooks.Repaint();
}

// The service reads a view before it answers; a change it announced meanwhile is missing from the
// reply. Each notification carries the new values, so applying them again in order is safe.
void TFontViewController::ReapplyChangesInFlight(uint32_t aReplyId) {
    fAnsweredViewId = std::max(fAnsweredViewId, aReplyId);
    std::vector<std::string> changes = fChangesInFlight;
    if (fAnsweredViewId >= fReqdViewId) fChangesInFlight.clear();
    for (const std::string& change : changes)
        ApplyUserDataChanges(change);
}

void TFontViewController::LibraryChanged() {
    // A group view too: the refresh that found a library folder's file gone marks its font
    // unavailable and says no more than that the library changed.
    if (fViewStyle != cvsNamed && fViewStyle != cvsGroup) return;
    fLibraryRefreshDue = true;
    if (fLibraryRefreshId != 0) return; // asked again once the read out is answered
    const auto since = Now() - fLibraryRefreshAt;
    const auto wait = std::chrono::milliseconds(kLibraryRefreshMs) - since;
    if (fLibraryRefreshAt != std::chrono::steady_clock::time_point{} && wait > std::chrono::milliseconds(0)) {
        if (fHooks.LibraryRefreshLater)
            fHooks.LibraryRefreshLater(int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
        return;
    }
    RefreshForLibrary();
}

void TFontViewController::LibraryRefreshTimer() {
    if (!fLibraryRefreshDue || fLibraryRefreshId != 0) return;
    if (fViewStyle != cvsNamed && fViewStyle != cvsGroup) return;
    RefreshForLibrary();
}

void TFontViewController::RefreshForLibrary() {
    fLibraryRefreshDue = false;
    fLibraryRefreshAt = Now();
    const uint32_t before = fReqdViewId;
    Refresh();
    if (fReqdViewId != before) fLibraryRefreshId = fReqdViewId;
}

std::chrono::steady_clock::time_point TFontViewController::Now() const {
    return fHooks.Now ? fHooks.Now() : std::chrono::steady_clock::now();
}

} // namespace app
