// The font operator, ignored fonts, registry fixer and plug-in manager modules against fake library
// interfaces that the tests control (replies from other threads, at awkward moments), and the text
// conversions.
#include "app/client/changenotifier.h"
#include "app/client/conversions.h"
#include "app/client/fontoperator.h"
#include "app/client/ignoredfonts.h"
#include "app/client/log.h"
#include "app/client/notifications.h"
#include "app/client/pluginmanager.h"
#include "app/client/pluginmanagernotification.h"
#include "app/client/registryfixer.h"
#include "app/client/settings.h"
#include "app/client/tests/fakelibrary.h"
#include "foundation/mainthread.h"
#include "foundation/serialization.h"
#include "platform/sync.h"
#include "service/db/serialization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace app;
using namespace app::testing;

namespace {

// Tests client modules through fake library interfaces, and the text conversions through tables of
// inputs and expected texts. A fake records what a module sends along with its callback and
// context, and returns a request id; the test later replays the callback with that id from a
// second thread while the main thread is served. Derived fixtures run the base SetUp first, so the
// test's thread counts as the main thread before a module is loaded. Plug-in manager tests also
// replace the clock, so timers fire when a test advances it.
class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Log texts are discarded during a test; TearDown takes the sink away again so it does not
        // carry over into the next one.
        SetLogSink([](const std::string&, const std::string&) {});
        BecomeMainThread();
    }
    void TearDown() override { SetLogSink(nullptr); }
    // Runs aCall on a library-like thread while the main thread serves it; what it raises, as text.
    static std::string OnLibraryThread(const std::function<void()>& aCall) {
        // Both threads touch done while the call runs, so it is atomic. The text in raised can be
        // a plain string because it is read after the join.
        std::atomic<bool> done{false};
        std::string raised;
        std::thread t([&] {
            // An exception leaving a std::thread would end the process, so it is caught here and
            // handed to the test as text. An empty result means that nothing was raised.
            try {
                aCall();
            } catch (const std::exception& e) {
                raised = e.what();
            }
            done = true;
        });
        // Serving the main thread lets a callback that waits for it finish; a bare join would
        // block both threads. The join follows even after a timeout, because the thread uses this
        // function's locals.
        ServeUntil([&] { return done.load(); }, 60000);
        t.join();
        return raised;
    }
};

// ---- Conversions ----

TEST(Conversions, PanoseBytesAsHexText) {
    // Bytes are written in lower case without leading zeros: 11 becomes b, 16 becomes 10 and 255
    // becomes ff.
    EXPECT_EQ(PanoseToHexString({2, 11, 6, 4, 2, 2, 2, 2, 2, 4}), "2-b-6-4-2-2-2-2-2-4");
    // Empty braces give an array of ten zero bytes, not an array without elements.
    EXPECT_EQ(PanoseToHexString({}), "0-0-0-0-0-0-0-0-0-0");
    EXPECT_EQ(PanoseToHexString({255, 16, 0, 0, 0, 0, 0, 0, 0, 1}), "ff-10-0-0-0-0-0-0-0-1");
}

TEST(Conversions, PanoseDigitsByFamilyKind) {
    struct {
        TPanose Panose;
        // Digits count from 1, so digit 6 reads the byte at index 5: in the first case that is 4,
        // which reads "Low". The first byte selects the table of names. A zero reads "Any" even
        // where kind 1 has no names, but a kind without tables, such as 6, gives "Invalid" for
        // zero too.
        int Digit;
        const char* Text;
    } const cases[] = {
        {{3, 0, 0, 0, 0, 4, 0, 0, 0, 0}, 6, "Low"},      // hand written: contrast names
        {{3, 0, 0, 0, 0, 10, 0, 0, 0, 0}, 6, "Invalid"}, // beyond the table
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, "Any"},
        {{2, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 3, "No fit"},
        {{5, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 3, "Invalid"}, // symbol: no weight names
        {{5, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 1, "Latin Symbol (Pictorial)"},
        {{4, 0, 0, 0, 0, 16, 0, 0, 0, 0}, 6, "Script"}, // decorative serif variant, last entry
        {{1, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 3, "Invalid"}, // no fit: empty tables
        {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, "Any"},
        {{6, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, "Invalid"}, // unknown kind
        {{6, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, "Invalid"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, "Any"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanoseDigitToText(c.Panose, c.Digit), c.Text)
            << PanoseToHexString(c.Panose) << " digit " << c.Digit;
}

// The PANOSE bytes of a font file's OS/2 table (offset 32), read without the program's reader.
TPanose PanoseOfFile(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Font files store numbers high byte first. The casts to uint8_t keep bytes above 127 from
    // turning into negative values where char is signed.
    auto u16 = [&](size_t p) { return uint32_t(uint8_t(bytes[p])) << 8 | uint8_t(bytes[p + 1]); };
    auto u32 = [&](size_t p) { return u16(p) << 16 | u16(p + 2); };
    TPanose panose{};
    // The table directory starts after a header of 12 bytes, with the number of tables at offset
    // 4. A file that is too short or has no OS/2 table yields ten zeros.
    if (bytes.size() < 12) return panose;
    // Directory records are 16 bytes long and carry the tag at offset 0 and the table's position
    // at offset 8. Record 1 starts at 12 + 16 = 28, so its position is read at 36. The second
    // condition ends the loop before a record that the file does not hold in full.
    for (uint32_t i = 0, n = u16(4); i < n && 12 + 16 * i + 16 <= bytes.size(); ++i)
        if (bytes.compare(12 + 16 * i, 4, "OS/2") == 0)
            for (size_t b = 0; b < 10; ++b)
                panose[b] = uint8_t(bytes[u32(12 + 16 * i + 8) + 32 + b]);
    return panose;
}

TEST(Conversions, PanoseOfDejaVuSansReadsAsFontToolsReportsIt) {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::ifstream(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // fontTools' OS/2 panose of the file: 2 11 6 3 3 8 4 2 2 4.
    const TPanose panose = PanoseOfFile(font);
    // The bytes are settled first, so a failure further down concerns the conversion and not the
    // reading of the file.
    ASSERT_EQ(panose, (TPanose{2, 11, 6, 3, 3, 8, 4, 2, 2, 4}));
    EXPECT_EQ(PanoseToHexString(panose), "2-b-6-3-3-8-4-2-2-4");
    // Ten names joined by a comma, one per byte: 2 gives "Latin Text", 11 "Normal Sans", 6
    // "Medium". A slash belongs to the name itself.
    EXPECT_EQ(
        PanoseToText(panose),
        "Latin Text, Normal Sans, Medium, Modern, Very Low, Rapid/ Horizontal, Straight Arms/ Vertical, "
        "Normal/ Contact, Standard/ Trimmed, Constant/ Large");
}

TEST(Conversions, FontTypesClassificationsAndKerningCodes) {
    // The value 9 lies past the run from 0 to 7 and gives ".ttf", as 0 to 2 do.
    const std::pair<int, const char*> types[] = {{0, ".ttf"}, {1, ".ttf"}, {2, ".ttf"},
                                                 {3, ".otf"}, {4, ".ttc"}, {5, ".pfm"},
                                                 {6, ".ttc"}, {7, ".otc"}, {9, ".ttf"}};
    for (auto [type, ext] : types)
        EXPECT_EQ(FontTypeToExtension(TFontType(type)), ext) << type;
    // -1 has a text of its own, a dash, while 0 and the value after the last class, 6, both read
    // "Undefined".
    const std::pair<int32_t, const char*> classes[] = {{1, "Serif"},     {2, "Sans"},     {3, "Decorative"},
                                                       {4, "Script"},    {5, "Symbolic"}, {-1, "-"},
                                                       {0, "Undefined"}, {6, "Undefined"}};
    for (auto [value, text] : classes)
        EXPECT_EQ(ClassificationToText(value), text) << value;
    // Codes are case sensitive: "H" gives "Both", but "h" gives the same dash as an empty code.
    const std::pair<const char*, const char*> kerning[] = {{"H", "Both"}, {"L", "kern"}, {"Y", "OTLF"},
                                                           {"N", "None"}, {"", "-"},     {"h", "-"}};
    for (auto [code, text] : kerning)
        EXPECT_EQ(KerningToText(code), text) << code;
}

// Packs four characters with the first in the lowest byte: "kern" becomes 0x6e72656b. The text
// must have at least four characters. The casts keep a negative char from setting the higher
// bytes.
uint32_t Tag(const char* aText) {
    return uint32_t(uint8_t(aText[0])) | uint32_t(uint8_t(aText[1])) << 8 |
           uint32_t(uint8_t(aText[2])) << 16 | uint32_t(uint8_t(aText[3])) << 24;
}

TEST(Conversions, FeatureListsAsSortedDisplayNames) {
    EXPECT_EQ(FeatureTagsToText({}), "");
    // The order follows the display names, not the tags given: liga comes first in the input, but
    // "Kerning" sorts before "Standard Ligatures".
    EXPECT_EQ(FeatureTagsToText({Tag("liga"), Tag("kern")}), "Kerning\r\nStandard Ligatures");
    // Names already in the vector stay in front, and the new ones are sorted behind them. A tag
    // without a display name is spelled out after "Unknown_".
    std::vector<std::string> names{"already there"};
    FeatureTagsToStrings({Tag("zzzz"), Tag("kern")}, names);
    EXPECT_EQ(names, (std::vector<std::string>{"already there", "Kerning", "Unknown_zzzz"}));
}

TEST(FontOperator, GroupDropOperations) {
    // A row holds the source kind, the target kind and the expected result. The order matters: 0
    // onto 3 gives 1, while 3 onto 0 is a case of its own.
    const std::tuple<uint8_t, uint8_t, uint8_t> table[] = {
        {0, 0, 3}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}, {4, 0, 1}, // onto an ordinary group
        {0, 1, 0}, {2, 1, 0},                                  // onto kind 1: nothing
        {0, 3, 1}, {1, 3, 1}, {3, 2, 3}, {2, 3, 3}, {4, 2, 0}, // onto a library-path group
        {0, 4, 0}, {2, 9, 0},
    };
    for (auto [source, target, ops] : table)
        EXPECT_EQ(TLettrixFontOperator::GetGroupDropOperations(source, target), ops)
            << int(source) << " onto " << int(target);
}

// ---- Font operator ----

class FakeBatch : public clientlib::IGlyphraneFontOperatorRequest {
public:
    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    // References are counted but nothing is deleted at zero, because the batch is a member of
    // FakeOperator. Refs starts at 1 for that owner, so a count of 1 means the module holds no
    // reference.
    int32_t _AddRef() override { return ++Refs; }
    int32_t _Release() override { return --Refs; }
    void BeginOperation(uint32_t aOperation) override {
        Operation = aOperation;
        Ids.clear();
    }
    int32_t EndOperation(clientlib::TFontOperatorReadyCallback aCallback, void* aUserData) override {
        // Counted before the refusal below, so Ends shows every attempt that reached the library,
        // and Sent just the accepted ones.
        ++Ends;
        // A refused batch gets -1 and uses up no id. Its ids stay in the list until BeginOperation
        // or AbortOperation clears them.
        if (Ids.empty() || Refuse) return -1;
        const int32_t id = NextId++;
        Sent.push_back({Operation, Ids});
        Ids.clear();
        if (AnswerAtOnce) {
            // The completion arrives on a library thread before this call returns.
            Early = std::thread([=] { aCallback(aUserData, uint32_t(id), 1); });
            // The pause gives the thread time to deliver its completion while the module is still
            // waiting for the id. Early has to be joined before it is assigned again or destroyed,
            // since either would end the process while the thread is joinable.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return id;
    }
    void AbortOperation() override {
        ++Aborts;
        Ids.clear();
    }
    // Ids of fonts, groups, issues and the rest share one list, so a test can check the order
    // across kinds but not the kind itself.
    int32_t AddFontId(uint32_t aId) override { return Add(aId); }
    void AddFontName(const char16_t*) override {}
    int32_t AddGroupId(uint32_t aId) override { return Add(aId); }
    int32_t AddRegIssueId(uint32_t aId) override { return Add(aId); }
    int32_t AddResErrId(uint32_t aId) override { return Add(aId); }
    int32_t AddCollectionId(uint32_t aId) override { return Add(aId); }
    int32_t AddGroupFontId(uint32_t aId) override { return Add(aId); }
    // Returns the position of the new id in the batch, counted from 0.
    int32_t Add(uint32_t aId) {
        Ids.push_back(aId);
        return int32_t(Ids.size() - 1);
    }

    int Refs = 1, Ends = 0, Aborts = 0;
    int32_t NextId = 1;
    bool Refuse = false, AnswerAtOnce = false;
    uint32_t Operation = 0;
    std::vector<uint32_t> Ids;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Sent;
    std::thread Early;
};

class FakeOperator : public TFakeInterface<clientlib::IGlyphraneFontOperator> {
public:
    // The fake offers itself, so loading a module on Client is enough to connect the two.
    FakeOperator() { Client.Offer(clientlib::kFontOperatorGuid, this); }
    // Every request gets the same batch, with a reference added for the caller. This serves one
    // open batch at a time.
    bool NewRequest(clientlib::IGlyphraneFontOperatorRequest** aRequest) override {
        Batch._AddRef();
        *aRequest = &Batch;
        return true;
    }
    void SetOnFeedback(clientlib::TFontOperatorOnFeedback aCallback, void* aUserData) override {
        Feedback = aCallback;
        FeedbackData = aUserData;
    }

    TFakeClient Client;
    FakeBatch Batch;
    clientlib::TFontOperatorOnFeedback Feedback = nullptr;
    void* FeedbackData = nullptr;
};

// The callbacks are bound to an object's address, so two callers with the same method remain
// different receivers.
struct Caller {
    int Done = 0;
    void Ready() { ++Done; }
};

class FontOperatorTest : public MainThreadTest {
protected:
    // The base comes first because loading and starting the module should happen on the thread
    // known as the main thread.
    void SetUp() override {
        MainThreadTest::SetUp();
        fModule.Load(&fLib.Client);
        fModule.Start();
    }
    void TearDown() override {
        // A thread left over from an early answer is joined here, also when a failed assertion
        // ended the test before its own join.
        if (fLib.Batch.Early.joinable()) fLib.Batch.Early.join();
        MainThreadTest::TearDown();
    }
    // Plays the library's part: the module's address is the user data its static routine receives.
    void Complete(int32_t aId) {
        OnLibraryThread([&] { TLettrixFontOperator::OpReadyRoutine(&fModule, uint32_t(aId), 1); });
    }
    // Declared before the module, so the module is destroyed while the fake it was loaded on still
    // exists.
    FakeOperator fLib;
    TLettrixFontOperator fModule;
};

TEST_F(FontOperatorTest, ABatchWithoutIdsIsNeitherSentNorAwaited) {
    fModule.BeginUpdate(service::foInstall);
    fModule.AddFontIds({});
    // The module itself holds back the empty batch, although the fake would have refused it with
    // -1 as well; the zero in Ends tells the two apart.
    EXPECT_EQ(fModule.EndUpdate(), -1);
    EXPECT_EQ(fLib.Batch.Ends, 0) << "nothing reaches the library";
    EXPECT_EQ(fModule.PendingCount(), 0);

    // A batch the library refuses is not awaited either.
    fLib.Batch.Refuse = true;
    fModule.BeginUpdate(service::foInstall);
    fModule.AddFontId(4);
    Caller caller;
    // The caller is given along with the batch, so the count below shows that a refusal leaves no
    // entry waiting for a reply.
    EXPECT_EQ(fModule.EndUpdateCallback(TFontOperatorReady::Of<&Caller::Ready>(&caller)), -1);
    EXPECT_EQ(fModule.PendingCount(), 0);
}

TEST_F(FontOperatorTest, ListsAreAddedInOrderAndABatchGoesOnce) {
    fModule.BeginUpdate(service::foMoveFonts);
    fModule.AddFontIds({12, 15, 9});
    fModule.AddFontGroupId(3);
    fModule.AddFontGroupId(7);
    // The ids go out in the order they were added, fonts then groups, neither sorted nor separated
    // by kind.
    const int32_t id = fModule.EndUpdate();
    ASSERT_EQ(fLib.Batch.Sent.size(), 1u);
    EXPECT_EQ(fLib.Batch.Sent[0].first, uint32_t(service::foMoveFonts));
    EXPECT_EQ(fLib.Batch.Sent[0].second, (std::vector<uint32_t>{12, 15, 9, 3, 7}));
    // Without a callback the request is still awaited, and its completion calls nothing.
    EXPECT_EQ(fModule.PendingCount(), 1);
    Complete(id);
    EXPECT_EQ(fModule.PendingCount(), 0);

    // An aborted batch sends nothing; the next one starts empty.
    fModule.BeginUpdate(service::foLoad);
    fModule.AddFontId(1);
    fModule.EndUpdateAbort();
    // Without ids of its own this batch ends with -1, which shows that the aborted id 1 was not
    // carried over; Sent still holds the first batch alone.
    fModule.BeginUpdate(service::foLoad);
    EXPECT_EQ(fModule.EndUpdate(), -1);
    EXPECT_EQ(fLib.Batch.Sent.size(), 1u);
}

TEST_F(FontOperatorTest, ACompletionBeforeTheSendReturnsReachesItsCaller) {
    fLib.Batch.AnswerAtOnce = true;
    Caller caller;
    fModule.BeginUpdate(service::foRegistryFix);
    fModule.AddRegIssueIds({5});
    ASSERT_GT(fModule.EndUpdateCallback(TFontOperatorReady::Of<&Caller::Ready>(&caller)), 0);
    // Runs what the library thread has queued for the main thread, for about a second at most (500
    // rounds of 2 ms), and ends as soon as the caller is reached.
    for (int i = 0; i < 500 && caller.Done == 0; ++i) {
        foundation::TMainThread::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(caller.Done, 1);
    fLib.Batch.Early.join();
    EXPECT_EQ(fModule.PendingCount(), 0);
}

TEST_F(FontOperatorTest, AbortingOneCallerLeavesAnotherObjectOfTheSameClass) {
    Caller closing, open;
    fModule.BeginUpdate(service::foRemoveErrRes);
    fModule.AddErrResId(1);
    const int32_t first = fModule.EndUpdateCallback(TFontOperatorReady::Of<&Caller::Ready>(&closing));
    fModule.BeginUpdate(service::foRemoveErrRes);
    fModule.AddErrResId(2);
    const int32_t second = fModule.EndUpdateCallback(TFontOperatorReady::Of<&Caller::Ready>(&open));
    // The two callbacks name the same method and differ in the object, so the abort has to compare
    // both parts.
    fModule.AbortRequest(TFontOperatorReady::Of<&Caller::Ready>(&closing));
    // The library still completes an aborted request. Its id must be known until then, or this
    // completion would raise the error that the unknown id 99 gets below.
    Complete(first);
    Complete(second);
    EXPECT_EQ(closing.Done, 0);
    EXPECT_EQ(open.Done, 1);
    EXPECT_EQ(fModule.PendingCount(), 0);

    EXPECT_EQ(OnLibraryThread([&] { TLettrixFontOperator::OpReadyRoutine(&fModule, 99, 1); }),
              "Operation ready that was not requested??");
}

std::string FeedbackGrid(int aRows) {
    // Row r carries id r + 1 and the name "Font " with the same number; the name is field 2, which
    // the listener below reads.
    TGridWriter grid({"font_id", "status", "font_name", "operation"}, uint32_t(aRows));
    for (int r = 0; r < aRows; ++r)
        grid << r + 1 << int32_t(service::ifsNotFound) << "Font " + std::to_string(r + 1)
             << int32_t(service::foInstall);
    return grid.Bytes();
}

TEST_F(FontOperatorTest, FeedbackReachesTheListenerOnTheMainThreadAndIsClearedAfter) {
    // The module has to register its feedback routine while it is loaded and started, as no
    // request is made here first.
    ASSERT_NE(fLib.Feedback, nullptr);
    const std::string grid = FeedbackGrid(2);
    auto send = [&](const std::string& aBytes) {
        OnLibraryThread([&] {
            fLib.Feedback(fLib.FeedbackData, reinterpret_cast<const uint8_t*>(aBytes.data()),
                          uint32_t(aBytes.size()));
        });
    };
    // No status dialog: read and dropped.
    send(grid);

    std::vector<std::string> names;
    // Keeps the address of the set beyond the call. That works because the set belongs to the
    // module, which empties it and does not delete it.
    service::TVirtualResultSet* seen = nullptr;
    fModule.OnFeedback = [&](service::TVirtualResultSet& aSet) {
        EXPECT_TRUE(foundation::TMainThread::IsCurrent());
        seen = &aSet;
        service::TDBRow* row;
        while (aSet.FetchRow(row))
            names.push_back(row->GetFieldByIndex(2)->GetAsWideString());
    };
    send(grid);
    EXPECT_EQ(names, (std::vector<std::string>{"Font 1", "Font 2"}));
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->RowCount(), 0) << "emptied when the listener returned";

    // A cut block still reaches the listener with the rows read before the cut.
    names.clear();
    // Four bytes less cut into the second row, so the first is the last one complete.
    send(grid.substr(0, grid.size() - 4));
    EXPECT_EQ(names, (std::vector<std::string>{"Font 1"}));

    // A raising listener: the set is still cleared, and the next delivery works.
    fModule.OnFeedback = [](service::TVirtualResultSet&) { throw foundation::Exception("dialog gone"); };
    send(grid);
    // The raising listener does not set seen, so this looks at the set through the address kept
    // from an earlier delivery.
    EXPECT_EQ(seen->RowCount(), 0);
    // Stop has two things to undo: the feedback routine, which would otherwise point at a stopped
    // module, and the reference taken on the batch.
    fModule.Stop();
    EXPECT_EQ(fLib.Feedback, nullptr);
    EXPECT_EQ(fLib.Batch.Refs, 1) << "the batch is released at Stop";
}

// ---- Data modules ----

std::string Grid(const std::vector<std::string>& aColumns,
                 const std::vector<std::vector<std::string>>& aRows) {
    // Builds a result set and returns it in the serialized form the library delivers. Each row
    // should have as many values as there are columns.
    service::TDBResultSet set;
    for (const auto& c : aColumns)
        set.AddColumn(c, 0);
    for (const auto& r : aRows) {
        auto row = std::make_unique<service::TDBRow>(&set);
        for (const std::string& v : r) {
            // "#n" is a number, anything else text.
            if (v.rfind("#", 0) == 0) {
                // "#7" becomes the 64-bit number 7, while "7" without the mark stays text.
                const int64_t n = std::stoll(v.substr(1));
                row->AddField(std::make_unique<service::TDBField>(&n, service::ddtInt64, 8));
                continue;
            }
            // Characters are widened one by one, which is right for ASCII texts. The size counts
            // bytes, so "A" has size 2.
            const std::u16string text(v.begin(), v.end());
            row->AddField(std::make_unique<service::TDBField>(text.data(), service::ddtString,
                                                              int32_t(text.size() * 2)));
        }
        set.AppendRow(std::move(row));
    }
    return service::TStringDBResultSet::Serialize(set);
}

// A library feature that records requests and lets the test answer them from another thread.
class FakeLists : public clientlib::IGlyphraneIgnoredFonts,
                  public clientlib::IGlyphraneRegistryFixer,
                  public clientlib::IGlyphranePluginManager {
public:
    // The class has three interface bases with their own addresses, so each cast picks the one
    // that belongs to the GUID it is offered under.
    FakeLists() {
        Client.Offer(clientlib::kIgnoredFontsGuid, static_cast<clientlib::IGlyphraneIgnoredFonts*>(this));
        Client.Offer(clientlib::kRegistryFixerGuid, static_cast<clientlib::IGlyphraneRegistryFixer*>(this));
        Client.Offer(clientlib::kPluginManagerGuid, static_cast<clientlib::IGlyphranePluginManager*>(this));
    }
    int32_t QueryInterface(const clientlib::TGUID&, void**) override { return clientlib::kNoInterface; }
    // A constant count: the fixture owns this object, and no release may delete it.
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }

    // One override serves the bases that declare it, so the registry fixer and the plug-in manager
    // both record "LIST".
    int32_t RequestList(clientlib::TDataReadyCallback aCallback, void* aUserData) override {
        return Record("LIST", aCallback, aUserData);
    }
    int32_t UnIgnoreItems(clientlib::TDataReadyCallback aCallback, void* aUserData, const uint8_t* aData,
                          int32_t aSize) override {
        // The size is passed along because the serialized ids may contain zero bytes, at which a
        // plain C string would end.
        return Record("UNIG", aCallback, aUserData,
                      std::string(reinterpret_cast<const char*>(aData), size_t(aSize)));
    }
    int32_t ReScanForIssues(clientlib::TDataReadyCallback aCallback, void* aUserData) override {
        return Record("SCAN", aCallback, aUserData);
    }
    int32_t InstallPlugin(uint32_t aId, clientlib::TDataReadyCallback aCallback, void* aUserData) override {
        return Record("INST " + std::to_string(aId), aCallback, aUserData);
    }
    int32_t UnInstallPlugin(uint32_t aId, clientlib::TDataReadyCallback aCallback, void* aUserData) override {
        return Record("UNST " + std::to_string(aId), aCallback, aUserData);
    }
    int32_t UpdatePlugin(uint32_t aId, clientlib::TDataReadyCallback aCallback, void* aUserData) override {
        return Record("UPDT " + std::to_string(aId), aCallback, aUserData);
    }
    int32_t Record(const std::string& aWhat, clientlib::TDataReadyCallback aCallback, void* aUserData,
                   std::string aData = "") {
        std::lock_guard<std::mutex> lock(Lock);
        Calls.push_back(aWhat);
        Data.push_back(std::move(aData));
        Ready = aCallback;
        UserData = aUserData;
        // The id is the number of calls so far, so the first request is 1 and request n is found
        // at Calls[n - 1]. Clearing Calls starts the ids again.
        return int32_t(Calls.size());
    }
    // Uses the latest callback and context for any id, which works as long as one module at a time
    // makes requests. Answers may therefore come in any order, or twice.
    void Answer(int32_t aId, const std::string& aBytes) {
        Ready(UserData, uint32_t(aId), reinterpret_cast<const uint8_t*>(aBytes.data()),
              uint32_t(aBytes.size()));
    }

    TFakeClient Client;
    std::mutex Lock;
    std::vector<std::string> Calls, Data;
    clientlib::TDataReadyCallback Ready = nullptr;
    void* UserData = nullptr;
};

struct ListDialog {
    // Decides who owns a delivered set: when true, the dialog accepts it and has to delete it.
    bool Keep = false;
    std::vector<std::unique_ptr<service::TVirtualResultSet>> Kept;
    std::vector<int> Rows;
    void ListReady(TLettrixIgnoredFontsReadyParms& aParms, bool& aAccepted) {
        EXPECT_TRUE(foundation::TMainThread::IsCurrent());
        Rows.push_back(aParms.DataSet()->RowCount());
        aAccepted = Keep;
        // The pointer may be taken over just when aAccepted is set; otherwise the sender still
        // owns the set and it would be deleted twice.
        if (Keep) Kept.emplace_back(aParms.DataSet());
    }
    // Leaves the accepted flag alone, so the set stays with the sender and just its row count is
    // kept.
    void IssuesReady(TLettrixRegistryFixerReadyParms& aParms, bool&) {
        Rows.push_back(aParms.DataSet()->RowCount());
    }
};

class DataModuleTest : public MainThreadTest {
protected:
    void Answer(int32_t aId, const std::string& aBytes) {
        // Replaced on every answer, so fRaised tells about the latest reply and is empty when that
        // one went through.
        fRaised = OnLibraryThread([&] { fLib.Answer(aId, aBytes); });
        if (getenv("DEBUGLOG") && !fRaised.empty()) printf("raised: %s\n", fRaised.c_str());
    }
    FakeLists fLib;
    std::string fRaised;
};

TEST_F(DataModuleTest, IgnoredFontsSendsEveryIdListAndAcceptedSetsStayWithTheReceiver) {
    TLettrixIgnoredFonts module;
    EXPECT_THROW(module.RequestIgnoredList({}), EIgnoredFontsException) << "before Load";
    module.Load(&fLib.Client);
    ListDialog dialog;
    const auto callBack = TIgnoredFontsReadyCallBack::Of<&ListDialog::ListReady>(&dialog);
    // An empty list is sent as well and gets a reply, unlike an empty batch of the font operator.
    const int32_t none = module.UnIgnoreFonts(callBack, {});
    const int32_t two = module.UnIgnoreFonts(callBack, {7, 9});
    EXPECT_EQ(fLib.Data[0], foundation::TCardinalList{}.Serialize());
    EXPECT_EQ(fLib.Data[1], (foundation::TCardinalList{7, 9}).Serialize());

    const std::string rows = Grid({"id", "name"}, {{"7", "A"}, {"9", "B"}});
    Answer(none, rows);
    dialog.Keep = true;
    Answer(two, rows);
    EXPECT_EQ(dialog.Rows, (std::vector<int>{2, 2}));
    ASSERT_EQ(dialog.Kept.size(), 1u);
    EXPECT_EQ(dialog.Kept[0]->RowCount(), 2) << "an accepted set outlives the reply";
    service::TDBRow* row;
    ASSERT_TRUE(dialog.Kept[0]->FetchRow(row));
    EXPECT_EQ(row->GetFieldByIndex(1)->GetAsWideString(), "A");

    // Stop leaves pending requests alone; an aborted one is dropped unread.
    const int32_t list = module.RequestIgnoredList(callBack);
    module.Stop();
    // A stopped module still takes requests, and the one made before Stop is answered first.
    const int32_t aborted = module.RequestIgnoredList(callBack);
    Answer(list, rows);
    EXPECT_EQ(dialog.Rows.size(), 3u);
    module.AbortRequests(callBack);
    // Bytes that are no grid would show up if the module read them; for an aborted request it
    // takes the id off its list without calling the dialog.
    Answer(aborted, "not a grid");
    EXPECT_EQ(dialog.Rows.size(), 3u);
    EXPECT_EQ(module.PendingRequests(), 0);
    // The same id a second time: the first reply used up the entry, so this one counts as not
    // requested.
    Answer(aborted, rows);
    EXPECT_EQ(fRaised, "Ignored fonts list ready that was not requested??");
}

TEST_F(DataModuleTest, RegistryFixerStopAbortsPendingRequests) {
    TLettrixNotificationManager notifications;
    TLettrixSettings settings;
    TLettrixChangeNotifier notifier;
    {
        TLettrixRegistryFixer module(notifications, settings, notifier);
        module.Load(&fLib.Client);
        ListDialog dialog;
        const auto callBack = TRegistryFixerReadyCallBack::Of<&ListDialog::IssuesReady>(&dialog);
        const int32_t scan = module.ReScanForIssues(callBack);
        const int32_t list = module.RequestIssueList(callBack);
        // The scan has id 1 and the list id 2. Answering them the other way round shows that
        // replies are matched by id: the row counts arrive as 1, then 2.
        EXPECT_EQ(fLib.Calls, (std::vector<std::string>{"SCAN", "LIST"}));
        // The scan's reply may come after a later list's.
        Answer(list, Grid({"id"}, {{"1"}}));
        Answer(scan, Grid({"id"}, {{"1"}, {"2"}}));
        EXPECT_EQ(dialog.Rows, (std::vector<int>{1, 2}));
        const int32_t late = module.RequestIssueList(callBack);
        module.Stop();
        // Here the reply after Stop is dropped, where the ignored fonts module would have
        // delivered it.
        Answer(late, Grid({"id"}, {{"1"}}));
        EXPECT_EQ(dialog.Rows.size(), 2u);
        module.Unload();
    }
    EXPECT_TRUE(notifier.RegistryIssuesChanged().Empty()) << "the notification went with Unload";
}

// ---- Plug-in manager ----

uint64_t Version(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return uint64_t(a) | uint64_t(b) << 16 | uint64_t(c) << 32 | uint64_t(d) << 48;
}

std::vector<std::string> PluginRow(uint32_t aId, uint64_t aInstalled, uint64_t aDownloaded,
                                   bool aInstalledFlag, bool aProduct, const std::string& aIcon = "3") {
    // Fields that are not set stay empty. The packed versions pass through a signed 64-bit number
    // in Grid, so the fourth part must stay below 32768.
    std::vector<std::string> row(22, "");
    row[0] = "#" + std::to_string(aId);
    row[1] = "Plug-in " + std::to_string(aId);
    // Written as text and not with a number mark, so a test can put in something that is no
    // number.
    row[5] = aIcon;
    row[6] = "#" + std::to_string(aInstalled);
    row[7] = "#0";
    row[8] = "#" + std::to_string(aDownloaded);
    row[11] = aInstalledFlag ? "Y" : "N";
    row[18] = aProduct ? "Y" : "N";
    row[20] = "#4";
    row[21] = "#1700000000";
    return row;
}

std::string PluginGrid(const std::vector<std::vector<std::string>>& aRows) {
    std::vector<std::string> columns;
    // The names carry no meaning, so the entries have to be read by column position.
    for (int i = 0; i < 22; ++i)
        columns.push_back("c" + std::to_string(i));
    return Grid(columns, aRows);
}

struct PluginsDialog {
    std::vector<std::pair<uint32_t, bool>> Updatable;
    std::vector<std::unique_ptr<TPluginManagerEntry>> Kept;
    void ListReady(TPluginManagerReadyParams& aParms, bool& aAccepted) {
        for (const auto& e : aParms.ItemList()) {
            Updatable.push_back({e->ID, e->CanUpdate});
            // Takes over the entries from the list; setting aAccepted below is what makes the
            // sender give them up, without which both sides would delete them.
            Kept.emplace_back(e.get());
        }
        aAccepted = true;
    }
};

class PluginManagerTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        // The timer manager asks this function for the time, so timers see fNow and not the
        // system's clock.
        fTimers = foundation::TThreadEx::Create<TTimerManagerInstance>([this] { return fNow.load(); }, 0);
        // The plain pointer is taken before the move empties fTimers, and is valid until Finalize.
        fTimerInstance = fTimers.get();
        TTimerManager::SetInstance(std::move(fTimers));
    }
    void TearDown() override {
        // The modules are locals of the test bodies, so they and their timers are gone before the
        // timer manager is.
        TTimerManager::Finalize();
        DataModuleTest::TearDown();
    }
    void Advance(uint64_t aMs) {
        // Moves the clock first, then has the timers checked once on the calling thread, so a
        // timer that is due fires before Advance returns.
        fNow += aMs;
        fTimerInstance->CheckTimers();
    }
    std::atomic<uint64_t> fNow{1000};
    foundation::TThreadExPtr<TTimerManagerInstance> fTimers;
    TTimerManagerInstance* fTimerInstance = nullptr;
    TLettrixNotificationManager fNotifications;
};

TEST_F(PluginManagerTest, EntriesCompareVersionsPartByPart) {
    TLettrixPluginManager module(fNotifications);
    module.Load(&fLib.Client);
    PluginsDialog dialog;
    const int32_t id =
        module.UpdatePlugin(TPluginManagerReadyCallBack::Of<&PluginsDialog::ListReady>(&dialog), 7);
    EXPECT_EQ(fLib.Calls.back(), "UPDT 7");
    // Row 1 compares 2 with 10 as numbers, where text would put 10 first. Row 2 has equal
    // versions, row 3 is not installed, and row 4 lacks the product flag. Row 5 is newer in its
    // third part, which outweighs the 9 in the fourth.
    Answer(id, PluginGrid({PluginRow(1, Version(1, 2, 0, 0), Version(1, 10, 0, 0), true, true, "x"),
                           PluginRow(2, Version(1, 10, 0, 0), Version(1, 10, 0, 0), true, true),
                           PluginRow(3, Version(1, 0, 0, 0), Version(2, 0, 0, 0), false, true),
                           PluginRow(4, Version(1, 0, 0, 0), Version(2, 0, 0, 0), true, false),
                           PluginRow(5, Version(1, 0, 0, 9), Version(1, 0, 1, 0), true, true)}));
    EXPECT_EQ(dialog.Updatable, (std::vector<std::pair<uint32_t, bool>>{
                                    {1, true}, {2, false}, {3, false}, {4, false}, {5, true}}));
    // Accepted: the entries outlive the reply.
    ASSERT_EQ(dialog.Kept.size(), 5u);
    EXPECT_EQ(dialog.Kept[0]->IconIndex, 0) << "an icon index that is not a number";
    EXPECT_EQ(dialog.Kept[1]->IconIndex, 3);
    EXPECT_EQ(dialog.Kept[0]->Name, "Plug-in 1");
    EXPECT_EQ(dialog.Kept[0]->StatusCode, 4);
    EXPECT_EQ(dialog.Kept[0]->StatusDate, 1700000000);
}

TEST_F(PluginManagerTest, TheUpdateCheckRunsOnceFifteenSecondsAfterLoading) {
    TLettrixPluginManager module(fNotifications);
    module.Load(&fLib.Client);
    // 14000 ms is short of the fifteen seconds; 1500 more make 15500, and the check runs. The
    // further minute shows that the timer does not repeat.
    Advance(14000);
    EXPECT_TRUE(fLib.Calls.empty());
    Advance(1500);
    ASSERT_EQ(fLib.Calls, std::vector<std::string>{"LIST"});
    Advance(60000);
    EXPECT_EQ(fLib.Calls.size(), 1u) << "one check per load";
    const std::string grid = PluginGrid({PluginRow(1, Version(1, 0, 0, 0), Version(1, 1, 0, 0), true, true),
                                         PluginRow(2, Version(1, 0, 0, 0), Version(1, 1, 0, 0), true, true)});
    // The check is the first call on this fake, so its id is 1.
    Answer(1, grid);
    EXPECT_FALSE(module.Notification()->Timer().Enabled());
    ASSERT_NE(module.Notification()->Notification(), nullptr);
    EXPECT_EQ(fNotifications.AppNotifications().Count(), 1u) << "one notification for two plug-ins";
    TAppNotification& shown = *module.Notification()->Notification();
    EXPECT_EQ(shown.Message, "There are updates available for one or more installed plugins.");
    EXPECT_EQ(shown.Buttons, 9u);
    EXPECT_EQ(shown.DefaultText, "More info...");
    EXPECT_EQ(shown.Style, nsInfo);
    int opened = 0;
    TPluginManagerNotification::OnShowPlugins = [&] { ++opened; };
    // The click removes the notification, so shown must not be used from here on.
    fNotifications.AppNotifications().NotificationClicked(shown, nbDefault);
    // The hook is static and its function refers to the local opened, so it is taken away before
    // the test ends.
    TPluginManagerNotification::OnShowPlugins = nullptr;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(fNotifications.AppNotifications().Count(), 0u);
    EXPECT_EQ(module.Notification()->Notification(), nullptr);
}

TEST_F(PluginManagerTest, NothingToUpdateOrAStopBeforeTheCheckShowsNothing) {
    {
        TLettrixPluginManager module(fNotifications);
        module.Load(&fLib.Client);
        Advance(15001);
        Answer(1, PluginGrid({PluginRow(1, Version(1, 1, 0, 0), Version(1, 1, 0, 0), true, true)}));
        EXPECT_EQ(fNotifications.AppNotifications().Count(), 0u);
    }
    // Drops the first module's request, so the empty list at the end speaks for the second module
    // alone.
    fLib.Calls.clear();
    TLettrixPluginManager module(fNotifications);
    module.Load(&fLib.Client);
    Advance(10000);
    // Stopped at 10 seconds, before the check is due; the next advance passes the fifteen-second
    // mark at 20 without a request.
    module.Stop();
    Advance(10000);
    EXPECT_TRUE(fLib.Calls.empty());
}

} // namespace
