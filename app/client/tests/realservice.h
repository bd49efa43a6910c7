// What the tests that run the program's modules against the real corvane in a process of its own
// share: the service and a started client for the whole suite, a look into the catalogue, and the
// client interface for what no module offers.
#pragma once

#include "app/client/client.h"
#include "app/client/log.h"
#include "app/client/tests/fakelibrary.h"
#include "app/client/tests/startup.h"
#include "service/db/config.h"
#include "service/db/loader.h"
#include "service/db/sqlite3.h"
#include "service/nodes/testing/serviceprocess.h"

#include <cstdlib>
#include <memory>
#include <string>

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

} // namespace app::testing
