/*
 * Edits the service's font library and turns its replies into lists of entries. Outgoing entries
 * are packed by Serialize and sent through MakeRequest, which records the receiver; the answer
 * arrives in the static RequestReady, where the grid is read row by row into TFontLibraryEntry
 * objects. ConvertToGroups goes round this path, since it has no reply to wait for. Load must
 * supply the interface first, and Stop aborts outstanding requests before Unload releases it.
 */
#include "app/client/librarymanager.h"

#include "app/client/messagebox.h"
#include "foundation/serialization.h"
#include "foundation/shellfolders.h"
#include "service/db/columns.h"
#include "service/db/virtualset.h"

namespace app {

// Looks the columns up by name, so the service may send them in another order or with extra ones
// between; the rows are then read by these indexes without further searching.
TLibraryListColumns::TLibraryListColumns(const service::TDBResultSet& aSet)
    : Id(service::ColumnOf(aSet, "id")), Path(service::ColumnOf(aSet, "path")),
      Flags(service::ColumnOf(aSet, "flags")), Refreshed(service::ColumnOf(aSet, "refreshed")),
      Inserted(service::ColumnOf(aSet, "inserted")), Modified(service::ColumnOf(aSet, "modified")),
      Interval(service::ColumnOf(aSet, "interval")) {}

std::unique_ptr<TFontLibraryEntry> TFontLibraryEntry::CreateFromRow(const TLibraryListColumns& aColumns,
                                                                    service::TDBRow& aRow) {
    auto entry = std::make_unique<TFontLibraryEntry>();
    entry->ID = aRow.GetFieldByIndex(aColumns.Id)->GetAsCardinal();
    entry->Path = aRow.GetFieldByIndex(aColumns.Path)->GetAsWideString();
    // Narrowed to the 16 bits that Flags holds, so higher bits from the service are lost: 0x10003
    // becomes 0x0003.
    entry->Flags = uint16_t(aRow.GetFieldByIndex(aColumns.Flags)->GetAsCardinal());
    entry->Refreshed = aRow.GetFieldByIndex(aColumns.Refreshed)->GetAsCardinal();
    entry->Inserted = aRow.GetFieldByIndex(aColumns.Inserted)->GetAsCardinal();
    entry->Modified = aRow.GetFieldByIndex(aColumns.Modified)->GetAsCardinal();
    entry->Interval = aRow.GetFieldByIndex(aColumns.Interval)->GetAsCardinal();
    return entry;
}

std::string TFontLibraryEntry::Serialize() const {
    foundation::TBinarySerializer writer;
    // The grid opens with its size, four columns and one row, then the column names, then the
    // cells. A new column needs this count, the name list and the writes below changed together,
    // with the cells in the order of the names.
    writer.Write(int8_t(4));
    writer.Write(int8_t(1));
    for (const char* column : {"id", "path", "flags", "interval"})
        writer.WriteString(column);
    writer.Write(ID);
    writer.WriteString(Path);
    // Widened so that the flags go out as a 32-bit value like ID and Interval; without the cast
    // Write would be given a 16-bit one.
    writer.Write(uint32_t(Flags));
    writer.Write(Interval);
    return writer.AsRawByteString();
}

TLettrixLibraryManager::TLettrixLibraryManager() : fRequests("TLettrixLibraryManager.fSyncLock") {}

TLettrixLibraryManager::~TLettrixLibraryManager() {
    ReleaseIntf(fLibManager);
}

void TLettrixLibraryManager::Load(clientlib::IVQKDXClient* aClient) {
    TLettrixClientModule::Load(aClient);
    ReleaseIntf(fLibManager);
    if (!Ask(aClient, clientlib::kLibraryManagerGuid, fLibManager)) DependencyError(clientlib::kLibraryManagerGuid);
}

void TLettrixLibraryManager::Stop() {
    TLettrixClientModule::Stop();
    fRequests.AbortAll();
}

void TLettrixLibraryManager::Unload() {
    TLettrixClientModule::Unload();
    ReleaseIntf(fLibManager);
}

// Gives MakeRequest and ConvertToGroups the same check, so both raise rather than call through a
// null pointer.
clientlib::IGlyphraneLibraryManager& TLettrixLibraryManager::Intf() {
    if (!fLibManager) throw ELettrixClientModuleException("TLettrixLibraryManager has no library manager interface");
    return *fLibManager;
}

int32_t TLettrixLibraryManager::MakeRequest(
    TLibraryManagerReadyCallBack aCallback,
    const std::function<int32_t(clientlib::IGlyphraneLibraryManager&)>& aCall) {
    // Fetched first, so that a missing interface raises before a request record is made.
    auto& intf = Intf();
    auto request = std::make_unique<TLibraryManagerRequest>();
    request->CallBack = aCallback;
    return fRequests.Request(std::move(request), [&] { return aCall(intf); });
}

int32_t TLettrixLibraryManager::RequestLibrary(TLibraryManagerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.RequestList(&RequestReady, this); });
}

int32_t TLettrixLibraryManager::AddEntry(TLibraryManagerReadyCallBack aCallback, const TFontLibraryEntry& aEntry) {
    const std::string data = aEntry.Serialize();
    return MakeRequest(aCallback, [&](auto& aIntf) {
        return aIntf.AddEntry(&RequestReady, this, reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
    });
}

int32_t TLettrixLibraryManager::RemoveEntry(TLibraryManagerReadyCallBack aCallback, uint32_t aLibraryEntryid) {
    // The interface takes a signed id, so one above 2147483647 is passed as a negative number with
    // the same bits: 4294967295 goes out as -1.
    return MakeRequest(aCallback,
                       [&](auto& aIntf) { return aIntf.RemoveEntry(&RequestReady, this, int32_t(aLibraryEntryid)); });
}

int32_t TLettrixLibraryManager::Refresh(TLibraryManagerReadyCallBack aCallback, uint32_t aLibraryEntryid) {
    return MakeRequest(aCallback,
                       [&](auto& aIntf) { return aIntf.Refresh(&RequestReady, this, int32_t(aLibraryEntryid)); });
}

int32_t TLettrixLibraryManager::Refresh(TLibraryManagerReadyCallBack aCallback, const TFontLibraryEntry& aEntry) {
    // Only the id is sent; other changes made to aEntry do not reach the service this way and need
    // ModifyEntry.
    return Refresh(aCallback, aEntry.ID);
}

int32_t TLettrixLibraryManager::RefreshAll(TLibraryManagerReadyCallBack aCallback) {
    return MakeRequest(aCallback, [&](auto& aIntf) { return aIntf.RefreshAll(&RequestReady, this); });
}

int32_t TLettrixLibraryManager::ModifyEntry(TLibraryManagerReadyCallBack aCallback, const TFontLibraryEntry& aEntry) {
    const std::string data = aEntry.Serialize();
    return MakeRequest(aCallback, [&](auto& aIntf) {
        return aIntf.ModifyEntry(&RequestReady, this, reinterpret_cast<const uint8_t*>(data.data()),
                                 int32_t(data.size()));
    });
}

void TLettrixLibraryManager::ConvertToGroups(const TFontLibraryEntry& aEntry) {
    Intf().ConvertToGroups(int32_t(aEntry.ID));
}

void TLettrixLibraryManager::AddFolder(const std::string& aFolder) {
    const int driveType = foundation::GetDriveTypeEx(aFolder);
    // Drive types 2 to 6 are accepted, both ends included; 1 or 7 brings up the error box and
    // nothing is sent.
    if (driveType < 2 || driveType > 6) {
        ShowErrorBox("The selected path is not located on a supported drive.");
        return;
    }
    TFontLibraryEntry entry;
    entry.Path = aFolder;
    // The two bits make 3. ID stays 0 because the entry is new, and Interval stays 0, so no
    // automatic synchronisation is scheduled by this call.
    entry.Flags = lfKeepInSync | lfRecursive;
    // The empty callback means nobody sees the resulting list; a caller that shows the library has
    // to request it again.
    AddEntry(TLibraryManagerReadyCallBack(), entry);
}

void TLettrixLibraryManager::AbortRequests(const TLibraryManagerReadyCallBack& aCallback) {
    fRequests.AbortRequests(aCallback);
}

void TLettrixLibraryManager::RequestReady(void* aSelf, uint32_t aRequestId, const uint8_t* aData, uint32_t aDataSize) {
    auto& self = *static_cast<TLettrixLibraryManager*>(aSelf);
    self.fRequests.Ready(
        aRequestId, "Library list ready that was not requested??", "TLettrixLibraryManager.RequestReady", true,
        TReplyDisposal::rdFreeAtOnce,
        [&](TLibraryManagerRequest& aRequest) {
            auto parms = std::make_unique<TLibraryManagerReadyParams>(&self, int32_t(aRequest.ViewID));
            service::TVirtualResultSet grid; // unreadable: an empty list, still delivered
            grid.DeSerialize(aData, aDataSize);
            service::TDBRow* row = nullptr;
            // An unreadable or empty reply has no rows, and the column lookup is skipped because
            // such a grid may have no columns to find. The receiver then gets an empty list, not a
            // null one.
            if (grid.RowCount() > 0) {
                const TLibraryListColumns columns(grid);
                // Entries keep the order of the rows and hold their own copies of the values, so
                // they stay valid after the local grid is gone.
                while (grid.FetchRow(row))
                    parms->fItemList->push_back(TFontLibraryEntry::CreateFromRow(columns, *row));
            }
            return parms;
        },
        [&](TLibraryManagerReadyParams& aParms, TLibraryManagerRequest& aRequest) {
            // While fKeepData is false, the destructor of aParms deletes the list with its
            // entries; once it is true, they are left to the receiver.
            self.fRequests.CallReceiver(aRequest, aParms, aParms.fKeepData);
        });
}

} // namespace app
