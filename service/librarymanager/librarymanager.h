// The library manager: owns the library entries (folders whose fonts the service catalogues) and
// forwards every operation to its one worker.
#pragma once

#include "service/librarymanager/libraryworker.h"

namespace service {

// Holds no entry data itself: entries live in the library table, and calls go straight through to
// the worker. Changes that need scanning are noted in a row and carried out later on the worker's
// thread, so a return means requested, not finished.
class TLibraryManager : public TCorvaneModule {
public:
    explicit TLibraryManager(TCorvaneInstance& aService);
    ~TLibraryManager() override;
    FOUNDATION_CLASS(TLibraryManager, TLibraryManagerException, "Modules.LibraryManager");
    static const char* StaticClassName() { return "TLibraryManager"; }

    void Load() override;
    void Stop() override;
    void Unload() override;
    void ModulesStarted() override;
    void StatusChanged(TCorvaneStatus aStatus) override;

    // The caller owns the returned result set.
    std::unique_ptr<TDBResultSet> ListEntries() { return fWorker->ListEntries(); }
    void AddEntry(const std::u16string& aPath, uint32_t aFlags, int32_t aInterval);
    void ModEntry(int32_t aLibraryIndex, const std::u16string& aPath, uint32_t aFlags, int32_t aInterval);
    void RemoveEntry(int32_t aLibraryIndex) { fWorker->RemoveEntry(aLibraryIndex); }
    void RefreshLibraryEntry(int32_t aLibraryIndex) { fWorker->RefreshItem(aLibraryIndex); }
    void RefreshFullLibrary() { fWorker->RefreshAllItems(); }
    // The index is the library row's id, as in the other calls, although the worker's parameter is
    // named after a file path.
    void ConvertEntryToGroups(int32_t aLibraryIndex) { fWorker->FilePathIdToGroups(aLibraryIndex); }
    void ProviderAvail(char16_t aProvider) { fWorker->ProviderAvail(aProvider); }
    void ProviderLost(char16_t aProvider) { fWorker->ProviderLost(aProvider); }

    TLibraryWorker& Worker() { return *fWorker; }

private:
    // Created in the constructor, so the inline forwarders can use it unchecked.
    foundation::TThreadExPtr<TLibraryWorker> fWorker;
};

} // namespace service
