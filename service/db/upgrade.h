// Brings a database up to date one version step at a time, each step a script in its own
// transaction, with hooks before and after each step.
#pragma once

#include "service/db/db.h"
#include "service/db/resources.h"

#include <functional>
#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EDBUpgraderException, EDBException);

using TUpgradeEvent = std::function<void(TDBConnection& aConnection, double aBefore, double aAfter)>;

// The schema version in __dbinfo, or -1 when there is no row or no number.
double ReadDatabaseVersion(TDBConnection& aConnection);
// The resource name of the script that upgrades from a version: "UPG_0102" for 1.02.
std::string UpgradeScriptName(double aVersion);

class TDBUpgrader : public foundation::TObjectEx {
public:
    TDBUpgrader(TDBConnection& aConnection, std::string aSection,
                std::shared_ptr<const TModuleResources> aResources = nullptr);
    FOUNDATION_CLASS(TDBUpgrader, EDBUpgraderException);

    TUpgradeEvent AfterUpgrade;
    TUpgradeEvent BeforeUpgrade;

    // Applies every available step; the version holds the version reached.
    void Execute(double& aVersion);
    // Runs one script's statements on the connection (no transaction of its own).
    void RunScript(const std::string& aText);

private:
    TDBConnection& fConn;
    std::shared_ptr<const TModuleResources> fModRes;
    std::vector<std::string> fNames;
    std::string fSection;
};

} // namespace service
