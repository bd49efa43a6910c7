#include "service/generators/viewgeneratorjobdata.h"

#include "service/db/dbmgr.h"

namespace service {

TViewGeneratorJobData::TViewGeneratorJobData(int aIndex, TMREWSynchronizer& aMainSync,
                                             TMREWSynchronizer& aViewSync) {
    const foundation::TVarRecs name{aIndex};
    fMainConn = TMainDBMgr::NewConnection("view_generator_%d", name);
    fMainSync = aMainSync.NewClient("view_generator_%d", name);
    fViewConn = TViewDBMgr::NewConnection("view_generator_%d", name);
    fViewSync = aViewSync.NewClient("view_generator_%d", name);
}

TViewGeneratorJobData::~TViewGeneratorJobData() {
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
