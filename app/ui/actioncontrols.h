// The registry of controls that perform the main menu's edit commands themselves: a registered
// control says which commands it can do now and handles them; others get the default handling of
// edit fields and combo boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace app {

enum TCtrlAction : uint8_t {
    caCut = 0,
    caCopy = 1,
    caPaste = 2,
    caDelete = 3,
    caIgnore = 4,
    caSelectAll = 5,
    caInvertSel = 6
};

// A set of TCtrlAction, bit n for value n.
class TCtrlActions {
public:
    TCtrlActions() = default;
    TCtrlActions(std::initializer_list<TCtrlAction> aActions) {
        for (auto a : aActions)
            Include(a);
    }
    void Include(TCtrlAction aAction) { fBits |= uint8_t(1u << aAction); }
    void Exclude(TCtrlAction aAction) { fBits &= uint8_t(~(1u << aAction)); }
    bool Contains(TCtrlAction aAction) const { return fBits & (1u << aAction); }
    bool Empty() const { return fBits == 0; }
    bool operator==(const TCtrlActions&) const = default;

private:
    uint8_t fBits = 0;
};

using TOnGetSupportedActions = std::function<void(QWidget* aControl, TCtrlActions& aActions)>;
using TOnDoSupportedAction = std::function<void(QWidget* aControl, TCtrlAction aAction, bool& aHandled)>;

struct TCallbackRec {
    TOnGetSupportedActions OnGetActions;
    TOnDoSupportedAction OnDoAction;
};

// The registered controls, each with its callbacks: pairs of control and record, in order.
using TActionControlList = std::vector<std::pair<QWidget*, TCallbackRec>>;

class TActionControls {
public:
    // A control registers once, when it is made.
    void RegisterControl(QWidget* aControl, TOnGetSupportedActions aOnGetActions,
                         TOnDoSupportedAction aOnDoAction);
    // Removes the control's pair, so that a freed control is never asked again.
    void UnRegisterControl(QWidget* aControl);
    // False for an unregistered control (aActions untouched); else the control fills aActions.
    bool ProbeSupportedActions(QWidget* aControl, TCtrlActions& aActions) const;
    void DoSupportedAction(QWidget* aControl, TCtrlAction aAction, bool& aHandled) const;
    size_t Count() const { return fControls.size(); }

private:
    const TCallbackRec* Find(QWidget* aControl) const;

    TActionControlList fControls;
};

} // namespace app
