// The docking panel that lists the service's predefined views and the user's custom views; it
// shows the focused view in the font list and creates, edits, renames and deletes custom views.
#pragma once

#include "app/client/viewgenerator.h"
#include "app/fontlist/panel/viewdefinition.h"

#include <QFrame>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

class TLettrixStatistics;
class TSharedModule;
class TViewEditorForm;

enum TViewPanelNodeType { ntUnknown, ntSection, ntSysView, ntUserView, ntDynView, ntDynViewEntry };

struct TViewsPanelNode {
    TViewPanelNodeType NodeType = ntUnknown;
    std::string Caption;
    std::string Data1;
};

class TViewsPanel : public QFrame {
public:
    TViewsPanel(TLettrixViewGenerator& aViewGen, IViewTarget* aTarget, TLettrixStatistics* aStatistics,
                TSharedModule* aShared, QWidget* aOwner = nullptr);
    ~TViewsPanel() override;

    // Reloads the custom views (after a saved view was compiled).
    void Refresh();
    void SetTarget(IViewTarget* aTarget) { fTarget = aTarget; }

    TViewsPanelNode NodeOf(QTreeWidgetItem* aItem) const;
    QTreeWidget* Tree() const { return vdtViews; }
    QTreeWidgetItem* SysNode() const { return fSysNode; }
    QTreeWidgetItem* UsrNode() const { return fUsrNode; }
    QAction* acNewuserView = nullptr;
    QAction* acDeleteView = nullptr;
    QAction* acEditView = nullptr;
    QAction* acRenameView = nullptr;
    void alViewActionsUpdate();
    // The column-1 text of a node: the font count of %active% and %library%.
    std::string CountText(QTreeWidgetItem* aItem) const;
    bool IsValidViewName(const std::string& aName);
    bool CustomViewExists(const std::string& aName) const;

    // What the commands ask and show; tests answer them.
    std::function<bool()> ConfirmDelete;
    std::function<void(const std::string&)> ShowError;
    // Runs a modal dialog; tests drive the dialog and return its result.
    std::function<int(QDialog&)> RunModal;
    // The editor of acNewuserView and acEditView, created for one run.
    std::function<void(TViewEditorForm&)> OnEditorShown;
    // For the rename command: the dialog is filled, then handed here.
    std::function<int(QDialog&)> RunRename;

    void NewView();
    void EditView();
    void DeleteView();
    void RenameView();

private:
    void ViewListReady(TLettrixViewGeneratorReadyParms& aParms, bool& aAccepted);
    TViewGeneratorReadyCallBack ListCallBack() {
        return TViewGeneratorReadyCallBack::Of<&TViewsPanel::ViewListReady>(this);
    }
    void FillSection(service::TVirtualResultSet* aSet, TViewPanelNodeType aType, QTreeWidgetItem* aSection);
    void FocusFirstPredefined();
    void FocusChanged(QTreeWidgetItem* aItem);
    void StatisticsChanged();
    QTreeWidgetItem* Focused() const;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

    QTreeWidgetItem* fSysNode = nullptr;
    QTreeWidgetItem* fDynNode = nullptr;
    QTreeWidgetItem* fUsrNode = nullptr;
    TLettrixViewGenerator& fViewGen;
    IViewTarget* fTarget;
    TLettrixStatistics* fStatistics;
    TSharedModule* fShared;
    bool fDeletingView = false;
    int32_t fFontCountActive = 0;
    // When the predefined list was last asked for: a list that came back empty, or never came (the
    // service still busy with its first catalogue), is asked for again as the statistics move on.
    std::chrono::steady_clock::time_point fSysRequested{};
    int32_t fFontCountLibrary = 0;
    int fStatisticsListener = 0;
    QTreeWidget* vdtViews = nullptr;
    QToolBar* tbViewsPanel = nullptr;
    QMenu* pmPopupMenu = nullptr;
};

} // namespace app
