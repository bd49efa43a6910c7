// The "Note" panel (the user's note of the selected fonts, stored on every edit) and the
// "Integrity" panel (the service's findings for the current font, one row per finding).
#pragma once

#include "app/ui/organisingrules.h"
#include "service/payloads/fontsummary.h"

#include <QWidget>

#include <string>
#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace app {

class IOrganisingHost;
class TLettrixTagManager;
enum TFontUsageStatus : uint8_t;

class TNoteFrame : public QWidget {
public:
    TNoteFrame(TLettrixTagManager& aTagManager, IOrganisingHost& aHost, QWidget* aParent = nullptr);
    ~TNoteFrame() override;
    void Loaded();
    void SelectedFontReady(service::TFontSummary* aSummary, int32_t aCollectionId, TFontUsageStatus aStatus,
                           const std::string& aFullName);
    void TagManagerChanged(TLettrixTagManager* aManager);
    QPlainTextEdit* Memo() const { return mmoUserNote; }

private:
    void ShowNote();
    void NoteEdited();

    TLettrixTagManager& fTagManager;
    IOrganisingHost& fHost;
    QPlainTextEdit* mmoUserNote;
    bool fUpdating = false;
};

class TFontIntegrityFrame : public QWidget {
public:
    explicit TFontIntegrityFrame(QWidget* aParent = nullptr);
    void SetSummary(service::TFontSummary* aSummary);
    void SetIntegrity(const std::string& aText);
    std::string fEmptyIntegrityText = kNoIntegrityIssues;
    const std::vector<TIntegrityLine>& Items() const { return fItems; }
    QListWidget* List() const { return vstIntegrity; }

private:
    std::vector<TIntegrityLine> fItems;
    service::TFontSummary* fSummary = nullptr;
    QListWidget* vstIntegrity;
};

} // namespace app
