// The passes of a font operation that change what is active: install, smart install, load,
// uninstall, each with the session step that loads or unloads its fonts.
#pragma once

#include "service/fontops/jobpass.h"

namespace service {

class TFontOperatorJobPrepare;

class TFontOperatorActivation : public TFontOperatorJobPass {
public:
    TFontOperatorActivation(TFontOperatorJobContext& aContext, TFontOperatorJobCommit& aCommit,
                            TFontOperatorSessionStep& aSession, TFontOperatorJobPrepare& aPrepare)
        : TFontOperatorJobPass(aContext, aCommit, aSession), fPrepare(aPrepare) {}
    FOUNDATION_CLASS(TFontOperatorActivation);

    void InstallPass();
    // Fonts of the same name that another collection has installed are uninstalled first.
    void SmartUninstallPass();
    void LoadRequestPass();
    void UninstallPass();

private:
    bool CanFontInstall(TFontOperatorWorkQueueItem* aItem);
    void InstallTTF(TFontOperatorWorkQueueItem* aItem);
    void InstallType1(TFontOperatorWorkQueueItem* aItem);
    bool CanFontLoad(TFontOperatorWorkQueueItem* aItem);
    bool CanFontUninstall(TFontOperatorWorkQueueItem* aItem);

    TFontOperatorJobPrepare& fPrepare;
};

} // namespace service
