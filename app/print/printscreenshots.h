// The printing windows for the screenshot run: the print preview with a real page of the fonts
// given, and the print progress window.
#pragma once

#include "app/fontlist/basicfontinfo.h"

class QWidget;

namespace app {

class TLettrixFontGrabber;
class TLettrixSettings;
class TScreenshotMacro;

void ShootPrintForms(TScreenshotMacro& aMacro, const TBasicFontList& aFonts, TLettrixFontGrabber& aGrabber,
                     TLettrixSettings& aSettings, QWidget* aOwner);

} // namespace app
