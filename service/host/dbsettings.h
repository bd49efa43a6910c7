// The service's settings store, kept in the table "settings" of the main database: loaded whole
// at creation, written back change by change.
#pragma once

#include "foundation/synchronisation.h"
#include "service/db/db.h"
#include "service/payloads/settings.h"

#include <memory>
#include <string>

namespace service {

class TMREWSynchronizer;
class TMREWSClient;
class TSQLite3Connection;

class TCorvaneDBSettings : public TCustomSettings {
public:
    explicit TCorvaneDBSettings(TMREWSynchronizer& aSynchronizer);
    ~TCorvaneDBSettings() override;
    const char* ClassName() const override { return "TCorvaneDBSettings"; }
    int GetLogTag() const override;
    static void SetLogTag(int aTag);

    // The full form, built under the store's lock.
    std::string GetSettingsData();
    // The same when the lock is free at once; false, without waiting, while another thread holds it
    // (a save may hold it across a database write).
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

    void Acquire() { fLock.Acquire(); }
    void Release() { fLock.Release(); }

private:
    void Load();
    void Prepare(TDBQuery* aQuery, const char* aSQL);
    void Run(TDBQuery* aQuery, TDBResultSet* aResult = nullptr);

    std::unique_ptr<TMREWSClient> fClient;
    foundation::TCriticalSection fLock{"TVQKDXSettings.fLock"};
    std::unique_ptr<TSQLite3Connection> fConn;
    TDBQuery* fDelSection = nullptr;
    TDBQuery* fInsSetting = nullptr;
    TDBQuery* fSelSetting = nullptr;
    TDBQuery* fUpdSetting = nullptr;
};

} // namespace service
