#include "service/fontops/registrynotifier.h"

#include "foundation/exceptionhandler.h"
#include "foundation/strings.h"

#include <algorithm>
#include <cstdio>

namespace service {

namespace {

// The low 32 bits of an object's address, as event names carry them.
std::string AddressSuffix(const void* aObject) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(reinterpret_cast<uintptr_t>(aObject) & 0xFFFFFFFFu));
    return text;
}

} // namespace

// ---- TCustomRegistryChangeNotifier ----

TCustomRegistryChangeNotifier::TCustomRegistryChangeNotifier()
    : fRegistryEvent("TCustomRegistryChangeNotifier.fRegistryEvent@0x" + AddressSuffix(this), false, true) {}

TCustomRegistryChangeNotifier::~TCustomRegistryChangeNotifier() {
    Close();
}

bool TCustomRegistryChangeNotifier::Open(platform::TRegHive aRootKey, const std::string& aKey,
                                         bool aRecursive, uint32_t aEvents, const std::string& aUser) {
    Close();
    fRegistry = aUser.empty() ? std::make_unique<platform::TRegistry>(aRootKey)
                              : std::make_unique<platform::TRegistry>(aUser);
    fRecursive = aRecursive;
    fEvents = aEvents;
    std::string key = aKey.empty() || aKey[0] == '\\' ? aKey : "\\" + aKey;
    if (!fRegistry->OpenKeyReadOnly(key)) return false;
    TRegistryChangeNotifierThread::Instance().RegisterNotifier(this);
    ArmNotification();
    fOpened = true;
    return true;
}

void TCustomRegistryChangeNotifier::Close() {
    if (!fOpened) return;
    TRegistryChangeNotifierThread::Instance().UnRegisterNotifier(this);
    fRegistry->CloseKey();
    fOpened = false;
}

void TCustomRegistryChangeNotifier::ArmNotification() {
    // A failed arm leaves this notifier silent, as the system's would be.
    if (fRegistry) fRegistry->NotifyChange(fRecursive, *fRegistryEvent.Handle().event);
}

// ---- TRegistryChangeNotifierThread ----

TRegistryChangeNotifierThread::TRegistryChangeNotifierThread()
    : foundation::TThreadEx("TRegistryChangeNotifierThread", true),
      fListLock("TRegistryChangeNotifierThread.Create:fListLock"),
      fRegisterLock("TRegistryChangeNotifierThread.Create:fRegisterLock"),
      fListChanged("TRegistryChangeNotifierThread.fListChanged@0x" + AddressSuffix(this), false, true),
      fListUpdated("TRegistryChangeNotifierThread.fListUpdated@0x" + AddressSuffix(this), false, false) {}

TRegistryChangeNotifierThread::~TRegistryChangeNotifierThread() = default;

TRegistryChangeNotifierThread& TRegistryChangeNotifierThread::Instance() {
    static foundation::TThreadExPtr<TRegistryChangeNotifierThread> thread = [] {
        auto created = foundation::TThreadEx::Create<TRegistryChangeNotifierThread>();
        created->Start();
        return created;
    }();
    return *thread;
}

void TRegistryChangeNotifierThread::RegisterNotifier(TCustomRegistryChangeNotifier* aNotifier) {
    ChangeList(aNotifier, true);
}

void TRegistryChangeNotifierThread::UnRegisterNotifier(TCustomRegistryChangeNotifier* aNotifier) {
    ChangeList(aNotifier, false);
}

void TRegistryChangeNotifierThread::ChangeList(TCustomRegistryChangeNotifier* aNotifier, bool aAdd) {
    foundation::TLockGuard<foundation::TCriticalSection> registering(fRegisterLock);
    {
        foundation::TLockGuard<foundation::TCriticalSection> list(fListLock);
        if (aAdd) {
            if (fNotifierList.size() >= kMaxNotifiers)
                RaiseFmt("Cannot create more than %d registry change notifiers", {int(kMaxNotifiers)});
            fNotifierList.push_back(aNotifier);
        } else {
            std::erase(fNotifierList, aNotifier);
        }
    }
    fListUpdated.Reset();
    fListChanged.Signal();
    fListUpdated.WaitFor();
}

void TRegistryChangeNotifierThread::RebuildEventList() {
    {
        foundation::TLockGuard<foundation::TCriticalSection> list(fListLock);
        fEventList.clear();
        for (TCustomRegistryChangeNotifier* notifier : fNotifierList)
            fEventList.push_back(notifier->RegistryEvent().Handle());
        fEventList.push_back(fListChanged.Handle());
        fEventCount = fNotifierList.size();
    }
    fListUpdated.Signal();
}

void TRegistryChangeNotifierThread::Execute() {
    RebuildEventList();
    while (!Terminated()) {
        uint32_t result = platform::WaitForAny(fEventList.data(), fEventCount + 1, platform::kInfinite);
        if (Terminated()) break;
        size_t index = result - platform::kWaitObject0;
        if (result != platform::kWaitFailed && index == fEventCount) {
            RebuildEventList();
            continue;
        }
        foundation::TLockGuard<foundation::TCriticalSection> list(fListLock);
        if (result != platform::kWaitFailed && index < fNotifierList.size() &&
            fNotifierList[index]->RegistryEvent().Handle() == fEventList[index]) {
            TCustomRegistryChangeNotifier* notifier = fNotifierList[index];
            if (notifier->Enabled()) {
                // A failing handler must not end the one thread that serves every notifier.
                try {
                    notifier->DoChange();
                } catch (const std::exception& e) {
                    LogError(std::string("Registry change handler failed: ") + e.what());
                }
            }
            notifier->ArmNotification();
        } else {
            // A wait that keeps failing must not spin.
            if (result == platform::kWaitFailed) foundation::TThreadEx::Sleep(100);
            foundation::TExceptionHandler::StoreInfo(
                "TRegistryChangeNotifierThread.Execute Mismatch",
                foundation::Format("Total: %d - Index: %d", {int(fNotifierList.size()), int(result)}));
        }
    }
}

} // namespace service
