#include "foundation/exceptionhandler.h"

#include <atomic>

namespace foundation {

namespace {
std::atomic<bool> gSilent{false};
std::atomic<bool> gClosing{false};
} // namespace

// Least form; the reports, breadcrumbs and turn records are completed with the error reports.
void TExceptionHandler::StoreException(const std::string&) {}
void TExceptionHandler::StoreFrozenException(const std::string&) {}
void TExceptionHandler::StoreInfo(const std::string&, const std::string&) {}
void TExceptionHandler::StoreInfoAlways(const std::string&, const std::string&) {}
void TExceptionHandler::BeginDBLock(const std::string&, bool) {}
bool TExceptionHandler::EndDBLock(const std::string&) { return false; }
bool TExceptionHandler::Silent() { return gSilent.load(); }
void TExceptionHandler::SetSilent(bool aValue) { gSilent.store(aValue); }
bool TExceptionHandler::Closing() { return gClosing.load(); }
void TExceptionHandler::SetClosing(bool aValue) { gClosing.store(aValue); }

} // namespace foundation
