// The library manager node: the list of font library folders, adding, changing and removing an
// entry, refreshing entries, and turning an entry's folders into groups.
#pragma once

#include "clientlib/requestnode.h"

#include <map>

namespace clientlib {

// Told once that a list request ended without a list: aWhy says how.
using TListFailedCallback = void (*)(void* aUserData, uint32_t aRequestId, const char* aWhy);

class TGlyphraneLibraryManagerNode : public TDataRequestNode<IGlyphraneLibraryManager> {
public:
    explicit TGlyphraneLibraryManagerNode(service::TVQKDXCommandRouter* aRouter);
    ~TGlyphraneLibraryManagerNode() override;
    FOUNDATION_CLASS(TGlyphraneLibraryManagerNode);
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

    // RequestList for a caller inside the library that must hear how the request ends: aReady with
    // the list, or aFailed when the reply does not read, comes under another tag, the node goes or
    // the connection ends; once, and never on the calling thread before this returns. A request
    // that cannot be sent is refused (-1) instead, and neither is called.
    int32_t RequestListOrFailure(TOnLibraryManagerListReady aReady, TListFailedCallback aFailed,
                                 void* aUserData);

    void RecvCommand(service::TVQKDXCommand* aCommand) override;
    void SocketChanged(service::TVQKDXCommandSocket* aSocket,
                       service::TVQKDXSocketEventType aEventType) override;

private:
    struct TFailure {
        TListFailedCallback Callback;
        void* UserData;
    };
    // Ends the request without a list, when nothing else has ended it.
    void EndWithoutList(uint32_t aRequestId, const char* aWhy);
    // Ends every request that waits to hear its end.
    void EndAllWithoutList(const char* aWhy);
    bool Connected() const;

    std::mutex fFailuresLock;
    std::map<int32_t, TFailure> fFailures;
    std::atomic<bool> fConnectionGone{false};
};

void LibraryManagerUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
