#include "foundation/windowproc.h"

namespace foundation {

TWindowProcedure* TWindowHandle::SetProcedure(TWindowProcedure* aProcedure) {
    TWindowProcedure* old = fProcedure;
    fProcedure = aProcedure;
    return old;
}

intptr_t TWindowHandle::Send(uint32_t aMsg, uintptr_t aWParam, intptr_t aLParam) {
    TMessage message{aMsg, aWParam, aLParam, 0};
    if (fProcedure) fProcedure->Dispatch(message);
    return message.Result;
}

class TWindowProcHook::TNewWndProc : public TWindowProcedure {
public:
    explicit TNewWndProc(TWindowProcHook& aHook) : fHook(aHook) {}
    void Dispatch(TMessage& aMessage) override { fHook.WndProc(aMessage); }

private:
    TWindowProcHook& fHook;
};

TWindowProcHook::TWindowProcHook(TWindowHandle* aHwnd)
    : fNewWndProc(std::make_unique<TNewWndProc>(*this)), fHwnd(aHwnd) {}

TWindowProcHook::~TWindowProcHook() {
    Disable();
}

int TWindowProcHook::GetLogTag() const {
    static std::atomic<int> cache{0};
    return CachedLogTag(cache, "TWindowProcHook");
}

void TWindowProcHook::SetEnabled(bool aEnabled) {
    if (aEnabled == fEnabled || !fHwnd) return;
    if (aEnabled)
        fOldWndProc = fHwnd->SetProcedure(fNewWndProc.get());
    else
        fHwnd->SetProcedure(fOldWndProc);
    fEnabled = aEnabled;
}

void TWindowProcHook::WndProc(TMessage& aMessage) {
    if (fOldWndProc) fOldWndProc->Dispatch(aMessage);
}

} // namespace foundation
