// Feeds a run of view replies to the view node, as a large view comes in parts: the input is a
// sequence of packets, each a little-endian uint16 length and that many payload bytes, every one
// handed to the node as a VRDY of its one outstanding named view (id 1) whatever id it names; the
// first byte's low bit sets a part reader on the node.
#include "clientlib/viewgenerator.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace viewpartsfuzz {

inline uint32_t gSum = 0;

inline void ViewReady(void*, uint32_t, const uint8_t* a1, const uint8_t* a2, const uint8_t* a3, uint32_t s1,
                      uint32_t s2, uint32_t s3) {
    for (const auto& [data, size] : {std::pair{a1, s1}, std::pair{a2, s2}, std::pair{a3, s3}})
        for (uint32_t i = 0; i < size; ++i)
            gSum += data[i];
}

// A host's part reader: what it is handed must lie within the packet's blocks.
inline void PartRead(void*, uint32_t, clientlib::TViewPartEvent, uint32_t, const uint8_t* aStatic,
                     uint32_t aStaticSize, const uint8_t* aDynamic, uint32_t aDynamicSize, uint32_t) {
    for (const auto& [data, size] : {std::pair{aStatic, aStaticSize}, std::pair{aDynamic, aDynamicSize}})
        for (uint32_t i = 0; i < size; ++i)
            gSum += data[i];
}

} // namespace viewpartsfuzz

inline int ViewPartsFuzz(const uint8_t* aData, size_t aSize) {
    static auto router = foundation::TThreadEx::Create<service::TVQKDXCommandRouter>(false, 1u, 0);
    auto* node = new clientlib::TGlyphraneViewGeneratorNode(router.get());
    node->Acquire();
    // Every other input is read by a host's part reader, the others joined.
    if (aSize > 0 && (aData[0] & 1)) node->SetPartReader(viewpartsfuzz::PartRead, nullptr);
    node->RequestNamedView(viewpartsfuzz::ViewReady, nullptr, u"All Fonts");
    size_t at = 0;
    while (at + 2 <= aSize) {
        const size_t length = std::min<size_t>(aData[at] | (size_t(aData[at + 1]) << 8), aSize - at - 2);
        std::string payload(reinterpret_cast<const char*>(aData) + at + 2, length);
        at += 2 + length;
        if (payload.size() >= 4) payload.replace(0, 4, std::string("\1\0\0\0", 4));
        auto* packet = payload.empty() ? service::TVQKDXCommand::CreateEmpty()
                                       : service::TVQKDXCommand::CreateCopyBuffer(payload.data(),
                                                                                  uint32_t(payload.size()));
        packet->SetCommandTag({'V', 'R', 'D', 'Y'});
        try {
            node->RecvCommand(packet);
        } catch (const foundation::Exception&) {
        }
        packet->_Release();
    }
    node->Release();
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return ViewPartsFuzz(aData, aSize);
}
#endif
