// What the tests that run the program's modules against the real corvane in a process of its own
// share: the service and a started client for the whole suite, a look into the catalogue, and the
// client interface for what no module offers.
#pragma once

#include "app/client/client.h"
#include "app/client/librarymanager.h"
#include "app/client/log.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/startup.h"
#include "clientlib/fontoperator.h"
#include "service/db/config.h"
#include "service/db/loader.h"
#include "service/db/sqlite3.h"
#include "service/nodes/testing/serviceprocess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace app::testing {

// Keeps the client interface the modules are loaded with, for what no module of these offers.
class TCapture : public TLettrixClientModule {
public:
    const char* ClassName() const override { return "TCapture"; }
    void Load(clientlib::IVQKDXClient* aClient) override { Client = aClient; }
    void Unload() override { Client = nullptr; }
    template <class T> T* Feature(const clientlib::TGUID& aGuid) {
        T* intf = nullptr;
        return Ask(Client, aGuid, intf) ? intf : nullptr;
    }
    // Whether the service sends this client the session's font queues yet (it has answered the
    // client's SLOD). Until then operations that need the session end with "no client available".
    bool TakenAsSessionWorker() {
        auto* intf = Feature<clientlib::IGlyphraneFontOperator>(clientlib::kFontOperatorGuid);
        if (!intf) return false;
        auto* node = dynamic_cast<clientlib::TGlyphraneFontOperatorNode*>(intf);
        const bool taken = node && node->TakenAsSessionWorker();
        intf->_Release();
        return taken;
    }
    clientlib::IVQKDXClient* Client = nullptr;
};

// One service process and one started client; Error says why they are not there.
struct TRealService {
    service::testing::TServiceProcess* Service = nullptr;
    TLettrixClient* Client = nullptr;
    TCapture* Capture = nullptr;
    std::string Error;

    void Start() {
        if (!getenv("DEBUGLOG")) SetLogSink([](const std::string&, const std::string&) {});
        BecomeMainThread();
        RegisterLettrixVersionInfo();
        Service = new service::testing::TServiceProcess;
        std::string error;
        if (!Service->Start(CORVANE_PROGRAM, error)) {
            Error = error;
            return;
        }
        Client = new TLettrixClient;
        Capture = Client->Modules().AddModule(std::make_unique<TCapture>());
        std::string text;
        if (!StartUpAgainstTheService(*Client, &text)) Error = "the program did not start: " + text;
    }
    void Stop() {
        if (Client) Client->Disconnect();
        delete Client;
        Client = nullptr;
        delete Service;
        Service = nullptr;
        SetLogSink(nullptr);
    }
};

// One value of the service's catalogue, read from its database as it stands ("NULL" for null).
inline std::string CatalogueScalar(const std::string& aSQL) {
    if (!service::EnsureSQLiteLoaded()) return "?";
    service::TSQLite3Connection db("catalogue-test");
    if (!db.Connect(service::config::MainDatabasePath())) return "?";
    db.SetBusyTimeOut(5000);
    std::unique_ptr<service::TDBResultSet> rows = db.NewResultSet();
    std::string value;
    service::TDBRow* row;
    if (db.Query(std::string_view(aSQL), rows.get()) && rows->FetchRow(row))
        value = row->GetFieldByIndex(0)->GetIsNull() ? "NULL" : row->GetFieldByIndex(0)->GetAsWideString();
    rows.reset();
    db.Disconnect();
    return value;
}

// A suite of tests sharing one service and client, with DejaVu fonts to catalogue.
class TRealServiceSuite : public ::testing::Test {
protected:
    static inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

    static void SetUpTestSuite() {
        gReal.Start();
        gService = gReal.Service;
        gClient = gReal.Client;
        gCapture = gReal.Capture;
        gError = gReal.Error;
    }
    static void TearDownTestSuite() {
        gReal.Stop();
        gService = nullptr;
        gClient = nullptr;
        gCapture = nullptr;
    }
    void SetUp() override {
        if (!gError.empty()) GTEST_FAIL() << gError;
        if (!std::filesystem::exists(kDejaVu + "DejaVuSans.ttf"))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }

    static std::string Scalar(const std::string& aSQL) { return CatalogueScalar(aSQL); }
    static bool WaitForScalar(const std::string& aSQL, const std::string& aValue, int aTimeoutMs = 60000) {
        return ServeUntil([&] { return Scalar(aSQL) == aValue; }, aTimeoutMs);
    }
    // Copies the fonts into a folder of their own and adds it to the library; true once the
    // service has catalogued them.
    static bool AddLibraryFolder(const std::string& aFolder, const std::vector<std::string>& aFonts) {
        namespace fs = std::filesystem;
        fs::create_directories(aFolder);
        for (const std::string& font : aFonts)
            fs::copy_file(kDejaVu + font, aFolder + "/" + font, fs::copy_options::overwrite_existing);
        TFontLibraryEntry entry;
        entry.Path = aFolder;
        entry.Flags = lfKeepInSync | lfRecursive;
        gClient->LibraryManager().AddEntry(TLibraryManagerReadyCallBack(), entry);
        const std::string pattern = "'" + aFolder + "/%'";
        return WaitForScalar("SELECT COUNT(1) FROM fonts F JOIN resources R ON R.id = F.resource_id JOIN "
                             "resource_paths P ON P.id = R.file_path_id WHERE F.available = 'Y' AND "
                             "(P.path || R.file_name) LIKE " +
                                 pattern,
                             std::to_string(aFonts.size()));
    }
    // The first font of the catalogued file (its name in upper case).
    static std::string FontOf(const std::string& aFileUpper) {
        return Scalar("SELECT F.id FROM fonts F JOIN resources R ON R.collection_id = F.collection_id WHERE "
                      "R.file_full_name = '" +
                      aFileUpper + "' ORDER BY F.id LIMIT 1");
    }

    static inline TRealService gReal;
    static inline service::testing::TServiceProcess* gService = nullptr;
    static inline TLettrixClient* gClient = nullptr;
    static inline TCapture* gCapture = nullptr;
    static inline std::string gError;
};

} // namespace app::testing
