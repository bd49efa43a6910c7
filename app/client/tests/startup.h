// Runs the program's start-up machine against a running service as the event loop would, until
// the point where the main window opens.
#pragma once

#include "app/client/client.h"
#include "app/client/starter.h"
#include "foundation/mainthread.h"
#include "service/db/config.h"
#include "service/db/loader.h"
#include "service/db/sqlite3.h"

#include <chrono>
#include <string>
#include <thread>

namespace app::testing {

// One value of the service's catalogue, read from its database as it stands ("?" when it cannot be
// read, "NULL" for a null).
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

// True once the program would show its main window; aLastText gets the last status text.
inline bool StartUpAgainstTheService(TLettrixClient& aClient, std::string* aLastText = nullptr) {
    TLettrixStarter starter(aClient, nullptr);
    TStarterStatus last = ssOk;
    starter.OnStatus = [&](const std::string& aText, TStarterStatus aStatus) {
        last = aStatus;
        if (aLastText) *aLastText = aText;
    };
    starter.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && last != ssInvalidStep && last != ssFail &&
           last != ssOops) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(starter.Interval(), 50)));
        foundation::TMainThread::CheckSynchronize();
        starter.Timer();
    }
    return last == ssInvalidStep;
}

} // namespace app::testing
