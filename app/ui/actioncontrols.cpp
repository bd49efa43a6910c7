/*
 * Finds a control's callbacks by its pointer in a flat list, both to probe and to run edit
 * commands.
 */
#include "app/ui/actioncontrols.h"

#include <algorithm>

namespace app {

void TActionControls::RegisterControl(QWidget* aControl, TOnGetSupportedActions aOnGetActions,
                                      TOnDoSupportedAction aOnDoAction) {
    // A second pair for the same control would stay hidden behind the first; unregistering erases
    // both.
    fControls.emplace_back(aControl, TCallbackRec{std::move(aOnGetActions), std::move(aOnDoAction)});
}

void TActionControls::UnRegisterControl(QWidget* aControl) {
    std::erase_if(fControls, [&](const auto& aPair) { return aPair.first == aControl; });
}

// The result points into the vector, so it holds only until a control is registered or removed.
const TCallbackRec* TActionControls::Find(QWidget* aControl) const {
    for (const auto& [control, callbacks] : fControls)
        if (control == aControl) return &callbacks;
    return nullptr;
}

bool TActionControls::ProbeSupportedActions(QWidget* aControl, TCtrlActions& aActions) const {
    const TCallbackRec* callbacks = Find(aControl);
    if (!callbacks) return false;
    // Old bits are dropped, so a control without a query callback gives true with an empty set.
    aActions = {};
    if (callbacks->OnGetActions) callbacks->OnGetActions(aControl, aActions);
    return true;
}

void TActionControls::DoSupportedAction(QWidget* aControl, TCtrlAction aAction, bool& aHandled) const {
    // Cleared first, so an unregistered control or an empty callback leaves the command unhandled.
    aHandled = false;
    const TCallbackRec* callbacks = Find(aControl);
    if (callbacks && callbacks->OnDoAction) callbacks->OnDoAction(aControl, aAction, aHandled);
}

} // namespace app
