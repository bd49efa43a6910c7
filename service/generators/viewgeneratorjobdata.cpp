/*
 * Gives each generator worker a set of connections and synchroniser clients that carry its index
 * in their names. The main and view connections are opened at construction, those for parts only
 * on demand, and all are disconnected when the worker's data is destroyed.
 */
#include "service/generators/viewgeneratorjobdata.h"

#include "service/db/dbmgr.h"

namespace service {

TViewGeneratorJobData::TViewGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync,
                                             TMREWSynchronizer& aViewSync)
    : fIndex(aIndex) {
    const foundation::TVarRecs name{aIndex};
    fMainConn = TMainDBMgr::NewConnection("view_generator_%d", name);
    fMainSync = aMainSync.NewClient("view_generator_%d", name);
    fViewConn = TViewDBMgr::NewConnection("view_generator_%d", name);
    fViewSync = aViewSync.NewClient("view_generator_%d", name);
}

// Asking for index 2 on an empty list opens parts 1, 2 and 3 and returns the third. The list grows
// without a lock, so calls for one job's data must not overlap.
TSQLite3Connection& TViewGeneratorJobData::PartConn(size_t aIndex) {
    // Each is read by one thread at a time, the job's own or one of its readers.
    while (fPartConns.size() <= aIndex)
        fPartConns.push_back(TViewDBMgr::NewOneThreadConnection(
            foundation::Format("view_generator_%d_part_%d", {fIndex, int(fPartConns.size() + 1)})));
    return *fPartConns[aIndex];
}

TViewGeneratorJobData::~TViewGeneratorJobData() {
    for (auto& conn : fPartConns)
        conn->Disconnect();
    fPartConns.clear();
    fMainConn->Disconnect();
    fMainConn.reset();
    fMainSync.reset();
    fViewConn->Disconnect();
    fViewConn.reset();
    fViewSync.reset();
}

TViewGeneratorJobDataList::TViewGeneratorJobDataList(int aSize, TMREWSynchronizer& aMainSync,
                                                     TMREWSynchronizer& aViewSync) {
    for (int i = 0; i < aSize; ++i)
        fItems.push_back(std::make_unique<TViewGeneratorJobData>(i, aMainSync, aViewSync));
}

} // namespace service
