// What one vault operation works with: its own connection to the vault index, its prepared
// statements and its own read-only handle on every archive. Four of them are lent from a pool.
#pragma once

#include "service/db/sqlite3.h"
#include "service/vault/objectpool.h"
#include "service/vault/zip.h"

#include "foundation/stream.h"

#include <memory>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EVaultWorkerDataException, Exception);

class TVaultWorkerDataFile {
public:
    // Opens this worker's own read-only handle on the archive.
    explicit TVaultWorkerDataFile(TVaultDataFile* aDataFile);
    TVaultDataFile* ZipFile() const { return fDataFile; }
    foundation::TFileStream& Shadow() const { return *fShadow; }

private:
    TVaultDataFile* fDataFile; // shared, owned by the vault
    std::unique_ptr<foundation::TFileStream> fShadow;
};

class TVaultWorkerData : public foundation::TObjectEx {
public:
    explicit TVaultWorkerData(int32_t aIndex);
    ~TVaultWorkerData() override;
    FOUNDATION_CLASS(TVaultWorkerData, EVaultWorkerDataException);

    TDBConnection& DBConn() const { return *fDBConn; }
    TDBQuery& SelFileInfo() const { return *fSelFileInfo; }
    TDBQuery& InsFileInfo() const { return *fInsFileInfo; }
    TDBQuery& InsEntryInfo() const { return *fInsEntryInfo; }
    int32_t Index() const { return fIndex; }
    TDBResultSet& ResultSet() const { return *fResultSet; }
    std::vector<std::unique_ptr<TVaultWorkerDataFile>>& DataFiles() { return fDataFiles; }

private:
    TDBQuery* Prepare(const char* aSQL);

    std::unique_ptr<TSQLite3Connection> fDBConn;
    TDBQuery* fSelFileInfo = nullptr; // owned by the connection
    TDBQuery* fInsFileInfo = nullptr;
    TDBQuery* fInsEntryInfo = nullptr;
    int32_t fIndex;
    std::unique_ptr<TDBResultSet> fResultSet;
    std::vector<std::unique_ptr<TVaultWorkerDataFile>> fDataFiles;
};

using TVaultWorkerDataPool = TObjectPool<TVaultWorkerData>;
using TVaultWorkerLoan = TObjectPoolLoan<TVaultWorkerData>;

} // namespace service
