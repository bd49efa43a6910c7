// The tag manager: the user's whole tag vocabulary with each tag's font count, where tags are
// created, renamed, deleted, merged and cleaned up; and the two dialogs that ask for a tag name.
#pragma once

#include "app/client/taglist.h"
#include "app/ui/sizedialog.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>

class QAction;
class QGroupBox;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QToolBar;

namespace app {

class TLettrixSettings;
class TLettrixTagManager;
class TTagListModel;

using TValidateMethod = std::function<bool(const std::string& aName)>;

class TAddTagForm : public QDialog {
public:
    TAddTagForm(TValidateMethod aIsValidNameCheck, QWidget* aParent = nullptr);
    void Initialize() {}
    // The trimmed name.
    std::string TagName() const;
    // OK: closes only when the trimmed name passes the check.
    void TryAccept();
    QLineEdit* edTag;

private:
    TValidateMethod fIsValidNameCheck;
};

class TRenameTagForm : public QDialog {
public:
    TRenameTagForm(TValidateMethod aIsValidNameCheck, QWidget* aParent = nullptr);
    void Initialize(const std::string& aCurrentName, const std::string& aCaptionWord);
    std::string TagName() const;
    void TryAccept();
    QLineEdit* edTag;
    QGroupBox* gbName;

private:
    TValidateMethod fIsValidNameCheck;
    std::string fInitialTag;
};

class TTagManagerForm : public TAbstractSizeDialog {
public:
    TTagManagerForm(TLettrixTagManager& aTagManager, TLettrixSettings* aSettings, QWidget* aParent = nullptr);
    ~TTagManagerForm() override;
    // Selects the tag aTagId (when 0 or more).
    void Initialize(int32_t aTagId);
    void PrepareScreenshot() {}

    // The name rules checked against the dialog's list; shows the failing rule's message.
    bool IsValidName(const std::string& aName);
    void LoadList();
    void TagManagerChanged(TLettrixTagManager* aManager);
    void SortBy(int aColumn);
    void UpdateActions();

    // The dialogs and questions run through these; tests answer them.
    std::function<bool(std::string& aName)> RunAddTag;
    std::function<bool(const std::string& aInitial, std::string& aName)> RunRenameTag;
    std::function<bool(const std::string& aText)> Ask;
    std::function<void(const std::string& aText)> ShowError;

    TTagList& View() { return fView; }
    QListView* List() const { return fList; }
    QProgressBar* Loading() const { return fLoading; }
    QAction* Action(const std::string& aName) const { return fActions.at(aName); }

private:
    void Busy();
    QAction* NewAction(const char* aName, const char* aCaption, const QKeySequence& aKey, std::function<void()> aDo);

    TLettrixTagManager& fTagManager;
    TLettrixSettings* fSettings;
    TTagList fView{true};
    foundation::TCardinalList fSelectedIds;
    int fSortColumn = 2;
    bool fDescending = true;
    TTagListModel* fModel;
    QListView* fList;
    QProgressBar* fLoading;
    QToolBar* fToolbar;
    std::map<std::string, QAction*> fActions;
};

} // namespace app
