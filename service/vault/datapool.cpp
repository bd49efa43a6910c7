/*
 * Sets up the private tools of one vault worker: a connection, three statements prepared once for
 * reuse, and a separate read handle per archive. The statements belong to the connection, so they
 * are usable only while it lives. Archive numbers are zero-based in the code and one-based in the
 * files table, and the SQL converts in both directions.
 */
#include "service/vault/datapool.h"

#include "service/db/dbmgr.h"

namespace service {

TVaultWorkerDataFile::TVaultWorkerDataFile(TVaultDataFile* aDataFile)
    : fDataFile(aDataFile),
      fShadow(std::make_unique<foundation::TFileStream>(aDataFile->FileName(), foundation::fmOpenRead)) {}

TVaultWorkerData::TVaultWorkerData(int32_t aIndex) : fIndex(aIndex) {
    fDBConn = TVaultDBMgr::NewConnection("vault_worker_data(%d)", {aIndex});
    fResultSet = fDBConn->NewResultSet();
    // An entry owns a run of consecutive file ids: startindex 10 with numfiles 3 selects ids 10 to
    // 12, and numfiles 0 selects none.
    fSelFileInfo = Prepare(
        "SELECT entries.numfiles, files.datafile_id - 1 AS archive_index, files.file_offset, "
        "files.file_size, files.available "
        "FROM entries, files WHERE entries.id = :vaultid "
        "AND files.id BETWEEN entries.startindex AND entries.startindex + entries.numfiles - 1 ORDER BY "
        "files.id");
    fInsFileInfo = Prepare("INSERT INTO files (datafile_id, header_offset, file_offset, available, "
                           "internal_name, original_name, "
                           "file_size, file_hash) VALUES (:datafile_id + 1, :header_offset, :file_offset, "
                           ":available, :internal_name, "
                           ":original_name, :file_size, :file_hash)");
    fInsEntryInfo = Prepare("INSERT INTO entries (numfiles, startindex) VALUES (:numfiles, :startindex)");
}

TVaultWorkerData::~TVaultWorkerData() {
    fDataFiles.clear();
    // The result set came from the connection, so it goes before the disconnect.
    fResultSet.reset();
    if (fDBConn) fDBConn->Disconnect();
}

TDBQuery* TVaultWorkerData::Prepare(const char* aSQL) {
    TDBQuery* query = fDBConn->NewQuery();
    if (!query->Prepare(std::string_view(aSQL)))
        RaiseFmt("Failed to prepare query: %s", {fDBConn->GetLastError()});
    return query;
}

} // namespace service
