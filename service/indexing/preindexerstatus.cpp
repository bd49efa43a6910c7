#include "service/indexing/preindexerstatus.h"

namespace service {

void TFontPreIndexerStatus::UpdateQueued(int32_t aQueue, int32_t aUnKnown) {
    TStatusGuard guard(fHost.StatusLock());
    fQueued += aQueue;
    fUnKnown += aUnKnown;
}

void TFontPreIndexerStatus::UpdateUnknown() {
    TStatusGuard guard(fHost.StatusLock());
    Assert(fActive, "TFontPreIndexerStatus.UpdateUnknown while not active?!");
    ++fUnKnown;
}

void TFontPreIndexerStatus::UpdateKnown() {
    TStatusGuard guard(fHost.StatusLock());
    Assert(fActive, "TFontPreIndexerStatus.UpdateKnown while not active?!");
    ++fKnown;
}

void TFontPreIndexerStatus::UpdateFoldersKnown() {
    TStatusGuard guard(fHost.StatusLock());
    ++fFoldersKnown;
}

void TFontPreIndexerStatus::WriteStatus(std::string& aText) {
    TStatusGuard guard(fHost.StatusLock());
    aText += "[preindexer]\n";
    aText += std::string("active=") + BoolText(fActive) + "\n";
    aText += "queued=" + std::to_string(fQueued) + "\n";
    aText += "unknown=" + std::to_string(fUnKnown) + "\n";
    aText += "known=" + std::to_string(fKnown) + "\n";
}

void TFontPreIndexerStatus::CycleStarting() {
    TStatusGuard guard(fHost.StatusLock());
    fQueued = fUnKnown = fKnown = fFoldersKnown = 0;
}

int32_t TFontPreIndexerStatus::Queued() {
    TStatusGuard guard(fHost.StatusLock());
    return fQueued;
}
int32_t TFontPreIndexerStatus::Unknown() {
    TStatusGuard guard(fHost.StatusLock());
    return fUnKnown;
}
int32_t TFontPreIndexerStatus::Known() {
    TStatusGuard guard(fHost.StatusLock());
    return fKnown;
}
int32_t TFontPreIndexerStatus::FoldersKnown() {
    TStatusGuard guard(fHost.StatusLock());
    return fFoldersKnown;
}

} // namespace service
