// The "Tags" panel: every tag, marked by whether all, some or none of the selected fonts carry
// it; tags are added and removed from here, by a click, by dropping fonts on a tag or by editing
// the selection's tags as text.
#pragma once

#include "app/client/taglist.h"
#include "service/payloads/fontsummary.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QAction;
class QPlainTextEdit;
class QSplitter;
class QToolBar;

namespace app {

class IOrganisingHost;
class TLettrixSettings;
class TLettrixTagManager;
class TTagListModel;
class TTagListView;
enum TFontUsageStatus : uint8_t;

class TCategorizationFrame : public QWidget {
public:
    TCategorizationFrame(TLettrixTagManager& aTagManager, IOrganisingHost& aHost, TLettrixSettings* aSettings,
                         QWidget* aParent = nullptr);
    ~TCategorizationFrame() override;
    void Loaded();
    // The selected-font handler's event.
    void SelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                           const std::string& aFullName);
    void TagManagerChanged(TLettrixTagManager* aManager);

    // Enter in the text editor.
    void ApplyText();
    void AddSelected();
    void RemoveSelected();
    void NewTag();
    void ClickImage(TTagListEntry& aEntry, bool aCtrl);
    void FontsDropped(TTagListEntry& aEntry, const foundation::TCardinalList& aFontIds);
    void SortBy(int aColumn);

    // The add-tag dialog and the tag manager run through these; tests answer them.
    std::function<bool(std::string& aName)> RunAddTag;
    std::function<void(int32_t aTagId)> OpenTagManager;

    TTagList& Tags() { return fTagList; }
    QPlainTextEdit* Editor() const { return fEditor; }
    TTagListView* List() const { return fList; }
    QAction* Action(const std::string& aName) const { return fActions.at(aName); }

private:
    bool Confirm(size_t aFontCount);
    void Recompute();
    void Redisplay();
    void SetEnabledState(bool aEnabled);
    QAction* NewAction(const char* aName, const char* aCaption, const char* aHint, int aImage, std::function<void()> aDo);

    TLettrixTagManager& fTagManager;
    IOrganisingHost& fHost;
    TLettrixSettings* fSettings;
    TTagList fTagList{true};
    foundation::TCardinalList fSelectedIds;
    int fSortColumn = 1;
    bool fDescending = true;
    bool fShowText = false;
    bool fEnabled = false;
    TTagListModel* fModel;
    TTagListView* fList;
    QPlainTextEdit* fEditor;
    QSplitter* fSplitter;
    QToolBar* fToolbar;
    std::map<std::string, QAction*> fActions;
};

} // namespace app
