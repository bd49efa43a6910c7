// The pruner's worker: the first-run cleaning on the starting thread, then one pass over the
// outdated resources every hour.
#pragma once

#include "foundation/threadex.h"
#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/host/modules.h"

#include <atomic>
#include <memory>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(EPrunerException, ECorvaneModuleException);

inline constexpr uint32_t kPrunePassInterval = 3600000; // ms
inline constexpr int64_t kPruneOutdatedAge = 604800;    // s

class TPrunerWorker : public foundation::TThreadEx {
public:
    // Created suspended: TThreadEx::Create<TPrunerWorker>(service).
    explicit TPrunerWorker(TCorvaneInstance& aService);
    ~TPrunerWorker() override;
    FOUNDATION_CLASS(TPrunerWorker, EPrunerException, "Modules.Pruner");

    // On the starting thread, before the worker runs: the first-run cleaning when this is the
    // first service start of the computer session. Raises when the database step fails.
    void PerformInitialPruning();
    // One pass of the outdated-resource cleaning; false (rolled back, logged) on a database error.
    bool PruneOutdatedResources();
    uint32_t PassCount() const { return fPasses.load(); }

    // The first-run cleaning's statement and a pass's, for resources untouched since aBefore.
    static std::string TempCacheSQL();
    static std::string OutdatedSQL(int64_t aBefore);

    // The wait between hourly passes (tests shorten it).
    static void SetPassInterval(uint32_t aMilliseconds) { gPassInterval.store(aMilliseconds); }

protected:
    void Execute() override;
    void TerminatedSet() override { fWakeEvent.Signal(); }

private:
    void PruneTempCache();
    void PruneCacheFiles();

    TCorvaneInstance& fService;
    foundation::TEventObject fWakeEvent{"TPruneThread.fWakeEvent", false, true};
    std::unique_ptr<TMREWSClient> fSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::atomic<uint32_t> fPasses{0};
    static inline std::atomic<uint32_t> gPassInterval{kPrunePassInterval};
};

} // namespace service
