// The database access of one view generator worker: its own connections to the catalogue and to
// the views database, and its own clients of the two synchronisers.
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"

#include <memory>
#include <vector>

namespace service {

class TViewGeneratorJobData {
public:
    TViewGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync, TMREWSynchronizer& aViewSync);
    ~TViewGeneratorJobData();

    TSQLite3Connection& MainConn() { return *fMainConn; }
    TMREWSClient& MainSync() { return *fMainSync; }
    TSQLite3Connection& ViewConn() { return *fViewConn; }
    TMREWSClient& ViewSync() { return *fViewSync; }
    // Further connections to the views database, opened when first asked for, that read the parts
    // of a large view beside ViewConn; aIndex from 0. No two threads may use one at once.
    TSQLite3Connection& PartConn(size_t aIndex);

private:
    int fIndex;
    std::vector<std::unique_ptr<TSQLite3Connection>> fPartConns;
    std::unique_ptr<TSQLite3Connection> fMainConn;
    std::unique_ptr<TMREWSClient> fMainSync;
    std::unique_ptr<TSQLite3Connection> fViewConn;
    std::unique_ptr<TMREWSClient> fViewSync;
};

// Entry i belongs to worker i.
class TViewGeneratorJobDataList {
public:
    TViewGeneratorJobDataList(int aSize, TMREWSynchronizer& aMainSync, TMREWSynchronizer& aViewSync);
    TViewGeneratorJobData& operator[](size_t aIndex) { return *fItems.at(aIndex); }
    size_t Count() const { return fItems.size(); }
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TViewGeneratorJobData>> fItems;
};

} // namespace service
