// The font status monitor node: the active reporter of a session sends the session's font list to
// the service (LFLS) whenever it may have changed, broadcasts the session's font change when the
// service asks (BRDC), and a thread of its own catches changes that came without a broadcast.
#pragma once

#include "clientlib/client.h"
#include "clientlib/enumfonts.h"

#include "foundation/synchronisation.h"
#include "foundation/threadex.h"

#include <atomic>

namespace clientlib {

FOUNDATION_EXCEPTION(EGlyphraneLoadedMonitorException, Exception);

class TGlyphraneFontStatusMonitorNode;

class TGlyphraneLoadedMonitor : public foundation::TThreadEx {
public:
    TGlyphraneLoadedMonitor(TGlyphraneFontStatusMonitorNode* aNode, TFontEnumerator aEnumerator);
    FOUNDATION_CLASS(TGlyphraneLoadedMonitor, EGlyphraneLoadedMonitorException, "Nodes.FontStatusMonitor");

    void WMFontChangeReceived();
    void WMFontChangeBroadcast(int32_t aUpdateId);
    bool Active() const { return fActive.load(); }
    void SetActive(bool aActive);

    // How often the thread compares the session's fonts (20 s; tests shorten it).
    static void SetCheckInterval(uint32_t aMilliseconds);

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    std::atomic<bool> fActive{false};
    std::atomic<int32_t> fUpdateId{0};
    TEnumFonts fEnum;
    TGlyphraneFontStatusMonitorNode* fNode;
    foundation::TEventObject fWakeEvent{"TGlyphraneLoadedMonitor.fWakeEvent", false, true};
};

class TGlyphraneFontStatusMonitorNode : public TFeatureNode<IGlyphraneFontStatusMonitor> {
public:
    explicit TGlyphraneFontStatusMonitorNode(service::TVQKDXCommandRouter* aRouter,
                                             TFontEnumerator aEnumerator = SessionFontEntries);
    ~TGlyphraneFontStatusMonitorNode() override;
    FOUNDATION_CLASS(TGlyphraneFontStatusMonitorNode);
    int GetLogTag() const override { return RegLogTag("Nodes.FontStatusMonitor"); }

    void SupportWMFontChange() override;
    void WMFontChangeReceived() override;
    void RecvCommand(service::TVQKDXCommand* aCommand) override;
    TGlyphraneLoadedMonitor& LoadedMonitor() { return *fLoadedMonitor; }

private:
    foundation::TThreadExPtr<TGlyphraneLoadedMonitor> fLoadedMonitor;
};

void FontStatusMonitorUnit(foundation::TInitializerEvent aEvent);

} // namespace clientlib
