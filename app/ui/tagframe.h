// The "Tag Search" panel: the tags in use, each marked as included in or excluded from a search
// whose matching fonts the font list shows at once; and the list model the tag panels share.
#pragma once

#include "app/client/taglist.h"
#include "service/db/db.h"

#include <QAbstractListModel>
#include <QWidget>

#include <functional>
#include <map>

class QAction;
class QLabel;
class QListView;
class QToolBar;

namespace app {

class IOrganisingHost;
class TLettrixSettings;
class TLettrixTagManager;

QIcon OrganisingIcon(int aIndex);

// A TTagList as rows (in its shown order): name, count (per CountShown) and image (per Image).
class TTagListModel : public QAbstractListModel {
public:
    TTagListModel(TTagList& aList, QObject* aParent) : QAbstractListModel(aParent), fList(aList) {}
    int rowCount(const QModelIndex& aParent) const override { return aParent.isValid() ? 0 : fRows; }
    QVariant data(const QModelIndex& aIndex, int aRole) const override;
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override;
    TTagListEntry* Entry(const QModelIndex& aIndex) const;
    // After the list changed: the rows follow it.
    void Refresh();
    std::function<int(const TTagListEntry&)> Image;
    bool AcceptsDrops = false;
    // The selection's tags show the catalogue count on every row, also on the tags the fonts carry;
    // the search lists show it on unmarked rows only.
    bool CountOnMarkedRows = false;

private:
    TTagList& fList;
    int fRows = 0;
};

// Selection of a tag list kept by tag id across a rebuild.
foundation::TCardinalList SelectedTagIds(QListView& aView, TTagListModel& aModel);
void SelectTagIds(QListView& aView, TTagListModel& aModel, const foundation::TCardinalList& aIds);

// A list view that reports clicks on a row's image and accepts dropped fonts.
class TTagListView;

class TTagFrame : public QWidget {
public:
    TTagFrame(TLettrixTagManager& aTagManager, IOrganisingHost& aHost, TLettrixSettings* aSettings,
              QWidget* aParent = nullptr);
    ~TTagFrame() override;
    void Loaded();
    // The font list's tag view arrived: column 0 tag id, column 1 fonts carrying it.
    void TagViewReady(service::TDBResultSet& aTagSet);
    void TagManagerChanged(TLettrixTagManager* aManager);

    void SetMark(TTagListEntry& aEntry, TTagState aState);
    void ToggleFirstSelected(bool aCtrl);
    void ApplySearch();
    void SortBy(int aColumn);
    void SelectTag(int32_t aTagId);

    // The save-view dialog: true with a name confirmed.
    std::function<bool(std::string& aName)> OnSaveView;

    TTagList& View() { return fView; }
    const std::string& CompileData() const { return fCompileData; }
    QListView* List() const;
    QLabel* NoSearch() const { return fNoSearch; }
    QAction* Action(const std::string& aName) const { return fActions.at(aName); }

private:
    void Redisplay();
    void UpdateSortActions();
    TTagListEntry* FirstSelected() const;
    QAction* NewAction(const char* aName, const char* aCaption, const char* aHint, int aImage, std::function<void()> aDo);

    TLettrixTagManager& fTagManager;
    IOrganisingHost& fHost;
    TLettrixSettings* fSettings;
    TTagList fView{true};
    bool fDirty = true, fFirstTime = true;
    std::string fCompileData = "[fields]\r\ntags=\r\n";
    int32_t fSelectedId = -1;
    int fSortColumn = 2;
    bool fDescending = true;
    TTagListModel* fModel;
    TTagListView* fList;
    QLabel* fNoSearch;
    QToolBar* fToolbar;
    std::map<std::string, QAction*> fActions;
};

} // namespace app
