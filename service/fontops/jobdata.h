// Per-worker data of the font operator: its own connection and synchroniser client, the prepared
// statements, a shared result set, its registry cache and the services the job uses.
#pragma once

#include "service/fontops/initobject.h"

#include "foundation/exceptions.h"

#include <memory>
#include <vector>

namespace service {

class IFontLoaderInterface;
class TDBQuery;
class TDBResPathSQL;
class TDBResultSet;
class TMREWSClient;
class TMREWSynchronizer;
class TSQLite3Connection;

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(EFontOperatorJobDataException, Exception);

// Raw pointers here start null and Clear() leaves them as they are; the unique_ptr members are
// freed with the object.
class TFontOperatorJobData : public foundation::TObjectEx {
public:
    TFontOperatorJobData(int aIndex, TMREWSynchronizer& aSync);
    // Must be defined where the forward-declared classes are complete, because the unique_ptr
    // members delete them.
    ~TFontOperatorJobData() override;
    FOUNDATION_CLASS(TFontOperatorJobData, EFontOperatorJobDataException);

    void Init(const TFontOperatorInitObject& aInitData);
    void Clear() {}

    // The delete and move checks use fActiveCache without a null test, so it has to be set before
    // a job runs. fFontStatusMonitor, fOperatorStatus and fResourceManager are tested before use
    // there.
    TFontOperatorActiveCache* fActiveCache = nullptr;
    IFontOperatorNotifier* fChangeNotifier = nullptr;
    IFontOperatorStatusMonitor* fFontStatusMonitor = nullptr;
    TFontOperatorStatus* fOperatorStatus = nullptr;
    IFontOperatorResources* fResourceManager = nullptr;
    IFontLoaderInterface* fLoadInterface = nullptr;

    // Members are destroyed in reverse order, so fSharedRes goes before fDBConn, and the
    // connection before fDBSync.
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TDBResPathSQL> fDBResPathSQL;
    std::unique_ptr<TFontRegistryCache> fRegistryCache;
    std::unique_ptr<TDBResultSet> fSharedRes;

    TDBQuery* fDelFromGroup = nullptr;
    TDBQuery* fDelTags = nullptr;
    TDBQuery* fInsInstalled = nullptr;
    TDBQuery* fInsLoaded = nullptr;
    TDBQuery* fInsIgnored = nullptr;
    TDBQuery* fInsResource = nullptr;
    TDBQuery* fSelGroupFonts = nullptr;
    TDBQuery* fSelGroupFontsRecursive = nullptr;
    TDBQuery* fSelDeleteInfo = nullptr;
    TDBQuery* fSelInstallInfo = nullptr;
    TDBQuery* fSelFontByPostName = nullptr;
    // Takes the group id, then the collection id. The delete code reads its columns by position: 0
    // group, 4 main path, 6 second path, 7 folder.
    TDBQuery* fSelResByGroupId = nullptr;
    TDBQuery* fSelResByGroupIdRecursive = nullptr;
    TDBQuery* fSelUninstallInfo = nullptr;
    TDBQuery* fUpdLoaded = nullptr;
    TDBQuery* fUpdInstalled = nullptr;
    // Takes the collection id alone, and its paths are in columns 3 and 8.
    TDBQuery* fSelResByCollectionId = nullptr;
    TDBQuery* fSelResErrorInfo = nullptr;
    TDBQuery* fUpdMarkDeleted = nullptr;
    TDBQuery* fUpdMarkUninstalled = nullptr;
    TDBQuery* fUpdMarkUnloadedA = nullptr;
    TDBQuery* fUpdMarkUnloadedB = nullptr;
    TDBQuery* fSelRegIssueInfo = nullptr;

private:
    TDBQuery* Prepare(const char* aName, const char* aSQL);
};

// Holding pointers keeps each element's address stable if the vector grows.
class TFontOperatorJobDataList : public std::vector<std::unique_ptr<TFontOperatorJobData>> {
public:
    TFontOperatorJobDataList(int aSize, TMREWSynchronizer& aMainSync);
    void Init(const TFontOperatorInitObject& aInitData);
    void SetLoaderInterface(IFontLoaderInterface* aIntf);
};

} // namespace service
