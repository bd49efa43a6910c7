// The library manager node: the list of font library folders, adding, changing and removing an
// entry, refreshing entries, and turning an entry's folders into groups.
#pragma once

#include "clientlib/requestnode.h"

namespace clientlib {

class TGlyphraneLibraryManagerNode : public TDataRequestNode<IGlyphraneLibraryManager> {
public:
    explicit TGlyphraneLibraryManagerNode(service::TVQKDXCommandRouter* aRouter);
    const char* ClassName() const override { return "TGlyphraneLibraryManagerNode"; }
    int GetLogTag() const override { return RegLogTag("Nodes.LibraryManager"); }

    int32_t RequestList(TOnLibraryManagerListReady aCallback, void* aUserData) override;
    int32_t AddEntry(TOnLibraryManagerListReady aCallback, void* aUserData, const uint8_t* aData,
                     int32_t aSize) override;
    int32_t RemoveEntry(TOnLibraryManagerListReady aCallback, void* aUserData, int32_t aEntryId) override;
    int32_t Refresh(TOnLibraryManagerListReady aCallback, void* aUserData, int32_t aEntryId) override;
    int32_t RefreshAll(TOnLibraryManagerListReady aCallback, void* aUserData) override;
    void ConvertToGroups(int32_t aEntryId) override;
    int32_t ModifyEntry(TOnLibraryManagerListReady aCallback, void* aUserData, const uint8_t* aData,
                        int32_t aSize) override;
};

void LibraryManagerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
