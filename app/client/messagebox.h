// A modal message box with the error icon and an OK button, shown by the client layer's modules.
// The program installs the window that shows it; without one the text is only logged.
#pragma once

#include <functional>
#include <string>

namespace app {

using TErrorBoxHandler = std::function<void(const std::string& aText)>;

// Returns the handler it replaces.
TErrorBoxHandler SetErrorBoxHandler(TErrorBoxHandler aHandler);
// Shows aText and returns once the user has closed the box (main thread).
void ShowErrorBox(const std::string& aText);

} // namespace app
