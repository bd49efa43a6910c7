#include "service/library/prunerworker.h"

#include "foundation/unix.h"
#include "service/db/config.h"
#include "service/db/dbmgr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace service {

namespace {

constexpr uint8_t kTurnPriority = 255, kTurnDuration = 100;

// A resource is referenced while a font, an installed entry or a loaded entry names it: each a
// probe of the referring table's resource_id, the fonts first, which name nearly every resource.
constexpr const char* kUnreferenced =
    " AND NOT EXISTS (SELECT 1 FROM fonts AS f WHERE f.resource_id = resources.id)"
    " AND NOT EXISTS (SELECT 1 FROM active_installed AS ai WHERE ai.resource_id = resources.id)"
    " AND NOT EXISTS (SELECT 1 FROM active_loaded AS al WHERE al.resource_id = resources.id)";

} // namespace

// The rows each statement looks at are found through the catalogue's partial indexes of cached and
// of unavailable resources: a catalogue of a million fonts was walked whole, in the write turn.
std::string TPrunerWorker::TempCacheSQL() {
    return std::string("DELETE FROM resources WHERE cached = 'Y'") + kUnreferenced;
}

std::string TPrunerWorker::OutdatedSQL(int64_t aBefore) {
    return "DELETE FROM resources WHERE available = 'N' AND touched < " + std::to_string(aBefore) +
           kUnreferenced;
}

TPrunerWorker::TPrunerWorker(TCorvaneInstance& aService)
    : foundation::TThreadEx("TPrunerWorker", true), fService(aService),
      fSync(aService.MainDBSync()->NewClient("TPruneThread")),
      fDBConn(TMainDBMgr::NewConnection("PruneThread")) {}

TPrunerWorker::~TPrunerWorker() {
    fDBConn->Disconnect();
    fDBConn.reset();
    fSync.reset();
}

void TPrunerWorker::PerformInitialPruning() {
    LogString("PerformInitialPruning called");
    if (!fService.FirstSessionRun()) return;
    LogString("+ Performing FirstSessionRunPrune");
    TMREWSWriteTurn turn(*fSync, kTurnPriority, kTurnDuration);
    PruneTempCache();
    PruneCacheFiles();
}

void TPrunerWorker::PruneTempCache() {
    LogString("  - Performing PruneTempCache [db]");
    const std::string sql = TempCacheSQL();
    if (!fDBConn->Query(std::string_view(sql)))
        RaiseFmt("Failed to perform query: %s", {fDBConn->GetLastError()});
    LogStringFmt("    - [PRUNED] %d records deleted", {fDBConn->AffectedRows()});
}

void TPrunerWorker::PruneCacheFiles() {
    LogString("  - Performing PruneCache [files]");
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(config::CacheFolder(), ec)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError) && entry.path().extension() == ".dat")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        if (::unlink(file.c_str()) == 0)
            LogStringFmt("    - [PRUNED] %s", {file});
        else
            LogWarning("TPruneThread.PruneCache: Failed to delete file \"%s\" because: %s",
                       {file, std::string(std::strerror(errno))});
    }
}

bool TPrunerWorker::PruneOutdatedResources() {
    TMREWSWriteTurn turn(*fSync, kTurnPriority, kTurnDuration);
    TDBTransaction transaction(*fDBConn);
    LogString("  - Performing PruneResources [db]");
    const int64_t before = foundation::UnixTimeNow() - kPruneOutdatedAge;
    const std::string sql = OutdatedSQL(before);
    if (!fDBConn->Query(std::string_view(sql))) {
        const std::string error = fDBConn->GetLastError();
        LogError("Failed to delete outdated resources: %s", {error});
        return false;
    }
    LogStringFmt("    - [PRUNED] %d records deleted", {fDBConn->AffectedRows()});
    transaction.Commit();
    return true;
}

void TPrunerWorker::Execute() {
    while (!Terminated()) {
        fWakeEvent.WaitFor(gPassInterval.load());
        if (Terminated()) break;
        // A failed pass is rolled back and logged; the next wake-up tries again.
        try {
            PruneOutdatedResources();
        } catch (const std::exception& e) {
            LogError("Pruning outdated resources failed: %s", {std::string(e.what())});
        }
        ++fPasses;
    }
}

} // namespace service
