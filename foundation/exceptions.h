// The base object of nearly every class: a log tag per class, log helpers, assertion helpers and
// raise helpers that create the class's own exception class.
#pragma once

#include "foundation/strings.h"

#include <atomic>
#include <exception>
#include <string>

namespace foundation {

// Base of every exception the system raises.
class Exception : public std::exception {
public:
    explicit Exception(std::string aMessage) : fMessage(std::move(aMessage)) {}
    const char* what() const noexcept override { return fMessage.c_str(); }
    const std::string& Message() const { return fMessage; }
    void SetMessage(std::string aMessage) { fMessage = std::move(aMessage); }
    virtual const char* ClassName() const { return "Exception"; }
    // Code address of the caller of Raise, where the report should point.
    void* ExceptAddr() const { return fAddress; }
    void SetExceptAddr(void* aAddress) { fAddress = aAddress; }

private:
    std::string fMessage;
    void* fAddress = nullptr;
};

// Declares an exception class with its name: FOUNDATION_EXCEPTION(EMyException, foundation::Exception);
#define FOUNDATION_EXCEPTION(Name, Base)                                                                       \
    class Name : public Base {                                                                                 \
    public:                                                                                                    \
        using Base::Base;                                                                                      \
        const char* ClassName() const override { return #Name; }                                               \
    }

FOUNDATION_EXCEPTION(EConvertError, Exception);
FOUNDATION_EXCEPTION(EAssertionException, Exception);

// Stands for a class reference to an exception class: creates and raises it.
struct TExceptionClass {
    const char* Name;
    // Always raises.
    void (*Throw)(const std::string& aMessage, void* aAddress);
};

template <class E> const TExceptionClass& ExceptionClassOf() {
    static const TExceptionClass cls{E("").ClassName(), [](const std::string& aMessage, void* aAddress) {
                                         E e(aMessage);
                                         e.SetExceptAddr(aAddress);
                                         throw e;
                                     }};
    return cls;
}

// What a TObjectEx class says about itself, each fact once, inside its public section:
//   FOUNDATION_CLASS(TMyClass);                              its name
//   FOUNDATION_CLASS(TMyClass, EMyException);                and the exception class Raise throws
//   FOUNDATION_CLASS(TMyClass, EMyException, "Area.Name");   and its log tag
// clang-format off
#define FOUNDATION_CLASS(...)                                                                                  \
    FOUNDATION_CLASS_PICK(__VA_ARGS__, FOUNDATION_CLASS_3, FOUNDATION_CLASS_2, FOUNDATION_CLASS_1, )(__VA_ARGS__)
#define FOUNDATION_CLASS_PICK(_1, _2, _3, Macro, ...) Macro
#define FOUNDATION_CLASS_1(Name)                                                                               \
    const char* ClassName() const override { return #Name; }                                                   \
    static_assert(true)
#define FOUNDATION_CLASS_2(Name, Exception)                                                                    \
    const char* ClassName() const override { return #Name; }                                                   \
    const foundation::TExceptionClass& GetExceptionClass() const override {                                    \
        return foundation::ExceptionClassOf<Exception>();                                                      \
    }                                                                                                          \
    static_assert(true)
#define FOUNDATION_CLASS_3(Name, Exception, LogTag)                                                            \
    const char* ClassName() const override { return #Name; }                                                   \
    int GetLogTag() const override { return RegLogTag(LogTag); }                                               \
    const foundation::TExceptionClass& GetExceptionClass() const override {                                    \
        return foundation::ExceptionClassOf<Exception>();                                                      \
    }                                                                                                          \
    static_assert(true)
// clang-format on

// Standard log tags.
enum TStandardLogTag : int {
    ltInfo = 0,
    ltFontIssue = 100,
    ltPerformance = 200,
    ltGarbage = 210,
    ltThread = 300,
    ltSQLite = 400,
    ltProgress = 500,
    ltConsole = 600,
    ltObject = 700,
    ltOrder = 800,
    ltUIObjects = 1234,
    ltCommunication = 2500,
    ltImportant = 2900,
    ltWarning = 6666,
    ltFatal = 8877,
    ltError = 9999,
};

// Where the log helpers forward. With no sink installed every helper is an empty operation and
// tag registration returns 0, as in the shipped service, desktop program and client library.
class ILogSink {
public:
    virtual ~ILogSink() = default;
    virtual int RegLogTag(const std::string& aName) = 0;
    virtual void LogWarning(const std::string& aText) = 0;
    virtual void LogError(const std::string& aText) = 0;
    virtual void LogFatal(const std::string& aText) = 0;
    virtual void LogCommand(const std::string& aText, int aTag) = 0;
};
void SetLogSink(ILogSink* aSink);
ILogSink* GetLogSink();

// Whether a failed assertion raises EAssertionException (the client library) or only yields False.
void SetAssertionsRaise(bool aRaise);

class TObjectEx {
public:
    TObjectEx() = default;
    TObjectEx(const TObjectEx&) = default;
    TObjectEx& operator=(const TObjectEx&) = default;
    virtual ~TObjectEx() = default;

    virtual const char* ClassName() const { return "TObjectEx"; }

    // The class's log tag; the base registers "Default".
    virtual int GetLogTag() const;
    virtual int RegLogTag(const std::string& aName) const;

    virtual void LogAlert(const std::string&) const {}
    virtual void LogString(const std::string&) const {}
    void LogString(std::string_view, const TVarRecs&) const {}
    void LogStringFmt(std::string_view, const TVarRecs&) const {}
    void LogAlert(std::string_view, const TVarRecs&) const {}
    virtual void LogError(const std::string& aText) const;
    void LogError(std::string_view aFormat, const TVarRecs& aArgs) const;
    virtual void LogFatal(const std::string& aText) const;
    void LogFatal(std::string_view aFormat, const TVarRecs& aArgs) const;
    virtual void LogWarning(const std::string& aText) const;
    void LogWarning(std::string_view aFormat, const TVarRecs& aArgs) const;
    virtual void LogCommand(const std::string& aText, int aTag) const;

    bool Assert(bool aCondition, const std::string& aMessage) const;
    bool AssertFmt(bool aCondition, std::string_view aFormat, const TVarRecs& aArgs) const;

    virtual const TExceptionClass& GetExceptionClass() const;

    [[noreturn]] void Raise(const std::string& aMessage) const;
    [[noreturn]] void RaiseFmt(std::string_view aFormat, const TVarRecs& aArgs) const;
    // Prefixes the class name and a full stop, logs the text as an error, raises aClass.
    [[noreturn]] void RaiseFmt(std::string_view aFormat, const TVarRecs& aArgs,
                               const TExceptionClass& aClass) const;

    // Equality and text conversion of a bare object are almost always a mistake.
    bool Equals(const TObjectEx& aOther) const;
    std::string ToString() const;

protected:
    // Fills a class's tag cache from RegLogTag on first use; 0 stays unregistered.
    int CachedLogTag(std::atomic<int>& aCache, const char* aName) const;
};

// Reference counting for the objects handed out as interfaces.
class TIObjectEx : public TObjectEx {
public:
    const char* ClassName() const override { return "TIObjectEx"; }
    virtual int AddRef();
    virtual int Release();
    int RefCount() const { return fRefCount.load(); }

protected:
    bool fRefCounted = false;

private:
    std::atomic<int> fRefCount{0};
};

} // namespace foundation
