/*
 * Lists the rows of fonts_ignored and deletes chosen ones, using two statements prepared once on
 * the module's own connection. Both operations take fListLock before their database turn. A
 * deletion runs as one transaction and announces a library change after lock and turn are
 * released, provided Load has set the notifier.
 */
#include "service/library/ignoredfonts.h"

#include "foundation/initializer.h"
#include "service/db/dbmgr.h"
#include "service/library/changenotifier.h"

namespace service {

namespace {

void IgnoredFontsUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TIgnoredFontsModule>();
}

// Unread by design: initialising it registers the unit that adds this module to the service.
[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(IgnoredFontsUnit, 50);

constexpr uint8_t kTurnPriority = 40, kTurnDuration = 20;

} // namespace

TIgnoredFontsModule::TIgnoredFontsModule(TCorvaneInstance& aService)
    : TCorvaneModule(aService), fDBSync(aService.MainDBSync()->NewClient("IgnoredFontsModule")),
      fDBConn(TMainDBMgr::NewConnection("IgnoredFontsModule")) {
    fSelIgnored = fDBConn->NewQuery();
    if (!fSelIgnored->Prepare("SELECT id, description, fonttype_id, inserted FROM fonts_ignored"))
        Raise("Failed to prepare query fSelIgnored: " + fDBConn->GetLastError());
    fDelIgnored = fDBConn->NewQuery();
    if (!fDelIgnored->Prepare("DELETE FROM fonts_ignored WHERE id = :id"))
        Raise("Failed to prepare query fDelIgnored: " + fDBConn->GetLastError());
}

TIgnoredFontsModule::~TIgnoredFontsModule() {
    fDBConn->Disconnect();
    fDBConn.reset();
    fDBSync.reset();
}

void TIgnoredFontsModule::Load() {
    TCorvaneModule::Load();
    fChangeNotifier = &fService.GetModule<TChangeNotifier>();
}

void TIgnoredFontsModule::Unload() {
    fChangeNotifier = nullptr;
    TCorvaneModule::Unload();
}

std::unique_ptr<TDBResultSet> TIgnoredFontsModule::GetIgnoredList() {
    foundation::TLockGuard guard(fListLock);
    TMREWSReadTurn turn(*fDBSync, kTurnPriority, kTurnDuration);
    std::unique_ptr<TDBResultSet> result = fDBConn->NewResultSet();
    if (!fSelIgnored->Execute(result.get())) Raise("Query execute failed: " + fDBConn->GetLastError());
    return result;
}

// The ids are the id values of fonts_ignored rows, as delivered by GetIgnoredList. An id without a
// row deletes nothing and raises no error.
void TIgnoredFontsModule::UnIngoreItems(const foundation::TCardinalList& aItemIds) {
    {
        foundation::TLockGuard guard(fListLock);
        TMREWSWriteTurn turn(*fDBSync, kTurnPriority, kTurnDuration);
        TDBTransaction transaction(*fDBConn);
        try {
            for (uint32_t id : aItemIds) {
                fDelIgnored->BindInteger(int32_t(id));
                if (!fDelIgnored->Execute(nullptr))
                    RaiseFmt("Failed to execute query: %s", {fDBConn->GetLastError()});
            }
        } catch (...) {
            // The statement is shared by later calls, so a failed run must not leave it half
            // executed. Rethrowing skips the commit for the whole list.
            fDelIgnored->Reset();
            throw;
        }
        transaction.Commit();
    }
    // An empty list changes nothing and is not announced.
    if (!aItemIds.empty() && fChangeNotifier) fChangeNotifier->BroadcastLibraryChange();
}

} // namespace service
