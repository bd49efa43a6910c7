// Finds and creates the folder rows of resource_paths, keeping their nested-set numbers: every
// folder's range holds the ranges of all folders below it.
#pragma once

#include "service/db/db.h"

#include <memory>

namespace service {

FOUNDATION_EXCEPTION(EDBResPathException, EDBException);

class TDBResPathSQL : public foundation::TObjectEx {
public:
    // Prepares its statements on the connection; used inside the caller's write turn and transaction.
    explicit TDBResPathSQL(TDBConnection& aConnection);
    ~TDBResPathSQL() override;
    FOUNDATION_CLASS(TDBResPathSQL, EDBResPathException);

    // True with the deepest folder's id when every component exists; otherwise false with the last
    // folder found (or 0).
    bool FindFullPath(const std::string& aPath, int64_t& aPathId);
    // The deepest folder's id, creating the missing rows. A non-zero touched stamp marks every
    // existing component as seen.
    int64_t MakeFullPath(const std::string& aPath, int64_t& aParentId, bool& aNewPath, int64_t aTouched = 0);

private:
    std::vector<std::string> Components(const std::string& aPath) const;
    bool Lookup(int64_t aParentId, const std::string& aName, int64_t& aId);
    int64_t Ensure(int64_t aParentId, const std::string& aFullPath, const std::string& aName,
                   int64_t aTouched, bool& aNew);

    TDBConnection& fDBConn;
    TDBQuery* fSelectPath;
    TDBQuery* fSelectRoot;
    TDBQuery* fInsertPath;
    std::unique_ptr<TDBResultSet> fSharedRes;
};

} // namespace service
