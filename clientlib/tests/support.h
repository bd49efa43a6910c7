// What the library's tests share: a host callback object that records what it hears and on which
// thread, a service host that listens on the library's pipe name and is known to the service
// control manager, and a service node that records the packets the library sends and answers them
// as a test says.
#pragma once

#include "clientlib/export.h"
#include "clientlib/glyphraneapi.h"

#include "foundation/testing/waituntil.h"
#include "platform/service.h"
#include "service/host/pipeserver.h"
#include "service/nodes/testing/servicehost.h"
#include "service/protocol/protocolconstants.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace clienttest {

using namespace std::chrono_literals;

inline clientlib::TVQKDXAppInfo AppInfo(const char16_t (&aId)[5] = u"LXCL", uint16_t aMajor = 11) {
    clientlib::TVQKDXAppInfo info{};
    info.Size = clientlib::kAppInfoSize;
    info.Valid = 1;
    std::copy(aId, aId + 4, info.Id);
    info.Version = {aMajor, 0, 0, 0};
    const std::u16string name = u"Library test";
    std::copy(name.begin(), name.end(), info.Name);
    return info;
}

// The host's callback interface: every call recorded with the thread it came on.
class TRecordingHost : public clientlib::IGlyphraneClient {
public:
    struct TEvent {
        std::string Name;
        std::thread::id Thread;
        std::u16string Message;
    };

    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    int32_t _AddRef() override { return ++fRefs; }
    int32_t _Release() override { return --fRefs; }
    void IOnConnectFailed(uint32_t) override { Add("ConnectFailed"); }
    void IOnConnected() override { Add("Connected"); }
    void IOnReadyToRock() override { Add("Ready"); }
    void IOnDisconnected() override { Add("Disconnected"); }
    void IOnServiceStarting() override { Add("Starting"); }
    void IOnServiceStopping() override { Add("Stopping"); }
    void IOnReceiveError(uint32_t, const char16_t* aMsg, uint32_t aLen) override {
        Add("Error", std::u16string(aMsg, aLen));
    }

    std::vector<TEvent> Events() {
        std::lock_guard<std::mutex> g(fLock);
        return fEvents;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const TEvent& e : Events())
            names.push_back(e.Name);
        return names;
    }
    bool WaitFor(const std::string& aName, int aTimeoutMs = 20000) {
        std::unique_lock<std::mutex> g(fLock);
        return fCond.wait_for(g, std::chrono::milliseconds(aTimeoutMs), [&] {
            for (const TEvent& e : fEvents)
                if (e.Name == aName) return true;
            return false;
        });
    }
    int Refs() const { return fRefs; }
    void Clear() {
        std::lock_guard<std::mutex> g(fLock);
        fEvents.clear();
    }

private:
    void Add(const std::string& aName, std::u16string aMessage = {}) {
        std::lock_guard<std::mutex> g(fLock);
        fEvents.push_back({aName, std::this_thread::get_id(), std::move(aMessage)});
        fCond.notify_all();
    }
    std::mutex fLock;
    std::condition_variable fCond;
    std::vector<TEvent> fEvents;
    std::atomic<int> fRefs{0};
};

// The service "VQkdx" as the control manager sees it: installed, and running in this process.
inline void InstallServiceRecord(bool aRunning) {
    std::string error;
    platform::TServiceRecord record{"VQkdx", "Corvane", "/bin/true", platform::sstDemand};
    platform::InstallService(record, error);
    platform::ReportServiceStatus("VQkdx", aRunning ? platform::svsRunning : platform::svsStopped);
}

// What a recorder node heard, and how it answers (no answer by default).
struct TRecording {
    struct TPacket {
        std::string Tag;
        std::string Payload;
    };
    using TAnswer = std::function<void(service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest)>;

    std::mutex Lock;
    std::condition_variable Cond;
    std::vector<TPacket> Packets;
    TAnswer Answer;

    static TRecording& Get() {
        static TRecording recording;
        return recording;
    }
    void Reset() {
        std::lock_guard<std::mutex> g(Lock);
        Packets.clear();
        Answer = nullptr;
    }
    // The recorder nodes copy the answer on their workers while a test changes it.
    void SetAnswer(TAnswer aAnswer) {
        std::lock_guard<std::mutex> g(Lock);
        Answer = std::move(aAnswer);
    }
    bool WaitCount(size_t aCount, int aTimeoutMs = 10000) {
        std::unique_lock<std::mutex> g(Lock);
        return Cond.wait_for(g, std::chrono::milliseconds(aTimeoutMs),
                             [&] { return Packets.size() >= aCount; });
    }
    std::vector<TPacket> Taken() {
        std::lock_guard<std::mutex> g(Lock);
        return Packets;
    }
};

// A service node of id Id that records every packet and answers through TRecording::Answer.
template <uint32_t Id> class TRecorderNode : public service::TPipeServerNode {
public:
    TRecorderNode(service::TPipeServerConnector& aManager, service::TCorvaneInstance& aService)
        : service::TPipeServerNode(aManager, aService, GetNodeInfo()) {}
    static service::TPipeServerNodeInfo GetNodeInfo() { return {"recorder", Id, false}; }
    void RecvCommand(service::TVQKDXCommand* aCommand) override {
        TRecording& r = TRecording::Get();
        TRecording::TAnswer answer;
        {
            std::lock_guard<std::mutex> g(r.Lock);
            r.Packets.push_back(
                {aCommand->CommandTagAsString(),
                 std::string(reinterpret_cast<const char*>(aCommand->Data()), aCommand->DataSize())});
            answer = r.Answer;
            r.Cond.notify_all();
        }
        if (answer) answer(*this, aCommand);
    }
};

// Sends aPayload back to the sender of aRequest under aTag.
inline void Answer(service::TVQKDXCommandNode& aNode, service::TVQKDXCommand* aRequest, const char (&aTag)[5],
                   const std::string& aPayload) {
    auto* reply = aPayload.empty()
                      ? service::TVQKDXCommand::CreateEmpty()
                      : service::TVQKDXCommand::CreateCopyBuffer(aPayload.data(), uint32_t(aPayload.size()));
    service::TManagedRef<service::TVQKDXCommand> hold =
        service::TManagedRef<service::TVQKDXCommand>::Adopt(reply);
    aNode.Reply(service::MakeTag(aTag), aRequest, reply);
}

inline std::string U32(uint32_t aValue) {
    return std::string(reinterpret_cast<const char*>(&aValue), 4);
}

// A running service on a fresh root, on the library's pipe, installed and running for the
// library's controller; and a library that has been reset to its loaded state.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        clientlib::ResetLibraryForTests();
        TRecording::Get().Reset();
        fHost.SetPipeName(service::kServicePipeName);
        AddServiceParts();
        InstallServiceRecord(true);
        if (StartService()) {
            std::string error;
            ASSERT_TRUE(fHost.Start(&error)) << error;
        }
    }
    void TearDown() override {
        ReleaseClient();
        fHost.Stop();
        clientlib::ResetLibraryForTests();
    }
    virtual void AddServiceParts() {}
    virtual bool StartService() { return true; }

    // A client with the recording host, connected and ready.
    void ConnectClient() {
        fHostCallbacks.Clear();
        clientlib::TVQKDXAppInfo info = AppInfo();
        ASSERT_EQ(GetClientInterface(&info, &fHostCallbacks, &fClient), 0);
        ASSERT_EQ(fClient->Connect(), 0);
        ASSERT_TRUE(fHostCallbacks.WaitFor("Ready"));
    }
    template <class T> T* Feature(const clientlib::TGUID& aGuid) {
        clientlib::IInterface* intf = nullptr;
        EXPECT_TRUE(fClient->GetInterface(aGuid, &intf));
        fFeatures.push_back(intf);
        return static_cast<T*>(intf);
    }
    // Disconnects, waits for the stop callback and lets go of everything the test held.
    void ReleaseClient() {
        if (!fClient) return;
        std::atomic<bool> stopped{false};
        fClient->Disconnect([](uintptr_t aFlag) { reinterpret_cast<std::atomic<bool>*>(aFlag)->store(true); },
                            reinterpret_cast<uintptr_t>(&stopped));
        EXPECT_TRUE(
            foundation::testing::WaitUntil([&] { return stopped.load(); }, std::chrono::milliseconds(20000)));
        for (clientlib::IInterface* intf : fFeatures)
            intf->_Release();
        fFeatures.clear();
        fClient->_Release();
        fClient = nullptr;
        FinalizeLibrary();
    }

    service::testing::TTestServiceHost fHost;
    TRecordingHost fHostCallbacks;
    clientlib::IVQKDXClient* fClient = nullptr;
    std::vector<clientlib::IInterface*> fFeatures;
};

// Derives the feature interface through which the pointer was handed out.
template <class T> T* As(clientlib::IInterface* aIntf) {
    return static_cast<T*>(aIntf);
}

} // namespace clienttest
