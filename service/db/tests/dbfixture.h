// A machine root with the service's databases, and small SQL helpers for assertions.
#pragma once

#include "service/db/config.h"
#include "service/db/dbmgr.h"
#include "service/db/loader.h"
#include "service/db/tests/testroot.h"

#include <gtest/gtest.h>

namespace service::testing {

class TDatabaseRoot : public TTempRoot {
public:
    TDatabaseRoot() {
        EnsureSQLiteLoaded();
        config::Initialize();
        FinalizeDatabaseManagers();
    }
    ~TDatabaseRoot() {
        FinalizeDatabaseManagers();
        config::Finalize();
    }
    // Runs the start-up checks and expects them to pass.
    void Start() {
        std::string error;
        ASSERT_TRUE(RunDatabaseStartupChecks(error)) << error;
    }
};

// The first field of the first row of a query, as text ("" when there is no row).
inline std::string Scalar(TDBConnection& aConnection, const std::string& aSQL) {
    std::unique_ptr<TDBResultSet> res = aConnection.NewResultSet();
    EXPECT_TRUE(aConnection.Query(std::string_view(aSQL), res.get()))
        << aSQL << ": " << aConnection.GetLastError();
    TDBRow* row;
    if (!res->FetchRow(row)) return std::string();
    TDBField* field = row->GetFieldByIndex(0);
    return field->GetIsNull() ? std::string("NULL") : field->GetAsWideString();
}

inline void Exec(TDBConnection& aConnection, const std::string& aSQL) {
    ASSERT_TRUE(aConnection.Query(std::string_view(aSQL))) << aSQL << ": " << aConnection.GetLastError();
}

} // namespace service::testing
