#include "service/library/cyclemanager.h"
#include "service/library/statisticsstatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace service;

namespace {

class TFakeStatus : public TCycleStatusObject {
public:
    TFakeStatus(TCycleManager& aManager, TCycleStatusKind aKind, std::string aSection = "")
        : TCycleStatusObject(aManager, aKind, "TFakeStatus"), fSection(std::move(aSection)) {}
    void AppendStatus(TStatusReportBuilder& aBuilder) override {
        if (!fSection.empty()) aBuilder.AppendSection(fSection);
    }
    void CycleStarting() override { ++fStarts; }
    int32_t FilesFound() const override { return fFilesFound; }
    int32_t Known() const override { return fKnown; }
    int32_t ReQueueCount() const override { return fReQueue; }
    int32_t TotalIndexed() const override { return fIndexed; }

    std::string fSection;
    int fStarts = 0;
    int32_t fFilesFound = 0, fKnown = 0, fReQueue = 0, fIndexed = 0;
};

class TListener {
public:
    void Started() { fEvents.push_back("start"); }
    void Completed(uint32_t aCycleId) { fEvents.push_back("complete " + std::to_string(aCycleId)); }
    std::vector<std::string> fEvents;
};

// The value of a "name=value" line of the report.
std::string ReportValue(const std::string& aReport, const std::string& aName) {
    const std::string key = "\r\n" + aName + "=";
    size_t at = aReport.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    return aReport.substr(at, aReport.find("\r\n", at) - at);
}

class CycleManagerTest : public ::testing::Test {
protected:
    CycleManagerTest() {
        fManager.SetTickSource([this] { return fTick.load(); });
    }
    TCorvaneInstance fInstance;
    TCycleManager fManager{fInstance};
    std::atomic<uint32_t> fTick{1000};
};

} // namespace

TEST_F(CycleManagerTest, OnlyTheCombinedStateOfTheIndexingKindsStartsAndCompletesACycle) {
    TFakeStatus locator(fManager, TCycleStatusKind::cskLocator);
    TFakeStatus indexer(fManager, TCycleStatusKind::cskIndexer);
    TFakeStatus fontOp(fManager, TCycleStatusKind::cskFontOperator);
    TListener listener;
    fManager.RegisterCycleStart(TOnCycleStartEvent::Of<&TListener::Started>(&listener));
    fManager.RegisterCycleComplete(TOnCycleCompleteEvent::Of<&TListener::Completed>(&listener));

    fontOp.SetActive(true); // the font operator alone starts nothing
    EXPECT_FALSE(fManager.CycleActive());
    fontOp.SetActive(false);
    locator.SetActive(true);
    indexer.SetActive(true);
    locator.SetActive(false); // the indexer still works
    EXPECT_TRUE(fManager.CycleActive());
    indexer.SetActive(false);
    EXPECT_EQ(listener.fEvents, (std::vector<std::string>{"start", "complete 0"}));
    EXPECT_EQ(fontOp.fStarts, 1); // told of the start although it does not count
    EXPECT_EQ(locator.fStarts, 1);
    const std::string report = fManager.GetStatusReport();
    EXPECT_EQ(ReportValue(report, "cycleid"), "1");
    EXPECT_EQ(ReportValue(report, "cycleactive"), "0");
}

TEST_F(CycleManagerTest, EstimateFollowsElapsedTimeProgressAndSmoothing) {
    struct Case {
        const char* name;
        uint32_t elapsedMs;
        int32_t filesFound, known, indexed;
        bool indexerOnly;
        int32_t expected;
    } cases[] = {
        {"nothing found", 10000, 0, 0, 0, false, -1},
        {"nothing done", 10000, 1000, 0, 0, false, -1},
        {"five seconds are too early", 5000, 1000, 250, 0, false, -1},
        {"ten seconds, a quarter done", 10000, 1000, 250, 0, false, 30},
        {"a half rounds to even below", 10000, 5, 4, 0, false, 2},
        {"a half rounds to even above", 14000, 5, 4, 0, false, 4},
        {"indexer alone takes the larger", 10000, 1000, 500, 100, true, 40},
    };
    for (const Case& c : cases) {
        TCorvaneInstance instance;
        TCycleManager manager(instance);
        uint32_t tick = 500;
        manager.SetTickSource([&] { return tick; });
        TFakeStatus locator(manager, TCycleStatusKind::cskLocator);
        TFakeStatus preIndexer(manager, TCycleStatusKind::cskPreIndexer);
        TFakeStatus indexer(manager, TCycleStatusKind::cskIndexer);
        (c.indexerOnly ? indexer : locator).SetActive(true);
        locator.fFilesFound = c.filesFound;
        preIndexer.fKnown = c.known;
        indexer.fIndexed = c.indexed;
        tick += c.elapsedMs;
        EXPECT_EQ(ReportValue(manager.GetStatusReport(), "cycleestimate"), std::to_string(c.expected))
            << c.name;
    }
}

TEST_F(CycleManagerTest, EstimateIsSmoothedWithThePreviousOneAndSurvivesTheTickWrapping) {
    fTick = 0xFFFFF000u; // 4096 ms before the counter wraps
    TFakeStatus locator(fManager, TCycleStatusKind::cskLocator);
    TFakeStatus preIndexer(fManager, TCycleStatusKind::cskPreIndexer);
    locator.SetActive(true);
    locator.fFilesFound = 1000;
    preIndexer.fKnown = 200;
    fTick = 0xFFFFF000u + 10000; // wrapped: 10 s later
    std::string report = fManager.GetStatusReport();
    EXPECT_EQ(ReportValue(report, "cycleestimate"), "40");
    EXPECT_EQ(ReportValue(report, "cycletotal"), "1000");
    EXPECT_EQ(ReportValue(report, "cycledone"), "200");
    preIndexer.fKnown = 250; // 30 on its own, 40 * 0.9 + 30 * 0.1 with the previous one
    EXPECT_EQ(ReportValue(fManager.GetStatusReport(), "cycleestimate"), "39");
}

TEST_F(CycleManagerTest, ReportHasTheSectionsInOrderAndEveryLineEndsWithCrLf) {
    TFakeStatus fontOp(fManager, TCycleStatusKind::cskFontOperator, "fontoperator");
    TFakeStatus indexer(fManager, TCycleStatusKind::cskIndexer, "indexer");
    TFakeStatus grabber(fManager, TCycleStatusKind::cskResourceGrabber, "grabber");
    TFakeStatus preIndexer(fManager, TCycleStatusKind::cskPreIndexer, "preindexer");
    TFakeStatus locator(fManager, TCycleStatusKind::cskLocator, "locator");
    TFontStatisticsStatus stats(fManager);
    stats.SetLibraryStats(3, 12);
    stats.SetRegIssueStats(9, 2);
    EXPECT_EQ(fManager.GetStatusReport(),
              "[cycle]\r\ncycleactive=0\r\ncycleid=0\r\ncycletotal=0\r\ncycledone=0\r\ncycleestimate=-1\r\n"
              "[locator]\r\n[preindexer]\r\n[indexer]\r\n[fontoperator]\r\n"
              "[statistics]\r\nfontcount=12\r\nactivecount=3\r\n"
              "[registryfixer]\r\nissuecount=2\r\nlastissueid=9\r\n");
}

TEST_F(CycleManagerTest, FreedStatusObjectLeavesItsSlotButNotAReplacement) {
    auto first = std::make_unique<TFakeStatus>(fManager, TCycleStatusKind::cskLocator, "first");
    auto second = std::make_unique<TFakeStatus>(fManager, TCycleStatusKind::cskLocator, "second");
    EXPECT_EQ(fManager.Slot(TCycleStatusKind::cskLocator), second.get());
    first.reset(); // replaced earlier: the slot keeps the newer one
    EXPECT_EQ(fManager.Slot(TCycleStatusKind::cskLocator), second.get());
    second.reset();
    EXPECT_EQ(fManager.Slot(TCycleStatusKind::cskLocator), nullptr);
    EXPECT_EQ(fManager.GetStatusReport().find("[second]"), std::string::npos);
}
