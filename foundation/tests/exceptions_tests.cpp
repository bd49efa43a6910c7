/*
 * Checks the base object classes: how a class declaration supplies a name, an exception and a log
 * tag, how assertions behave, and how reference counting frees objects. Small sample classes leave
 * out one declaration argument after another, so each test can tell what comes from the class and
 * what from the base. The log sink and the assertion mode are set through free functions and
 * outlast a test, so each test that changes them puts them back before it ends.
 */
#include "foundation/exceptions.h"

#include <gtest/gtest.h>

using namespace foundation;

namespace {
FOUNDATION_EXCEPTION(ESampleException, Exception);

class TSample : public TObjectEx {
public:
    FOUNDATION_CLASS(TSample, ESampleException);
};

class TNamedOnly : public TObjectEx {
public:
    FOUNDATION_CLASS(TNamedOnly);
};

class TNamedRaising : public TObjectEx {
public:
    FOUNDATION_CLASS(TNamedRaising, ESampleException);
};

class TNamedRaisingLogging : public TObjectEx {
public:
    FOUNDATION_CLASS(TNamedRaisingLogging, ESampleException, "Sample.Tag");
};

class TTagSink : public ILogSink {
public:
    std::string lastName;
    int RegLogTag(const std::string& aName) override {
        lastName = aName;
        // A fixed number lets a test recognise that a log tag came from this sink.
        return 7;
    }
    void LogWarning(const std::string&) override {}
    void LogError(const std::string&) override {}
    void LogFatal(const std::string&) override {}
    void LogCommand(const std::string&, int) override {}
};

class TCounted : public TIObjectEx {
public:
    // fRefCounted belongs to the base class, so it is set in the body; a member initialiser list
    // can't name it. The counter is held by reference and must outlive the object.
    explicit TCounted(int& aFreed, bool aRefCounted) : fFreed(aFreed) { fRefCounted = aRefCounted; }
    ~TCounted() override { ++fFreed; }

private:
    int& fFreed;
};

class TRecordingSink : public ILogSink {
public:
    int next = 1000;
    std::string lastError;
    int RegLogTag(const std::string&) override { return next++; }
    void LogWarning(const std::string&) override {}
    void LogError(const std::string& aText) override { lastError = aText; }
    void LogFatal(const std::string&) override {}
    void LogCommand(const std::string&, int) override {}
};
} // namespace

TEST(ObjectEx, RaiseCreatesTheClassOwnExceptionAndPrefixedForm) {
    TSample s;
    EXPECT_THROW(s.Raise("boom"), ESampleException);
    try {
        s.RaiseFmt("value %d", {5});
    } catch (const ESampleException& e) {
        EXPECT_EQ(e.Message(), "value 5");
        EXPECT_NE(e.ExceptAddr(), nullptr);
    }
    // The sink is a local that SetLogSink knows by address, so it has to be taken out again before
    // the test returns.
    TRecordingSink sink;
    SetLogSink(&sink);
    try {
        // Naming an exception class replaces the class's own ESampleException. This form also puts
        // the class name and a dot before the text and logs the result as an error, while the call
        // above without a class gave the bare "value 5".
        s.RaiseFmt("Field %d out of range", {3}, ExceptionClassOf<EConvertError>());
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "TSample.Field 3 out of range");
    }
    EXPECT_EQ(sink.lastError, "TSample.Field 3 out of range");
    SetLogSink(nullptr);
}

TEST(ObjectEx, TheClassDeclarationNamesItRaisesItsExceptionAndLogsUnderItsTag) {
    TTagSink sink;
    SetLogSink(&sink);
    TNamedOnly named;
    TNamedRaising raising;
    TNamedRaisingLogging logging;
    EXPECT_STREQ(named.ClassName(), "TNamedOnly");
    EXPECT_STREQ(raising.ClassName(), "TNamedRaising");
    EXPECT_STREQ(logging.ClassName(), "TNamedRaisingLogging");
    // What the declaration leaves out stays the base's.
    EXPECT_STREQ(named.GetExceptionClass().Name, TObjectEx().GetExceptionClass().Name);
    EXPECT_THROW(raising.Raise("x"), ESampleException);
    EXPECT_THROW(logging.Raise("x"), ESampleException);
    EXPECT_EQ(logging.GetLogTag(), 7);
    EXPECT_EQ(sink.lastName, "Sample.Tag");
    SetLogSink(nullptr);
}

TEST(ObjectEx, AssertionsReturnOrRaiseByBuild) {
    TObjectEx o;
    EXPECT_TRUE(o.Assert(true, "x"));
    EXPECT_FALSE(o.Assert(false, "x"));
    // The base Equals is no identity check: it answers false even for an object compared with
    // itself.
    EXPECT_FALSE(o.Equals(o));
    EXPECT_EQ(o.ToString(), "");
    // From here a failed assertion raises instead of returning false. The tests that follow rely
    // on the returning mode being restored below.
    SetAssertionsRaise(true);
    EXPECT_THROW(o.Assert(false, "x"), EAssertionException);
    try {
        o.ToString();
    } catch (const EAssertionException& e) {
        EXPECT_EQ(e.Message(), "TObjectEx.ToString -> This is probably not what you are looking for!");
    }
    SetAssertionsRaise(false);
}

TEST(ObjectEx, LogTagsAreZeroWithoutRegistration) {
    TObjectEx o;
    EXPECT_EQ(o.GetLogTag(), 0);
}

TEST(IObjectEx, FreesItselfOnlyWhenRefCounted) {
    int freed = 0;
    auto* owned = new TCounted(freed, false);
    // The count goes to 1 and back to 0, yet the object stays alive because it isn't reference
    // counted, so the test must delete it.
    owned->AddRef();
    EXPECT_EQ(owned->Release(), 0);
    EXPECT_EQ(freed, 0);
    delete owned;
    EXPECT_EQ(freed, 1);
    auto* counted = new TCounted(freed, true);
    // Two references take the count to 2. The first Release leaves 1 and frees nothing; the second
    // reaches 0 and the object deletes itself, so counted must not be touched afterwards.
    counted->AddRef();
    counted->AddRef();
    counted->Release();
    EXPECT_EQ(freed, 1);
    counted->Release();
    EXPECT_EQ(freed, 2);
}
