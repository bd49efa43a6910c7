// The widget tests' application and a shared data module over an unloaded settings store.
#pragma once

#include "app/client/settings.h"
#include "app/ui/shared.h"
#include "widgettestapp.h"

inline QApplication& TestApplication() {
    return app::WidgetTestApp();
}

struct TTestShared {
    app::TLettrixSettings Settings;
    app::TLettrixSharedSettings Adapter{Settings};
    app::TSharedModule Shared{Adapter};
};
