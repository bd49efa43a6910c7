// The service's settings store, kept in the table "settings" of the main database: loaded whole
// at creation, written back change by change.
#pragma once

#include "foundation/synchronisation.h"
#include "service/db/db.h"
#include "service/payloads/settings.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace service {

class TMREWSynchronizer;
class TMREWSClient;
class TSQLite3Connection;

class TCorvaneDBSettings : public TCustomSettings {
public:
    explicit TCorvaneDBSettings(TMREWSynchronizer& aSynchronizer);
    ~TCorvaneDBSettings() override;
    FOUNDATION_CLASS(TCorvaneDBSettings);
    int GetLogTag() const override;
    static void SetLogTag(int aTag);

    // The full form, built under the store's lock; kept until the next change, so that asking
    // again copies it without the lock.
    std::string GetSettingsData();
    // The same when it is kept or the lock is free at once; false, without waiting, while another
    // thread holds the lock (a save may hold it across a database write) and no form is kept.
    bool TryGetSettingsData(std::string& aData);
    // Writes what changed. A failed save rolls back and keeps every change marked, so the next
    // save writes it again.
    void SaveChanges() override;
    // The change form of a client, applied and saved under the store's lock.
    void DeserializeDirty(const std::string& aData);

    bool ReadStringEx(const std::string& aSection, const std::string& aName, std::string& aValue) override;
    bool SectionExists(const std::string& aName) override;
    void WriteString(const std::string& aSection, const std::string& aName,
                     const std::string& aValue) override;
    void DeleteSection(const std::string& aSection) override;
    void BeginUpdate() override;
    void EndUpdate() override;

    // A holder of the lock may change the sections directly: the kept form goes.
    void Acquire() {
        fLock.Acquire();
        DropForm();
    }
    void Release() { fLock.Release(); }

private:
    void Load();
    void Prepare(TDBQuery* aQuery, const char* aSQL);
    void Run(TDBQuery* aQuery, TDBResultSet* aResult = nullptr);
    // Under fLock, before anything changes: no form kept from before the change outlives it, and
    // none is made while the change is under way (only a holder of fLock makes one).
    void DropForm();
    bool KeptForm(std::string& aData);
    // Under fLock.
    std::string MakeForm();

    std::unique_ptr<TMREWSClient> fClient;
    foundation::TCriticalSection fLock{"TVQKDXSettings.fLock"};
    std::unique_ptr<TSQLite3Connection> fConn;
    TDBQuery* fDelSection = nullptr;
    TDBQuery* fInsSetting = nullptr;
    TDBQuery* fSelSetting = nullptr;
    TDBQuery* fUpdSetting = nullptr;
    std::mutex fFormLock;
    std::optional<std::string> fForm;
};

} // namespace service
