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

// A resource is referenced while an installed entry, a loaded entry or a font names it.
constexpr const char* kUnreferenced = "SELECT r.id FROM resources AS r"
                                      " LEFT JOIN active_installed AS ai ON ai.resource_id = r.id"
                                      " LEFT JOIN active_loaded AS al ON al.resource_id = r.id"
                                      " LEFT JOIN fonts AS f ON f.resource_id = r.id"
                                      " WHERE ai.id IS NULL AND al.id IS NULL AND f.id IS NULL";

} // namespace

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
    const std::string sql =
        std::string("DELETE FROM resources WHERE cached = 'Y' AND id IN (") + kUnreferenced + ")";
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
    const std::string sql = "DELETE FROM resources WHERE available = 'N' AND touched < " +
                            std::to_string(before) + " AND id IN (" + kUnreferenced + ")";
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
