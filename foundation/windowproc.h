// Replacing a window's procedure so that an object sees its messages. Windows are the programs'
// own (the Qt programs give their windows one of these); the hook only swaps procedures.
#pragma once

#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>

namespace foundation {

struct TMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

class TWindowProcedure {
public:
    virtual ~TWindowProcedure() = default;
    virtual void Dispatch(TMessage& aMessage) = 0;
};

// A window as the hook needs it: the procedure that its messages go to.
class TWindowHandle {
public:
    explicit TWindowHandle(TWindowProcedure* aProcedure = nullptr) : fProcedure(aProcedure) {}
    TWindowProcedure* Procedure() const { return fProcedure; }
    // Installs a procedure and returns the one it replaces.
    TWindowProcedure* SetProcedure(TWindowProcedure* aProcedure);
    // Delivers a message to the current procedure; 0 when there is none.
    intptr_t Send(uint32_t aMsg, uintptr_t aWParam = 0, intptr_t aLParam = 0);

private:
    TWindowProcedure* fProcedure;
};

class TWindowProcHook : public TObjectEx {
public:
    // Starts disabled.
    explicit TWindowProcHook(TWindowHandle* aHwnd);
    ~TWindowProcHook() override;
    TWindowProcHook(const TWindowProcHook&) = delete;
    TWindowProcHook& operator=(const TWindowProcHook&) = delete;

    FOUNDATION_CLASS(TWindowProcHook);
    int GetLogTag() const override;

    void Enable() { SetEnabled(true); }
    void Disable() { SetEnabled(false); }
    bool Enabled() const { return fEnabled; }
    // Nothing happens when the state does not change; disabling puts back the procedure that
    // enabling replaced.
    void SetEnabled(bool aEnabled);

protected:
    // Subclasses handle their messages and pass the rest to this default, which hands the message
    // to the previous procedure.
    virtual void WndProc(TMessage& aMessage);

private:
    class TNewWndProc;
    TWindowProcedure* fOldWndProc = nullptr;
    std::unique_ptr<TWindowProcedure> fNewWndProc;
    bool fEnabled = false;
    TWindowHandle* fHwnd;
};

} // namespace foundation
