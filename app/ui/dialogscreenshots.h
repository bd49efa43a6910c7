// The screenshot macro's pictures of the options, update, font library and Help dialogs.
#pragma once

class QWidget;

namespace app {

class TLettrixSettings;
class TScreenshotMacro;

// Lets the shown windows lay themselves out and paint before a capture.
void SettleEvents();
void ShootDialogForms(TScreenshotMacro& aMacro, TLettrixSettings& aSettings, QWidget* aParent);

} // namespace app
