// The built libvqglyphrane.so as a host sees it: loaded by file name, its seven entry points bound
// by name, used against the running service, finalised and unloaded, then loaded again.
#include "clientlib/mutex.h"
#include "clientlib/tests/support.h"

#include "foundation/exceptionhandler.h"
#include "foundation/testing/waituntil.h"
#include "foundation/tests/reporttestutil.h"
#include "platform/sync.h"
#include "service/nodes/testing/serviceprocess.h"

#include <dirent.h>
#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace clientlib;
using namespace clienttest;

namespace {

// The names of the process's threads and the targets of its descriptors, sorted.
std::multiset<std::string> Listing(const std::string& aFolder, const std::string& aSuffix) {
    std::multiset<std::string> items;
    if (DIR* dir = opendir(aFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const std::string path = aFolder + "/" + entry->d_name + aSuffix;
            char text[512] = {};
            if (aSuffix.empty()) {
                ssize_t n = readlink(path.c_str(), text, sizeof text - 1);
                if (n > 0) text[n] = 0;
            } else if (FILE* f = fopen(path.c_str(), "r")) {
                if (!fgets(text, sizeof text, f)) text[0] = 0;
                fclose(f);
            }
            items.insert(text);
        }
        closedir(dir);
    }
    return items;
}

std::multiset<std::string> Threads() {
    return Listing("/proc/self/task", "/comm");
}

std::multiset<std::string> Descriptors() {
    return Listing("/proc/self/fd", "");
}

std::string Text(const std::multiset<std::string>& aItems) {
    std::string text;
    for (const std::string& item : aItems)
        text += item + (item.empty() || item.back() != '\n' ? "\n" : "");
    return text;
}

struct TLibrary {
    void* Handle = nullptr;
    TGetClientInterface GetClientInterface = nullptr;
    TFinalizeLibrary FinalizeLibrary = nullptr;
    TBoolExport IsServiceInstalled = nullptr, IsServiceRunning = nullptr, IsProxyRunning = nullptr,
                IsProxyConnected = nullptr;
    TStartProxy StartProxy = nullptr;

    bool Load() {
        Handle = dlopen(CORVANE_VQGLYPHRANE, RTLD_NOW | RTLD_LOCAL);
        if (!Handle) return false;
        GetClientInterface = reinterpret_cast<TGetClientInterface>(dlsym(Handle, "GetClientInterface"));
        FinalizeLibrary = reinterpret_cast<TFinalizeLibrary>(dlsym(Handle, "FinalizeLibrary"));
        IsServiceInstalled = reinterpret_cast<TBoolExport>(dlsym(Handle, "IsServiceInstalled"));
        IsServiceRunning = reinterpret_cast<TBoolExport>(dlsym(Handle, "IsServiceRunning"));
        IsProxyRunning = reinterpret_cast<TBoolExport>(dlsym(Handle, "IsProxyRunning"));
        IsProxyConnected = reinterpret_cast<TBoolExport>(dlsym(Handle, "IsProxyConnected"));
        StartProxy = reinterpret_cast<TStartProxy>(dlsym(Handle, "StartProxy"));
        return GetClientInterface && FinalizeLibrary && IsServiceInstalled && IsServiceRunning &&
               IsProxyRunning && IsProxyConnected && StartProxy;
    }
    // True when the library has really left the process.
    bool Unload() {
        dlclose(Handle);
        Handle = nullptr;
        return dlopen(CORVANE_VQGLYPHRANE, RTLD_NOW | RTLD_NOLOAD) == nullptr;
    }
};

// The real corvane in a process of its own on a fresh root, started as the service manager starts
// it, so that this process holds nothing but the host and the library.
class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(fService.Start(CORVANE_PROGRAM, error)) << error;
    }
    service::testing::TServiceProcess fService;
};

TEST_F(LoadedLibrary, LoadsUsesFinalisesAndReloadsLeavingNothingBehind) {
    const auto threads = Threads();
    const auto descriptors = Descriptors();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TLibrary lib;
        ASSERT_TRUE(lib.Load()) << dlerror();
        EXPECT_TRUE(platform::NamedMutexExists(kLibraryMarkerMutex));
        EXPECT_FALSE(lib.IsProxyRunning());
        EXPECT_FALSE(lib.IsProxyConnected());
        EXPECT_EQ(lib.StartProxy(), 0);
        EXPECT_TRUE(lib.IsServiceInstalled());
        EXPECT_TRUE(lib.IsServiceRunning());

        TRecordingHost host;
        TVQKDXAppInfo info = AppInfo();
        IVQKDXClient* client = nullptr;
        for (uint32_t size : {166u, 168u}) {
            info.Size = size;
            EXPECT_EQ(lib.GetClientInterface(&info, &host, &client), 2) << size;
        }
        info.Size = 167;
        ASSERT_EQ(lib.GetClientInterface(&info, &host, &client), 0);
        IVQKDXClient* second = nullptr;
        EXPECT_EQ(lib.GetClientInterface(&info, &host, &second), 1);
        client->_Release();
        ASSERT_EQ(lib.GetClientInterface(&info, &host, &client), 0) << "a new client once the first is gone";

        ASSERT_EQ(client->Connect(), 0);
        ASSERT_TRUE(host.WaitFor("Ready")) << "the service admitted the client";
        IInterface* intf = nullptr;
        ASSERT_TRUE(client->GetInterface(kSettingsGuid, &intf));
        auto* settings = As<IGlyphraneSettings>(intf);
        settings->LoadSettings();
        ASSERT_TRUE(foundation::testing::WaitUntil([&] { return settings->SettingsLoaded(); },
                                                   std::chrono::milliseconds(20000)));
        EXPECT_EQ(settings->ReadInteger(u"round", u"value", -1), round - 1) << "what the last round stored";
        settings->WriteInteger(u"round", u"value", round);
        settings->SaveChanges();

        std::atomic<bool> stopped{false};
        client->Disconnect([](uintptr_t aFlag) { reinterpret_cast<std::atomic<bool>*>(aFlag)->store(true); },
                           reinterpret_cast<uintptr_t>(&stopped));
        ASSERT_TRUE(
            foundation::testing::WaitUntil([&] { return stopped.load(); }, std::chrono::milliseconds(20000)));
        intf->_Release();
        client->_Release();
        EXPECT_EQ(host.Refs(), 0);
        lib.FinalizeLibrary();
        EXPECT_TRUE(lib.Unload());
        EXPECT_FALSE(platform::NamedMutexExists(kLibraryMarkerMutex));
        EXPECT_TRUE(foundation::testing::WaitUntil([&] { return Threads() == threads; },
                                                   std::chrono::milliseconds(20000)))
            << Text(Threads()) << "vs\n"
            << Text(threads);
        EXPECT_TRUE(foundation::testing::WaitUntil([&] { return Descriptors() == descriptors; },
                                                   std::chrono::milliseconds(20000)))
            << Text(Descriptors()) << "vs\n"
            << Text(descriptors);
    }
}

} // namespace

// The library inside a host: its crash handlers cannot start the host again as their watcher, so
// a fatal signal goes on to the host program's own handlers, which report it with their context.
TEST(LoadedLibraryCrash, FatalSignalIsReportedByTheHostProgram) {
    reporttest::TTempRoot root;
    int status = reporttest::RunSelfAsChild("CORVANE_LIBRARY_CRASH_CHILD", "1", root.Path(),
                                            "LibraryCrashChild.Body");
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::vector<std::string> files = reporttest::FilesIn(root.ErrorsFolder());
    ASSERT_EQ(files.size(), 1u);
    std::vector<std::string> lines = reporttest::ReadReportLines(root.ErrorsFolder() + files[0]);
    EXPECT_TRUE(reporttest::HasLine(lines, "Crash: Segmentation fault (SIGSEGV) at address 0000000000000008"));
    bool hostBreadcrumb = false;
    for (const std::string& line : lines)
        hostBreadcrumb = hostBreadcrumb || line.rfind("Host: program (", 0) == 0;
    EXPECT_TRUE(hostBreadcrumb);
}

TEST(LibraryCrashChild, Body) {
    if (!std::getenv("CORVANE_LIBRARY_CRASH_CHILD")) GTEST_SKIP() << "runs only as the child of another test";
    foundation::TExceptionHandler::StoreInfo("Host", "program");
    TLibrary lib;
    ASSERT_TRUE(lib.Load()) << dlerror();
    volatile int* volatile nowhere = reinterpret_cast<int*>(uintptr_t(8));
    *nowhere = 1;
}
