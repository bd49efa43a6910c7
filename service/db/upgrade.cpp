#include "service/db/upgrade.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace service {

double ReadDatabaseVersion(TDBConnection& aConnection) {
    std::unique_ptr<TDBResultSet> res = aConnection.NewResultSet();
    // "main." keeps a views connection from reading the attached catalogue's table.
    if (!aConnection.Query("SELECT value FROM main.__dbinfo WHERE name=\"version\"", res.get())) return -1;
    TDBRow* row;
    if (!res->FetchRow(row) || row->FieldCount() < 1 || row->GetFieldByIndex(0)->GetIsNull()) return -1;
    std::string text = foundation::Trim(row->GetFieldByIndex(0)->GetAsWideString());
    double value = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return -1;
    return value;
}

std::string UpgradeScriptName(double aVersion) {
    return foundation::Format("UPG_%.4d", {int(std::lround(aVersion * 100))});
}

TDBUpgrader::TDBUpgrader(TDBConnection& aConnection, std::string aSection,
                         std::shared_ptr<const TModuleResources> aResources)
    : fConn(aConnection), fModRes(aResources ? std::move(aResources) : std::make_shared<TModuleResources>()),
      fSection(std::move(aSection)) {
    LogString(foundation::SafeFormat("TDBUpgrader created for \"%s\"", {fSection}));
    fModRes->GetResourceNames(fSection, fNames);
}

void TDBUpgrader::Execute(double& aVersion) {
    LogString("TDBUpgrader executing");
    double previous = -1;
    while (previous != aVersion) {
        std::string name = UpgradeScriptName(aVersion);
        if (std::find(fNames.begin(), fNames.end(), name) == fNames.end()) break;
        std::string script;
        if (!fModRes->GetResouceContent(fSection, name, script))
            Raise("Failed to read upgrade query from resource (does not exist?)");
        try {
            TDBTransaction transaction(fConn);
            if (BeforeUpgrade) BeforeUpgrade(fConn, previous, aVersion);
            RunScript(script);
            previous = aVersion;
            aVersion = ReadDatabaseVersion(fConn);
            if (AfterUpgrade) AfterUpgrade(fConn, previous, aVersion);
            transaction.Commit();
        } catch (...) {
            // Rolled back by now: the version read is the one the database keeps.
            aVersion = ReadDatabaseVersion(fConn);
            throw;
        }
    }
}

void TDBUpgrader::RunScript(const std::string& aText) {
    TDBQuery* query = fConn.NewQuery();
    struct TFree {
        TDBQuery* q;
        ~TFree() { delete q; }
    } guard{query};
    size_t start = 0;
    while (start <= aText.size()) {
        size_t end = aText.find('\n', start);
        if (end == std::string::npos) end = aText.size();
        std::string line = foundation::Trim(std::string_view(aText).substr(start, end - start));
        start = end + 1;
        line = foundation::Replace(line, "#13#10", "\r\n", foundation::rfReplaceAll);
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (!query->Prepare(std::string_view(line)))
            RaiseFmt("Failed to prepare query: %s", {fConn.GetLastError()});
        if (query->HasStatement() && !query->Execute(nullptr))
            RaiseFmt("Failed to execute query: %s", {fConn.GetLastError()});
    }
}

} // namespace service
