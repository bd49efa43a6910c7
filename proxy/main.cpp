#include "proxy/main.h"

#include "clientlib/export.h"
#include "clientlib/fontlibraryloader.h"
#include "foundation/exceptionhandler.h"
#include "proxy/client.h"
#include "proxy/log.h"

namespace proxy {

namespace {
void Breadcrumb(const std::string& aText) {
    foundation::TExceptionHandler::StoreInfo("TPellmor.Execute", aText);
}
} // namespace

TPellmor::TPellmor(TTimings aTimings) : TThreadEx("Pellmor", true), fTimings(aTimings) {}

TPellmor::~TPellmor() = default;

void TPellmor::TerminatedSet() {
    fTermEvent.Set();
}

void TPellmor::ForceCrash() {
    std::lock_guard<std::mutex> lock(fClientLock);
    if (fClient) fClient->ForceCrash();
}

bool TPellmor::LoadLibrary() {
    Log(kLogTag, "Loading font library");
    if (fLibraryLoaded) return true;
    Synchronize(
        [this] {
            fLibraryLoaded = clientlib::loader::TFontLibraryLoader::SmartLoad();
            if (!fLibraryLoaded) Log(kLogTag, clientlib::loader::TFontLibraryLoader::LastError());
        },
        "DoLoadGlyphrane");
    return fLibraryLoaded;
}

void TPellmor::FinalizeLibrary() {
    Synchronize(
        [this] {
            using clientlib::loader::TFontLibraryLoader;
            if (TFontLibraryLoader::Loaded()) {
                // A library that lacks an export stays loaded with stubs that raise.
                try {
                    clientlib::loader::FinalizeLibrary();
                } catch (const std::exception& e) {
                    Log(kLogTag, e.what());
                }
                TFontLibraryLoader::UnLoadLibrary();
            }
            fLibraryLoaded = false;
        },
        "FinalizeGlyphrane");
}

void TPellmor::Watch() {
    platform::NamedMutex connected;
    bool existed = false;
    if (int error =
            connected.Open(clientlib::kProxyConnectedMutex, 0600, existed, platform::TMutexScope::User))
        Log(kLogTag, "ConnectedMutex could not be created: " + std::to_string(error));
    while (!Terminated()) {
        const TClientStatus status = fClient->Status();
        if (status == csDisconnected) {
            Breadcrumb("connection disconnected");
            Log(kLogTag, "Connection disconnected!");
            break;
        }
        if (status == csFatalError) {
            Breadcrumb("service reports fatal error");
            Log(kLogTag, "Service is reporting a fatal error!");
            break;
        }
        Sleep(fTimings.Poll);
    }
    // The mutex goes with this scope, on every way out of the watch.
}

void TPellmor::Execute() {
    Breadcrumb("Proxy started");
    Log(kLogTag, "Proxy execute started");
    Sleep(fTimings.StartPause);
    while (!Terminated()) {
        if (LoadLibrary()) {
            {
                std::lock_guard<std::mutex> lock(fClientLock);
                fClient = std::make_unique<TPellmorClient>();
            }
            Breadcrumb("connection to corvane");
            Log(kLogTag, "Attempting connection to corvane");
            if (fClient->Connect()) {
                Breadcrumb("connected to corvane");
                Log(kLogTag, "Connect successful!");
                Watch();
            }
            fClient->Disconnect();
            {
                std::lock_guard<std::mutex> lock(fClientLock);
                fClient.reset();
            }
            FinalizeLibrary();
        } else {
            FinalizeLibrary(); // a library that lacked an entry point stays loaded until unloaded
        }
        Breadcrumb("wait to reconnect");
        fTermEvent.Wait(fTimings.Reconnect);
    }
    Breadcrumb("ended");
    Log(kLogTag, "Proxy execute ended");
}

} // namespace proxy
