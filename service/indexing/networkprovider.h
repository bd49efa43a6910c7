// The network locator provider: the service cannot read the users' shares, so a client in a user's
// session walks them and sends its findings in numbered packets; the provider works them strictly in
// order and commits them like the file-system provider does.
#pragma once

#include "service/indexing/fontlocator.h"
#include "service/payloads/networklocator.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace service {

FOUNDATION_EXCEPTION(ENetworkLocatorProviderException, EFontLocatorException);

// What the network-locator pipe node offers the provider.
class INetworkLocatorProvider {
public:
    virtual ~INetworkLocatorProvider() = default;
    virtual bool IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles,
                                uint32_t aLibEntry) = 0;
    virtual bool IndexFile(const std::string& aFileName) = 0;
    // Blocks until the client delivered the bytes of the datum's resources or failed.
    virtual bool GetResources(TFontIndexData& aIndexData) = 0;
    virtual bool AbortDirectory(uint32_t aLibEntry) = 0;
    virtual void ForgetRequest(uint32_t aRequestId) = 0;
    // The connection of the client that is locating now; findings from any other are refused.
    virtual uint64_t LocatingConnection() = 0;
};

// The process-wide implementation, set by the node when it is created and cleared when it goes.
void SetNetworkLocatorProvider(std::shared_ptr<INetworkLocatorProvider> aProvider);
std::shared_ptr<INetworkLocatorProvider> GetNetworkLocatorProvider();

// One packet of findings and the connection that sent it.
class TNetworkLocatorUNCData : public foundation::TObjectEx {
public:
    // Reads the cycle id and packet counter; raises when the packet is too short for them.
    TNetworkLocatorUNCData(const void* aData, uint32_t aSize, uint64_t aSender);
    FOUNDATION_CLASS(TNetworkLocatorUNCData, ENetworkLocatorProviderException);
    uint32_t CycleId() const { return fCycleId; }
    uint32_t PacketCounter() const { return fPacketCounter; }
    uint64_t Sender() const { return fSender; }
    const std::string& Bytes() const { return fData; }

private:
    std::string fData;
    uint32_t fCycleId = 0;
    uint32_t fPacketCounter = 0;
    uint64_t fSender;
};

class TNetworkLocatorProvider : public TAbstractFontLocatorProvider {
public:
    TNetworkLocatorProvider(TFontLocator* aLocator, TMREWSynchronizer* aSync);
    ~TNetworkLocatorProvider() override;
    FOUNDATION_CLASS(TNetworkLocatorProvider, ENetworkLocatorProviderException,
                     "FontLocator.Providers.Network");
    static const TFontLocatorProviderClass& Class();
    void BeforeDestruction() override;

    char ProvidedLocation() const override { return 'N'; }
    bool CanLocate(const std::string& aPath) override;
    bool GetResources(TFontIndexData& aIndexData) override;
    bool IndexDirectory(const std::string& aPath, bool aRecursive, bool aAllFiles, bool aShowStatus,
                        uint32_t aLibEntry) override;
    bool IndexFile(const std::string& aFileName, bool aShowStatus) override;
    void AbortDirectory(uint32_t aLibEntry) override;

    void AbortFile(const std::string& aFileName);
    // Takes the packet; one from a connection other than the locating client's is dropped.
    void AddLocatorUNCData(std::unique_ptr<TNetworkLocatorUNCData> aData);
    void ProviderLost();
    // Packets waiting (tests).
    size_t PendingPackets();
    uint32_t CurrentCycleId() const { return fCurrentCycleId; }

protected:
    void Execute() override;

private:
    void WorkPacket(const TNetworkLocatorUNCData& aData);
    bool TakeNextPacket(std::unique_ptr<TNetworkLocatorUNCData>& aPacket);
    void Reset(bool aLost);
    void ProcessAbortedFiles();

    std::vector<std::unique_ptr<TNetworkLocatorUNCData>> fDataList;
    std::mutex fDataLock;
    std::vector<std::string> fAbortFiles;
    foundation::TCriticalSection fAbortLock{"TNetworkLocatorProvider.fAbortLock"};
    uint32_t fCurrentCycleId = 0;
    uint32_t fExpectedCounter = 1;
    bool fStartNewCycle = true;
    std::atomic<bool> fProviderLost{false};
    // Set by the caller of IndexDirectory, read by the provider's thread.
    std::atomic<bool> fShowStatus{false};
};

} // namespace service
