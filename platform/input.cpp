/*
 * Refuses both requests to type into another program's window without touching the desktop, and
 * supplies the text that tells the user why.
 */
#include "platform/input.h"

namespace platform {

bool CanSendInputToOtherWindows(std::string& aReason) {
    aReason = "Typing characters into another application is not possible on this system: "
              "the desktop does not let one program send keystrokes to another program's window.";
    return false;
}

bool SendCharacterToBackgroundWindow(uint32_t) {
    return false;
}

} // namespace platform
