// Keystrokes into another program's window: finding the window the user worked in before this
// program, bringing it to the front and typing into its focused control. Linux desktops give no
// program that power over another's windows (Wayland forbids it outright), so the layer answers
// that it cannot, and says why, for the feature to tell the user.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// False when characters cannot be typed into another program; aReason then says why.
bool CanSendInputToOtherWindows(std::string& aReason);

// Types the code point into the focused control of the window that was active before this
// program (a surrogate pair arrives as one character); false when nothing was typed.
bool SendCharacterToBackgroundWindow(uint32_t aCodePoint);

} // namespace platform
