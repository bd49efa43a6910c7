/*
 * Keeps an in-memory snapshot of the install_cache view and searches it from front to back by font
 * id or upper-case name. Update replaces the whole list from the database; Add and Del touch only
 * the list, so the next Update discards what they did unless the view shows it too. The item
 * pointers that InCache hands out belong to the list: they end with the next Update or with the
 * Del of that item.
 */
#include "service/fontops/activecache.h"

#include "service/db/dbmgr.h"
#include "service/db/mrewsync.h"
#include "service/fontops/workqueue.h"

#include "foundation/strings.h"

namespace service {

TFontOperatorActiveCache::TFontOperatorActiveCache(TMREWSynchronizer& aSynchronizer)
    : fDBSync(aSynchronizer.NewClient("fontoperator.activecache")),
      fDBConn(TMainDBMgr::NewConnection("FontOperator.ActiveCache")) {
    // A temporary view is visible only to the SQLite connection that made it, so Update has to
    // query through this same fDBConn.
    if (!TMainDBMgr::CreateTempView("install_cache", *fDBConn))
        RaiseFmt("Failed to prepare view \"install_cache\": %s", {fDBConn->GetLastError()});
}

TFontOperatorActiveCache::~TFontOperatorActiveCache() {
    if (fDBConn) fDBConn->Disconnect();
}

void TFontOperatorActiveCache::Update() {
    // Cleared before the query, so a failure below leaves an empty or partly filled list, not the
    // old one.
    fList.clear();
    TMREWSReadTurn turn(*fDBSync, 40, 20);
    std::unique_ptr<TDBResultSet> res = fDBConn->NewResultSet();
    if (!fDBConn->Query("SELECT * FROM __temp__install_cache", res.get()))
        RaiseFmt("Query failed %s", {fDBConn->GetLastError()});
    TDBRow* row;
    // Columns are read by position, so this loop depends on the column order of the view behind
    // the SELECT *.
    while (res->FetchRow(row)) {
        auto item = std::make_unique<TActiveCacheItem>();
        item->FontId = FieldAsInt32(row->GetFieldByIndex(0));
        item->FontType = uint32_t(FieldAsInt32(row->GetFieldByIndex(1)));
        // Only an exact "Y" sets a flag; a font both installed and loaded gets 1 | 2 = 3.
        if (row->GetFieldByIndex(2)->GetAsWideString() == "Y") item->Status |= asInstalled;
        if (row->GetFieldByIndex(3)->GetAsWideString() == "Y") item->Status |= asLoaded;
        const TDBField* resource = row->GetFieldByIndex(4);
        item->Resource = resource->GetIsNull() ? 0 : FieldAsInt32(resource);
        // Taken as the view gives it. The lookup by name compares against upper-case text, so the
        // view must deliver the name in upper case.
        item->UpName = row->GetFieldByIndex(5)->GetAsWideString();
        item->Version = uint32_t(FieldAsInt32(row->GetFieldByIndex(6)));
        fList.push_back(std::move(item));
    }
}

bool TFontOperatorActiveCache::InCache(int32_t aFontId) const {
    TActiveCacheItem* item;
    return InCache(aFontId, item);
}

bool TFontOperatorActiveCache::InCache(int32_t aFontId, TActiveCacheItem*& aItem) const {
    for (const auto& item : fList)
        if (item->FontId == aFontId) {
            aItem = item.get();
            return true;
        }
    aItem = nullptr;
    return false;
}

bool TFontOperatorActiveCache::InCache(const std::string& aFontName) const {
    TActiveCacheItem* item;
    return InCache(aFontName, item);
}

bool TFontOperatorActiveCache::InCache(const std::string& aFontName, TActiveCacheItem*& aItem) const {
    std::string upper = foundation::AnsiUpperCase(aFontName);
    for (const auto& item : fList)
        if (item->UpName == upper) {
            aItem = item.get();
            return true;
        }
    aItem = nullptr;
    return false;
}

void TFontOperatorActiveCache::Add(int32_t aFontId, uint32_t aFontType, uint32_t aStatus,
                                   const std::string& aName, uint32_t aVersion) {
    // No check for an id already listed: a second entry goes to the end, and lookups keep finding
    // the first. Resource stays 0.
    auto item = std::make_unique<TActiveCacheItem>();
    item->FontId = aFontId;
    item->FontType = aFontType;
    item->Status = uint8_t(aStatus & 0xFF);
    item->UpName = foundation::AnsiUpperCase(aName);
    item->Version = aVersion;
    fList.push_back(std::move(item));
}

void TFontOperatorActiveCache::Del(int32_t aFontId) {
    for (auto it = fList.begin(); it != fList.end(); ++it)
        if ((*it)->FontId == aFontId) {
            // Erasing invalidates the iterator, hence the return at once. A later entry with the
            // same id stays.
            fList.erase(it);
            return;
        }
}

} // namespace service
