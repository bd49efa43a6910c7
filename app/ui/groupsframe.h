// The "Groups" panel: the user's virtual groups mixed with the library's folders in one tree,
// rebuilt from the group list the group manager sends after every change; and the new/edit group
// dialog and the group icon picker it opens.
#pragma once

#include "app/client/groupmanager.h"
#include "app/ui/actioncontrols.h"
#include "app/ui/groupstree.h"
#include "service/payloads/fontoperation.h"

#include <QAbstractItemModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolBar;
class QTreeView;

namespace app {

class IOrganisingHost;
class TLettrixChangeNotifier;
class TLettrixFontOperator;
class TLettrixLibraryManager;
class TLettrixSettings;

// Draws a row's caption and, at its right, a count, as every organising panel shows them.
void DrawCaptionWithCount(QPainter& aPainter, const QString& aCaption, const QString& aCount, const QRect& aRect);

// The row painter of the organising lists: Qt::DisplayRole is the caption, kCountRole the count text.
// A panel's action with its caption, hint and image (-1: none), kept in aActions by name.
QAction* NewPanelAction(QWidget* aOwner, std::map<std::string, QAction*>& aActions, const char* aName,
                        const char* aCaption, const char* aHint, int aImage, std::function<void()> aDo);

class TCaptionWithCountDelegate : public QStyledItemDelegate {
public:
    static constexpr int kCountRole = Qt::UserRole + 1;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
};

class TGroupsModel : public QAbstractItemModel {
public:
    TGroupsModel(TGroupTree& aTree, QObject* aParent) : QAbstractItemModel(aParent), fTree(aTree) {}
    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent) const override;
    QModelIndex parent(const QModelIndex& aChild) const override;
    int rowCount(const QModelIndex& aParent) const override;
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& aIndexes) const override;

    TGroupNode* Node(const QModelIndex& aIndex) const;
    QModelIndex IndexOf(TGroupNode* aNode) const;
    void Reset(const std::function<void()>& aChange) {
        beginResetModel();
        aChange();
        endResetModel();
    }
    // Takes aNode out of the tree.
    void Remove(TGroupNode* aNode) {
        TGroupNode* parent = aNode->Parent;
        const int row = aNode->Row();
        beginRemoveRows(IndexOf(parent), row, row);
        parent->Children.erase(parent->Children.begin() + row);
        endRemoveRows();
    }
    bool fRecursive = true;

private:
    TGroupTree& fTree;
};

class TGroupsFrame : public QWidget {
public:
    TGroupsFrame(TLettrixGroupManager& aGroupManager, IOrganisingHost& aHost, QWidget* aParent = nullptr);
    ~TGroupsFrame() override;
    // Optional partners: the library manager (folders), the font operator (whole-group
    // operations and font drops on folders), the settings and the change notifier.
    void SetLibraryManager(TLettrixLibraryManager* aLibraryManager) { fLibraryManager = aLibraryManager; }
    void SetFontOperator(TLettrixFontOperator* aFontOperator) { fFontOperator = aFontOperator; }
    void SetSettings(TLettrixSettings* aSettings);
    void SetChangeNotifier(TLettrixChangeNotifier* aNotifier);
    // Asks for the group list.
    void Loaded();

    service::TGroupItem* GetCurrentGroup() const;
    void RequestReady(TLettrixGroupManagerReadyParms& aParms, bool& aAccepted);
    void ProcessRequest(service::TDBResultSet& aSet);
    void PerformSelectedGroupOperation(service::TFontOperation aOperation);
    // The new/edit dialog runs through this; tests answer it (true: OK, the item filled).
    std::function<bool(bool aEdit, service::TGroupItem& aItem)> RunGroupDialog;
    // The shared module's add-folder action.
    std::function<void()> OnAddFolder;

    // Drops as the view delivers them.
    bool CanDrop(const QMimeData* aData, TGroupNode* aTarget, TGroupDropPos aPos, bool aCtrl);
    bool Drop(const QMimeData* aData, TGroupNode* aTarget, TGroupDropPos aPos, bool aCtrl);
    void DeleteFlow();
    // The main window's edit commands on the tree: Paste onto a group, Delete of a group or folder.
    void GetSupportedActions(TCtrlActions& aActions) const;
    void DoSupportedAction(TCtrlAction aAction, bool& aHandled);
    // The fonts on the clipboard added to (copied) or moved into (cut) the current group.
    void PasteGroupFonts();
    void AddGroup(uint32_t aParent);
    void EditGroup();
    void MoveSelected(bool aUp);
    void UpdateActions();

    QTreeView* Tree() const { return fTree; }
    TGroupTree& Groups() { return fGroups; }
    TGroupsModel& Model() { return *fModel; }
    QAction* Action(const std::string& aName) const { return fActions.at(aName); }
    void SelectGroup(uint32_t aGroupId);

protected:
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    void BuildActions();
    void ShowGroup(TGroupNode* aNode);
    void Entered();
    void GroupChanged(uint32_t aSourceGroup, uint32_t aDestGroup);
    QAction* NewAction(const char* aName, const char* aCaption, const char* aHint, int aImage,
                       std::function<void()> aDo);
    bool Recursive() const;
    int SelectedCount() const;

    TLettrixGroupManager& fGroupManager;
    IOrganisingHost& fHost;
    TLettrixLibraryManager* fLibraryManager = nullptr;
    TLettrixFontOperator* fFontOperator = nullptr;
    TLettrixSettings* fSettings = nullptr;
    TLettrixChangeNotifier* fNotifier = nullptr;
    int fGroupChangeId = 0;
    int32_t fShownRequestId = -1;
    TGroupTree fGroups;
    TGroupsModel* fModel;
    QTreeView* fTree;
    QToolBar* fToolbar;
    std::map<std::string, QAction*> fActions;
};

enum TNewGroupFormStyle { fsNew, fsEdit };

class TNewGroupForm : public QDialog {
public:
    TNewGroupForm(TNewGroupFormStyle aStyle, QWidget* aParent = nullptr);
    void FromGroupItem(const service::TGroupItem& aItem);
    void ToGroupItem(service::TGroupItem& aItem) const;
    QLineEdit* edGroupName;
    QPlainTextEdit* mmoDescription;
    QLabel* imgIcon;
    QPushButton* btnOK;
    int fIconIndex = 0;
    void UpdateControls();
};

class TSelectIconForm : public QDialog {
public:
    explicit TSelectIconForm(QWidget* aParent = nullptr);
    void SetIconIndex(int aIndex);
    int GetIconIndex() const;
    QTableWidget* vstIcons;
};

} // namespace app
