// The ignore list: lists the font files the user told the system to ignore (table fonts_ignored)
// and takes entries off it again, after which the next indexing pass finds those files again.
#pragma once

#include "foundation/cardinallist.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EIgnoredFontsException, ECorvaneModuleException);

class TChangeNotifier;

class TIgnoredFontsModule : public TCorvaneModule {
public:
    explicit TIgnoredFontsModule(TCorvaneInstance& aService);
    ~TIgnoredFontsModule() override;
    FOUNDATION_CLASS(TIgnoredFontsModule, EIgnoredFontsException, "Modules.IgnoredFonts");
    static const char* StaticClassName() { return "TIgnoredFontsModule"; }

    void Load() override;
    void Unload() override;

    // Every row with id, description, fonttype_id and inserted; the caller owns the result.
    std::unique_ptr<TDBResultSet> GetIgnoredList();
    // Deletes those entries in one transaction and announces a library change when the list
    // was not empty. An id without a row deletes nothing.
    void UnIngoreItems(const foundation::TCardinalList& aItemIds);

private:
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    // Serialises the two operations; always taken before the database turn.
    foundation::TCriticalSection fListLock{"TIgnoredFontsModule.fLock"};
    TDBQuery* fSelIgnored = nullptr;
    TDBQuery* fDelIgnored = nullptr;
    TChangeNotifier* fChangeNotifier = nullptr;
};

} // namespace service
