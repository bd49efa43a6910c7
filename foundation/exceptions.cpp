/*
 * Routes log text to one process-wide sink and turns failed checks into typed exceptions. Two
 * atomics hold the shared state: the sink pointer and the flag that lets a failed assertion throw.
 * The formatted log overloads build their text and hand it to the plain-text ones; the raise
 * helpers throw the type named by the virtual GetExceptionClass unless the caller passes one.
 */
#include "foundation/exceptions.h"

namespace foundation {

namespace {
std::atomic<ILogSink*> gLogSink{nullptr};
std::atomic<bool> gAssertionsRaise{false};
} // namespace

void SetLogSink(ILogSink* aSink) { gLogSink.store(aSink); }
ILogSink* GetLogSink() { return gLogSink.load(); }
void SetAssertionsRaise(bool aRaise) { gAssertionsRaise.store(aRaise); }

int TObjectEx::CachedLogTag(std::atomic<int>& aCache, const char* aName) const {
    int tag = aCache.load(std::memory_order_relaxed);
    // Since 0 never counts as cached, a class first asked before a sink exists registers on a
    // later call. Relaxed order is enough because the cached number guards no other data.
    if (tag != 0) return tag;
    tag = RegLogTag(aName);
    aCache.store(tag, std::memory_order_relaxed);
    return tag;
}

int TObjectEx::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "Default");
}

int TObjectEx::RegLogTag(const std::string& aName) const {
    ILogSink* sink = GetLogSink();
    return sink ? sink->RegLogTag(aName) : 0;
}

void TObjectEx::LogError(const std::string& aText) const {
    if (ILogSink* sink = GetLogSink()) sink->LogError(aText);
}
void TObjectEx::LogError(std::string_view aFormat, const TVarRecs& aArgs) const {
    // Checked first so that nothing is formatted without a sink. The plain overload is virtual, so
    // overrides receive formatted messages too.
    if (GetLogSink()) LogError(SafeFormat(aFormat, aArgs));
}
void TObjectEx::LogFatal(const std::string& aText) const {
    if (ILogSink* sink = GetLogSink()) sink->LogFatal(aText);
}
void TObjectEx::LogFatal(std::string_view aFormat, const TVarRecs& aArgs) const {
    if (GetLogSink()) LogFatal(SafeFormat(aFormat, aArgs));
}
void TObjectEx::LogWarning(const std::string& aText) const {
    if (ILogSink* sink = GetLogSink()) sink->LogWarning(aText);
}
void TObjectEx::LogWarning(std::string_view aFormat, const TVarRecs& aArgs) const {
    if (GetLogSink()) LogWarning(SafeFormat(aFormat, aArgs));
}
void TObjectEx::LogCommand(const std::string& aText, int aTag) const {
    if (ILogSink* sink = GetLogSink()) sink->LogCommand(aText, aTag);
}

bool TObjectEx::Assert(bool aCondition, const std::string& aMessage) const {
    if (!aCondition && gAssertionsRaise.load()) throw EAssertionException(aMessage);
    return aCondition;
}

bool TObjectEx::AssertFmt(bool aCondition, std::string_view aFormat, const TVarRecs& aArgs) const {
    if (!aCondition && gAssertionsRaise.load()) throw EAssertionException(SafeFormat(aFormat, aArgs));
    return aCondition;
}

const TExceptionClass& TObjectEx::GetExceptionClass() const { return ExceptionClassOf<Exception>(); }

// Inlining would make the return address that of an outer caller instead of the place that raised.
__attribute__((noinline)) void TObjectEx::Raise(const std::string& aMessage) const {
    GetExceptionClass().Throw(aMessage, __builtin_return_address(0));
    __builtin_unreachable();
}

__attribute__((noinline)) void TObjectEx::RaiseFmt(std::string_view aFormat, const TVarRecs& aArgs) const {
    GetExceptionClass().Throw(SafeFormat(aFormat, aArgs), __builtin_return_address(0));
    __builtin_unreachable();
}

__attribute__((noinline)) void TObjectEx::RaiseFmt(std::string_view aFormat, const TVarRecs& aArgs,
                                                   const TExceptionClass& aClass) const {
    std::string format = std::string(ClassName()) + "." + std::string(aFormat);
    LogError(format, aArgs);
    aClass.Throw(SafeFormat(format, aArgs), __builtin_return_address(0));
    __builtin_unreachable();
}

bool TObjectEx::Equals(const TObjectEx&) const {
    // With raising off, the result is False even for an object compared with itself.
    Assert(false, "TObjectEx.Equals -> This is probably not what you are looking for!");
    return false;
}

std::string TObjectEx::ToString() const {
    Assert(false, "TObjectEx.ToString -> This is probably not what you are looking for!");
    return std::string();
}

int TIObjectEx::AddRef() { return fRefCount.fetch_add(1) + 1; }

int TIObjectEx::Release() {
    // Uses this call's own subtraction: when two threads drop the count from 2, one gets 1 and the
    // other 0, so one deletes. The local is returned because no member may be read after the
    // delete. With fRefCounted false, reaching 0 deletes nothing.
    int count = fRefCount.fetch_sub(1) - 1;
    if (count == 0 && fRefCounted) delete this;
    return count;
}

} // namespace foundation
