#include "service/library/cyclemanager.h"

#include "foundation/initializer.h"
#include "platform/system.h"

#include <cmath>

namespace service {

namespace {

void CycleManagerUnit(foundation::TInitializerEvent aEvent) {
    if (aEvent == foundation::ieInitialize) TAbstractCorvaneModule::Register<TCycleManager>();
}

[[maybe_unused]] const bool gRegistered = foundation::RegisterUnit(CycleManagerUnit, 50);

// Nearest integer, halves to even (the default rounding mode of the floating-point unit).
int32_t RoundEven(double aValue) {
    return int32_t(std::nearbyint(aValue));
}

} // namespace

TCycleStatusObject::TCycleStatusObject(TCycleManager& aManager, TCycleStatusKind aKind,
                                       const char* aClassName)
    : fManager(aManager), fKind(aKind), fClassName(aClassName) {
    fManager.RegisterStatus(this);
}

TCycleStatusObject::~TCycleStatusObject() {
    fManager.UnregisterStatus(this);
}

void TCycleStatusObject::SetActive(bool aActive) {
    foundation::TLockGuard guard(fManager);
    if (aActive == fActive) return;
    fActive = aActive;
    fManager.UpdateCycleState();
}

TCycleManager::TCycleManager(TCorvaneInstance& aService) : TCorvaneModule(aService) {}

TCycleManager::~TCycleManager() = default;

void TCycleManager::RegisterStatus(TCycleStatusObject* aObject) {
    const int kind = int(aObject->Kind());
    if (kind < 0 || kind >= kCycleStatusKindCount)
        RaiseFmt("I am not familiar with CycleStatusObject \"%s\"", {aObject->ClassName()});
    foundation::TLockGuard guard(*this);
    fSlots[kind] = aObject;
}

void TCycleManager::UnregisterStatus(TCycleStatusObject* aObject) {
    const int kind = int(aObject->Kind());
    if (kind < 0 || kind >= kCycleStatusKindCount) return;
    foundation::TLockGuard guard(*this);
    if (fSlots[kind] == aObject) fSlots[kind] = nullptr;
}

void TCycleManager::RegisterCycleComplete(const TOnCycleCompleteEvent& aEvent) {
    foundation::TLockGuard guard(*this);
    fCompleteEvents.Add(aEvent);
}

void TCycleManager::UnRegisterCycleComplete(const TOnCycleCompleteEvent& aEvent) {
    foundation::TLockGuard guard(*this);
    fCompleteEvents.Remove(aEvent);
}

void TCycleManager::RegisterCycleStart(const TOnCycleStartEvent& aEvent) {
    foundation::TLockGuard guard(*this);
    fStartEvents.Add(aEvent);
}

void TCycleManager::UnRegisterCycleStart(const TOnCycleStartEvent& aEvent) {
    foundation::TLockGuard guard(*this);
    fStartEvents.Remove(aEvent);
}

void TCycleManager::MarkCycleFailed() {
    foundation::TLockGuard guard(*this);
    fCycleFailed = true;
}

bool TCycleManager::LastCycleFailed() {
    foundation::TLockGuard guard(*this);
    return fLastCycleFailed;
}

uint32_t TCycleManager::CycleId() {
    foundation::TLockGuard guard(*this);
    return fCycleId;
}

bool TCycleManager::CycleActive() {
    foundation::TLockGuard guard(*this);
    return fCycleActive;
}

void TCycleManager::SetTickSource(TTickSource aSource) {
    foundation::TLockGuard guard(*this);
    fTickSource = std::move(aSource);
}

uint32_t TCycleManager::Tick() const {
    return fTickSource ? fTickSource() : uint32_t(platform::TickCount64());
}

void TCycleManager::UpdateCycleState() {
    auto active = [this](TCycleStatusKind aKind) {
        TCycleStatusObject* o = Slot(aKind);
        return o && o->Active();
    };
    const bool cycleActive =
        active(TCycleStatusKind::cskLocator) || active(TCycleStatusKind::cskPreIndexer) ||
        active(TCycleStatusKind::cskIndexer) || active(TCycleStatusKind::cskResourceGrabber);
    if (cycleActive == fCycleActive) return;
    fCycleActive = cycleActive;
    if (cycleActive)
        NotifyCycleStart();
    else
        NotifyCycleComplete();
}

void TCycleManager::NotifyCycleStart() {
    LogString("Cycle starting, notifying listeners");
    fPrevCycleRemain = -1;
    fCycleFailed = false;
    for (TCycleStatusKind kind : {TCycleStatusKind::cskLocator, TCycleStatusKind::cskPreIndexer,
                                  TCycleStatusKind::cskIndexer, TCycleStatusKind::cskFontOperator,
                                  TCycleStatusKind::cskResourceGrabber, TCycleStatusKind::cskStatistics})
        if (TCycleStatusObject* o = Slot(kind)) o->CycleStarting();
    const int count = fStartEvents.Count();
    for (int i = 0; i < count; ++i)
        fStartEvents.GetItem(i)();
    fCycleStarted = Tick();
}

void TCycleManager::NotifyCycleComplete() {
    LogString("Cycle complete, notifying listeners");
    fLastCycleFailed = fCycleFailed;
    fCycleFailed = false;
    const int count = fCompleteEvents.Count();
    for (int i = 0; i < count; ++i)
        fCompleteEvents.GetItem(i)(fCycleId);
    ++fCycleId;
}

void TCycleManager::AppendCycleStatus() {
    TCycleStatusObject* locator = Slot(TCycleStatusKind::cskLocator);
    TCycleStatusObject* preIndexer = Slot(TCycleStatusKind::cskPreIndexer);
    TCycleStatusObject* indexer = Slot(TCycleStatusKind::cskIndexer);
    const int32_t filesFound = locator ? locator->FilesFound() : 0;
    const int32_t reQueued = indexer ? indexer->ReQueueCount() : 0;
    const int32_t known = preIndexer ? preIndexer->Known() : 0;
    const int32_t indexed = indexer ? indexer->TotalIndexed() : 0;
    const int32_t total = filesFound + reQueued;
    const int32_t done = known + indexed;

    int32_t estimate = -1;
    if (total > 0 && done > 0) {
        const uint32_t ticks = Tick() - fCycleStarted; // unsigned: survives the counter wrapping
        const double elapsed = ticks / 1000.0;
        if (elapsed > 5.0) {
            estimate = RoundEven(elapsed / done * (total - done));
            const bool indexerOnly = !(locator && locator->Active()) &&
                                     !(preIndexer && preIndexer->Active()) && indexer && indexer->Active();
            if (indexerOnly && indexed > 0) {
                const int32_t second =
                    RoundEven(elapsed * (filesFound + reQueued - known - indexed) / indexed);
                if (second > estimate) estimate = second;
            }
            if (estimate > 0 && fPrevCycleRemain > 0)
                estimate = RoundEven(fPrevCycleRemain * 0.9 + estimate * 0.1);
            fPrevCycleRemain = estimate;
        }
    }

    fStringBuilder.AppendSection("cycle");
    fStringBuilder.AppendValue("cycleactive", fCycleActive ? 1 : 0);
    fStringBuilder.AppendValue("cycleid", int64_t(fCycleId));
    fStringBuilder.AppendValue("cycletotal", total);
    fStringBuilder.AppendValue("cycledone", done);
    fStringBuilder.AppendValue("cycleestimate", estimate);
}

std::string TCycleManager::GetStatusReport() {
    foundation::TLockGuard guard(*this);
    fStringBuilder.Clear();
    AppendCycleStatus();
    for (TCycleStatusKind kind :
         {TCycleStatusKind::cskLocator, TCycleStatusKind::cskPreIndexer, TCycleStatusKind::cskIndexer,
          TCycleStatusKind::cskFontOperator, TCycleStatusKind::cskStatistics})
        if (TCycleStatusObject* o = Slot(kind)) o->AppendStatus(fStringBuilder);
    std::string text = fStringBuilder.Text();
    fStringBuilder.Clear();
    return text;
}

} // namespace service
