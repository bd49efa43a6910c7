// The service's cycles: a cycle runs while the locator, pre-indexer, indexer or resource grabber is
// busy. The manager numbers cycles, tells listeners when one starts and completes, and builds the
// status report that clients poll. Workers report through status objects that register with it.
#pragma once

#include "foundation/methodlist.h"
#include "service/host/modules.h"

#include <cstdint>
#include <functional>
#include <string>

namespace service {

FOUNDATION_EXCEPTION(ECycleManagerException, ECorvaneModuleException);

class TCycleManager;

// The report text: every line, section headers included, ends with CR LF.
class TStatusReportBuilder {
public:
    void AppendLine(const std::string& aLine) {
        fText += aLine;
        fText += "\r\n";
    }
    void AppendSection(const std::string& aName) { AppendLine("[" + aName + "]"); }
    void AppendValue(const std::string& aName, int64_t aValue) {
        AppendLine(aName + "=" + std::to_string(aValue));
    }
    void AppendValue(const std::string& aName, const std::string& aValue) {
        AppendLine(aName + "=" + aValue);
    }
    const std::string& Text() const { return fText; }
    void Clear() { fText.clear(); }

private:
    std::string fText;
};

// The kinds of worker that report to the manager; each has one slot.
enum class TCycleStatusKind : int {
    cskLocator,         // TFontLocatorStatus
    cskPreIndexer,      // TFontPreIndexerStatus
    cskIndexer,         // TFontIndexerStatus
    cskFontOperator,    // TFontOperatorStatus
    cskResourceGrabber, // TResourceGrabberStatus
    cskStatistics,      // TFontStatisticsStatus
};
inline constexpr int kCycleStatusKindCount = 6;

// The active flag and the report section of one worker. Constructing one registers it in the
// manager's slot of its kind (replacing an earlier one); destroying it clears that slot when the
// slot still names it, so a late report never reaches a freed object.
class TCycleStatusObject : public foundation::TObjectEx {
public:
    TCycleStatusObject(TCycleManager& aManager, TCycleStatusKind aKind, const char* aClassName);
    ~TCycleStatusObject() override;
    const char* ClassName() const override { return fClassName; }
    const foundation::TExceptionClass& GetExceptionClass() const override {
        return foundation::ExceptionClassOf<ECycleManagerException>();
    }

    TCycleManager& Manager() const { return fManager; }
    TCycleStatusKind Kind() const { return fKind; }
    bool Active() const { return fActive; }
    // Under the manager's lock: a change runs the manager's cycle update.
    void SetActive(bool aActive);

    // Writes the kind's own section; called under the manager's lock.
    virtual void AppendStatus(TStatusReportBuilder& /*aBuilder*/) {}
    // Called under the manager's lock when a cycle starts.
    virtual void CycleStarting() {}

    // The counters the [cycle] section reads: the locator's files found, the pre-indexer's known
    // count, the indexer's re-queued count and its total indexed (duplicates + errors + new
    // resources). The kinds that keep them override these; the others read 0.
    virtual int32_t FilesFound() const { return 0; }
    virtual int32_t Known() const { return 0; }
    virtual int32_t ReQueueCount() const { return 0; }
    virtual int32_t TotalIndexed() const { return 0; }

private:
    TCycleManager& fManager;
    TCycleStatusKind fKind;
    const char* fClassName;
    bool fActive = false;
};

using TOnCycleCompleteEvent = foundation::TMethod<uint32_t>;
using TOnCycleStartEvent = foundation::TMethod<>;
using TCycleCompleteEvents = foundation::TMethodList<TOnCycleCompleteEvent>;
using TCycleStartEvents = foundation::TMethodList<TOnCycleStartEvent>;

class TCycleManager : public TCorvaneModule {
public:
    using TTickSource = std::function<uint32_t()>;

    explicit TCycleManager(TCorvaneInstance& aService);
    ~TCycleManager() override;
    FOUNDATION_CLASS(TCycleManager, ECycleManagerException, "Modules.CycleManager");
    static const char* StaticClassName() { return "TCycleManager"; }

    void RegisterCycleComplete(const TOnCycleCompleteEvent& aEvent);
    void UnRegisterCycleComplete(const TOnCycleCompleteEvent& aEvent);
    void RegisterCycleStart(const TOnCycleStartEvent& aEvent);
    void UnRegisterCycleStart(const TOnCycleStartEvent& aEvent);

    // The report: [cycle], then the sections of the locator, pre-indexer, indexer, font operator
    // and statistics status objects. UTF-8 here; the node converts it at the pipe.
    std::string GetStatusReport();

    uint32_t CycleId();
    bool CycleActive();
    // Something found in this cycle could not be stored: the cycle completes, but listeners must not
    // take its work as done.
    void MarkCycleFailed();
    // Whether the cycle that completed last was marked failed (listeners read it when told).
    bool LastCycleFailed();
    // The slot of a kind (null when empty); read under the lock by callers that need a stable view.
    TCycleStatusObject* Slot(TCycleStatusKind aKind) const { return fSlots[int(aKind)]; }

    // The 32-bit millisecond tick that times cycles (wraps); tests inject their own.
    void SetTickSource(TTickSource aSource);

private:
    friend class TCycleStatusObject;
    void RegisterStatus(TCycleStatusObject* aObject);
    void UnregisterStatus(TCycleStatusObject* aObject);
    void UpdateCycleState();
    void NotifyCycleStart();
    void NotifyCycleComplete();
    void AppendCycleStatus();
    uint32_t Tick() const;

    TCycleCompleteEvents fCompleteEvents;
    TCycleStartEvents fStartEvents;
    uint32_t fCycleId = 0;
    bool fCycleActive = false;
    bool fCycleFailed = false;
    bool fLastCycleFailed = false;
    uint32_t fCycleStarted = 0;
    int32_t fPrevCycleRemain = -1;
    TCycleStatusObject* fSlots[kCycleStatusKindCount] = {};
    TStatusReportBuilder fStringBuilder;
    TTickSource fTickSource;
};

} // namespace service
