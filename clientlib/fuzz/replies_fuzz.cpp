// Feeds arbitrary replies to the feature nodes: the first byte picks the node and the reply tag,
// the rest is the payload. Each node has one outstanding request (id 1) whose callback reads every
// byte it is handed.
#include "clientlib/changenotifier.h"
#include "clientlib/cyclemanager.h"
#include "clientlib/groupmanager.h"
#include "clientlib/ignoredfonts.h"
#include "clientlib/librarymanager.h"
#include "clientlib/pluginmanager.h"
#include "clientlib/previewgenerator.h"
#include "clientlib/registryfixer.h"
#include "clientlib/settings.h"
#include "clientlib/summarygenerator.h"
#include "clientlib/userdatamanager.h"
#include "clientlib/viewgenerator.h"

#include <cstddef>
#include <cstdint>

namespace replyfuzz {

using namespace clientlib;

// Gives the reads in Touch a visible result, so that the compiler cannot drop them. The sum itself
// is never checked and may wrap.
inline uint32_t gSum = 0;

// Reads exactly aSize bytes, so a size larger than the block becomes a read out of bounds that a
// sanitizer can report. A null block with size 0 is not touched.
inline void Touch(const uint8_t* aData, uint32_t aSize) {
    for (uint32_t i = 0; i < aSize; ++i)
        gSum += aData[i];
}
inline void DataReady(void*, uint32_t, const uint8_t* aData, uint32_t aSize) {
    Touch(aData, aSize);
}
inline void ViewReady(void*, uint32_t, const uint8_t* a1, const uint8_t* a2, const uint8_t* a3, uint32_t s1,
                      uint32_t s2, uint32_t s3) {
    Touch(a1, s1);
    Touch(a2, s2);
    Touch(a3, s3);
}
inline void UserDataChanged(void*, const uint8_t* aData, uint32_t aSize) {
    Touch(aData, aSize);
}
// Fits both TGroupChangeProc and TRegistryFixerChangeProc, which take the user data and two
// uint32_t values.
inline void TwoValues(void*, uint32_t aFirst, uint32_t aSecond) {
    gSum += aFirst + aSecond;
}

// Makes the node of one case with its request outstanding; returns it with one reference.
using TMake = TGlyphraneVQKDXClientNode* (*)(service::TVQKDXCommandRouter*);

// The reference is taken before the request runs and passes to the caller; RepliesFuzz drops it
// once the reply has been handled.
template <class T, class F>
TGlyphraneVQKDXClientNode* Make(service::TVQKDXCommandRouter* aRouter, F aRequest) {
    auto* node = new T(aRouter);
    node->Acquire();
    aRequest(*node);
    return node;
}

// Tag must have at least four characters, since RepliesFuzz copies them one by one.
struct TCase {
    TMake Make;
    const char* Tag;
};

// The first input byte selects by position, so inserting, removing or reordering entries changes
// what stored inputs exercise. Several cases share LRDY or LIST without clashing, because the
// packet is handed straight to the chosen node and not routed by tag.
inline const TCase kCases[] = {
    {[](auto* r) {
         return Make<TGlyphraneViewGeneratorNode>(r,
                                                  [](auto& n) { n.RequestActiveView(ViewReady, nullptr); });
     },
     "VRDY"},
    {[](auto* r) {
         // One block is asked for, with no request data: the arguments are callback, block count,
         // user data, data and size.
         return Make<TGlyphraneSummaryGeneratorNode>(
             r, [](auto& n) { n.RequestSummaries(DataReady, 1, nullptr, nullptr, 0); });
     },
     "SRDY"},
    {[](auto* r) {
         return Make<TGlyphranePreviewGeneratorNode>(
             r, [](auto& n) { n.RequestPreview(DataReady, nullptr, nullptr, 0); });
     },
     "PRDY"},
    {[](auto* r) {
         return Make<TGlyphraneCycleManagerNode>(r, [](auto& n) { n.RequestCycleInfo(DataReady, nullptr); });
     },
     "IRDY"},
    {[](auto* r) {
         return Make<TGlyphranePluginManagerNode>(r, [](auto& n) { n.RequestList(DataReady, nullptr); });
     },
     "LIST"},
    {[](auto* r) {
         return Make<TGlyphraneGroupManagerNode>(r, [](auto& n) { n.RequestList(DataReady, nullptr); });
     },
     "LRDY"},
    {[](auto* r) {
         return Make<TGlyphraneUserdataManagerNode>(r, [](auto& n) { n.RequestTagList(DataReady, nullptr); });
     },
     "LRDY"},
    {[](auto* r) {
         return Make<TGlyphraneLibraryManagerNode>(r, [](auto& n) { n.RequestList(DataReady, nullptr); });
     },
     "LIST"},
    {[](auto* r) {
         return Make<TGlyphraneRegistryFixer>(r, [](auto& n) { n.RequestList(DataReady, nullptr); });
     },
     "LRDY"},
    {[](auto* r) {
         return Make<TGlyphraneIgnoredFonts>(r, [](auto& n) { n.RequestList(DataReady, nullptr); });
     },
     "LRDY"},
    {[](auto* r) { return Make<TGlyphraneSettingsNode>(r, [](auto&) {}); }, "GSET"},
    {[](auto* r) {
         return Make<TGlyphraneChangeNotifierNode>(r, [](auto& n) {
             // The setters take the procedure as a plain pointer, so the compiler cannot check its
             // shape. Each one must match the type glyphraneapi.h names for that setter, or the
             // node would call it with the wrong arguments.
             n.SetGroupChangedNotifier(nullptr, reinterpret_cast<void*>(&TwoValues));
             n.SetRegistryFixerChangedNotifier(nullptr, reinterpret_cast<void*>(&TwoValues));
             n.SetUserDataChangedNotifier(nullptr, reinterpret_cast<void*>(&UserDataChanged));
         });
     },
     "GCHG"},
};

} // namespace replyfuzz

// The target under a name of its own, so that a test program holding other targets can replay it.
inline int RepliesFuzz(const uint8_t* aData, size_t aSize) {
    using namespace replyfuzz;
    // Without a first byte there is no case to pick.
    if (aSize == 0) return 0;
    // Made once and kept for all inputs, while each input gets a fresh node, so no request is
    // carried over from an earlier input.
    static auto router = foundation::TThreadEx::Create<service::TVQKDXCommandRouter>(false, 1u, 0);
    const size_t cases = sizeof kCases / sizeof kCases[0];
    // With the 12 cases above, byte 23 gives 23 % 12 = 11, the change notifier, and 23 / 12 = 1
    // then picks FCHG below. For the other cases the quotient has no effect.
    const TCase& c = kCases[aData[0] % cases];
    // The change notifier's kinds: the high bits of the first byte pick the notice.
    static const char* const notices[] = {"GCHG", "FCHG", "UCHG", "ACHG"};
    // The string_view makes this a comparison of text; comparing the two pointers would depend on
    // how literals are merged.
    const char* tag = c.Tag == std::string_view("GCHG") ? notices[(aData[0] / cases) % 4] : c.Tag;
    clientlib::TGlyphraneVQKDXClientNode* node = c.Make(router.get());
    // An input of one byte has no payload and becomes an empty packet, so that replies without
    // data are tried too.
    auto* packet = aSize > 1 ? service::TVQKDXCommand::CreateCopyBuffer(aData + 1, uint32_t(aSize - 1))
                             : service::TVQKDXCommand::CreateEmpty();
    packet->SetCommandTag({tag[0], tag[1], tag[2], tag[3]});
    // A node may refuse a malformed reply with a foundation exception, which is an accepted
    // outcome. An exception of another type leaves the target and shows up as a finding.
    try {
        node->RecvCommand(packet);
    } catch (const foundation::Exception&) {
    }
    // Both references are dropped on the refused path as well, since the catch above falls through
    // to here; otherwise a long run would pile up packets and nodes.
    packet->_Release();
    node->Release();
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
// The entry point libFuzzer calls for each input. A replay build leaves it out, as a program can
// hold only one function of this name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return RepliesFuzz(aData, aSize);
}
#endif
