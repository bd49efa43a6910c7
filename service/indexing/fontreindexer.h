// The re-indexer: when the system's locale changed since the last start, or the catalogue asks for
// it, every catalogued font is indexed again from its vault copy.
#pragma once

#include "service/db/mrewsync.h"
#include "service/payloads/settings.h"
#include "service/db/sqlite3.h"
#include "service/fontfiles/indexdata.h"
#include "service/host/modules.h"

#include <functional>
#include <memory>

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
    void Start() override;
    void Unload() override;

    // The grab operation of the queued data: the collection's bytes from the vault.
    bool ReadFromVault(TFontIndexData& aIndexData);

private:
    bool LocaleChanged();
    bool ForcedReIndex();
    void MarkCatalogue();

    TResourceVault* fResourceVault = nullptr;
    std::function<void(std::unique_ptr<TFontIndexData>)> fQueue;
    TCustomSettings* fSettings = nullptr;
    std::unique_ptr<TMREWSClient> fDBSync;
    std::unique_ptr<TSQLite3Connection> fDBConn;
};

} // namespace service
