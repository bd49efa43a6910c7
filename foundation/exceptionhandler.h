// The process-wide catcher of failures: turns each caught failure into a stored error report and
// keeps the context that goes into every report (breadcrumbs and database turns).
#pragma once

#include <string>

namespace foundation {

class TExceptionHandler {
public:
    // Stores an error report for a failure caught at a thread's or module's edge.
    static void StoreException(const std::string& aMessage);
    // Stores an error report for a program that stopped answering.
    static void StoreFrozenException(const std::string& aMessage);
    // Breadcrumbs: named values that go into every report.
    static void StoreInfo(const std::string& aName, const std::string& aValue);
    static void StoreInfoAlways(const std::string& aName, const std::string& aValue);
    // Database turns held by threads, listed in reports.
    static void BeginDBLock(const std::string& aName, bool aFullAccess);
    static bool EndDBLock(const std::string& aName);

    static bool Silent();
    static void SetSilent(bool aValue);
    static bool Closing();
    static void SetClosing(bool aValue);
};

} // namespace foundation
