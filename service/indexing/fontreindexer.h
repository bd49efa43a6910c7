// The re-indexer: when the system's locale changed since the last start, or the catalogue asks for
// it, every catalogued font (or those of the folder it names) is indexed again from its vault copy.
#pragma once

#include "service/db/mrewsync.h"
#include "service/db/sqlite3.h"
#include "service/fontfiles/indexdata.h"
#include "service/host/afterstart.h"
#include "service/host/modules.h"
#include "service/payloads/settings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(EFontReIndexerException, ECorvaneModuleException);

class TResourceGrabber;
class TResourceVault;

class TFontReIndexer : public TCorvaneModule {
public:
    explicit TFontReIndexer(TCorvaneInstance& aService);
    TFontReIndexer(TCorvaneInstance& aService, TMREWSynchronizer* aSync);
    ~TFontReIndexer() override;
    FOUNDATION_CLASS(TFontReIndexer, EFontReIndexerException, "Modules.FontReIndexer");
    static const char* StaticClassName() { return "TFontReIndexer"; }

    void Load() override;
    // Load with the given modules; aQueue receives each collection to index again.
    void Load(TResourceVault* aVault, TCustomSettings* aSettings,
              std::function<void(std::unique_ptr<TFontIndexData>)> aQueue);
    // Queues the marked collections once the service is started, off the start's path.
    void Start() override;
    void Stop() override;
    void Unload() override;
    // The marked collections were all queued (tests wait on it).
    bool Resumed() const { return fResume && fResume->Finished(); }
    // Collections a forced re-index left as they were, their files unchanged.
    size_t SkippedCount() const { return fSkipped.load(); }

    // The grab operation of the queued data: the collection's bytes from the vault.
    bool ReadFromVault(TFontIndexData& aIndexData);

private:
    bool LocaleChanged();
    bool ForcedReIndex(int64_t& aFolderId);
    void MarkCatalogue(bool aSkipUnchanged, int64_t aFolderId);
    void Resume(const std::atomic<bool>& aStop);
    int MarksState();
    void ClearMarksState();
    std::unordered_set<int32_t> Unchanged(const std::vector<int32_t>& aCollections,
                                          const std::atomic<bool>& aStop);

    TResourceVault* fResourceVault = nullptr;
    std::function<void(std::unique_ptr<TFontIndexData>)> fQueue;
    TCustomSettings* fSettings = nullptr;
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
    std::unique_ptr<TAfterStartTask> fResume;
    std::atomic<size_t> fSkipped{0};
};

} // namespace service
