// The services the font operator's pool and job data reach: handed from the module to the pool
// and on to every job data; nothing here is owned.
#pragma once

#include "service/vault/fontoperator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace service {

class TDBConnection;
class TFontOperatorActiveCache;
class TFontOperatorStatus;
class TFontRegistryCache;

// One change of one font, as the change broadcast carries it.
struct TFontChange {
    int32_t FontId = 0;
    bool Installed = false;
    bool Loaded = false;
    bool Resources = false;   // "the resources changed" (font 0)
    bool Unavailable = false; // the font left the catalogue or went onto the ignore list
};

// Files of a collection as the resource manager provides them.
class IFontOperatorResources {
public:
    virtual ~IFontOperatorResources() = default;
    virtual TResourceData GetResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId,
                                                   const std::string& aFolder,
                                                   const std::string& aPreferredName, bool aAlwaysBlob) = 0;
    virtual TResourceData GetTempResPathByCollectionId(TDBConnection& aConn, int32_t aCollectionId) = 0;
    // Removes a stored copy by its vault id.
    virtual void DeleteResource(int32_t aVaultId) = 0;
    // True when the file holds exactly the bytes of the collection's stored copy.
    virtual bool IsVaultCopy(const std::string& /*aPath*/, TDBConnection& /*aConn*/,
                             int32_t /*aCollectionId*/) {
        return false;
    }
};

// The change broadcasts the operator sends after its commit.
class IFontOperatorNotifier {
public:
    virtual ~IFontOperatorNotifier() = default;
    virtual void BroadcastUserDataChange(const std::vector<TFontChange>& aChanges) = 0;
    virtual void BroadcastActiveChange() = 0;
    virtual void BroadcastGroupChange(int32_t aSourceGroup, int32_t aDestGroup) = 0;
    virtual void BroadcastLibraryChange() = 0;
};

// The font status monitor: the installed-fonts monitor's switch and the font-change notice.
class IFontOperatorStatusMonitor {
public:
    virtual ~IFontOperatorStatusMonitor() = default;
    virtual void SetInstalledMonitorEnabled(bool aEnabled) = 0;
    virtual void FontChangeNeeded(int32_t aOperationId) = 0;
    // The installed-fonts monitor drops the entries of a collection deleted from the catalogue.
    virtual void DeleteCollection(uint32_t aCollectionId) = 0;
};

struct TFontOperatorInitObject {
    TFontOperatorActiveCache* ActiveCache = nullptr;
    IFontOperatorStatusMonitor* FontStatusMonitor = nullptr;
    TFontOperatorStatus* OperatorStatus = nullptr;
    TFontRegistryCache* RegistryCache = nullptr;
    IFontOperatorResources* ResourceManager = nullptr;
    IFontOperatorNotifier* ChangeNotifier = nullptr;
};

} // namespace service
