// Keeps the report's library counts current: a worker recounts the available fonts and the active
// ones (loaded plus active fonts the catalogue does not know) whenever active fonts or the library
// change, and hands them to the statistics status.
#pragma once

#include "service/library/statisticsworker.h"
#include "service/payloads/changenotification.h"

#include <memory>

namespace service {

class TChangeNotifier;
class TCycleManager;
class TFontStatisticsStatus;

class TStatisticsModule : public TCorvaneModule {
public:
    explicit TStatisticsModule(TCorvaneInstance& aService);
    ~TStatisticsModule() override;
    FOUNDATION_CLASS(TStatisticsModule, EStatisticsModuleException, "Modules.StatisticsModule");
    static const char* StaticClassName() { return "TStatisticsModule"; }

    void Load() override;
    void Start() override;
    void Stop() override;
    void Unload() override;

    void Refresh() { fWorker->Refresh(); }
    TStatisticsWorkerThread& Worker() { return *fWorker; }

private:
    // What is active changed: the worker looks at the fonts that did.
    void Changed() { Refresh(); }
    // The library changed: the worker counts the whole catalogue again.
    void LibraryChanged() { fWorker->RecountAll(); }
    // Fonts named with a new active or available state, for the worker's next count.
    void UserDataChanged(const TChangeNotificationList& aChanges);

    TCycleManager* fCycleManager = nullptr;
    TChangeNotifier* fChangeNotifier = nullptr;
    foundation::TThreadExPtr<TStatisticsWorkerThread> fWorker;
    std::unique_ptr<TFontStatisticsStatus> fStatus;
};

} // namespace service
