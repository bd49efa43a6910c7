// Feeds arbitrary packets to the readers of the session side: the first byte picks the reader
// (queue of session work, folder or file to index, file request), the rest is the payload.
#include "clientlib/fontoperator.h"
#include "clientlib/sessionpaths.h"
#include "clientlib/unclocator.h"
#include "service/payloads/remotefontop.h"

#include <cstddef>
#include <cstdint>

inline int SessionPacketsFuzz(const uint8_t* aData, size_t aSize) {
    using namespace clientlib;
    if (aSize == 0) return 0;
    const uint8_t* payload = aData + 1;
    const size_t size = aSize - 1;
    uint32_t id = 0, listSize = 0;
    switch (aData[0] % 4) {
    case 0: {
        const uint8_t* list = nullptr;
        if (ReadQueuePacket(payload, size, id, list, listSize)) {
            service::TRemoteFontOpList queue;
            queue.DeSerialize(list, listSize);
            for (auto& item : queue)
                item->fOpFlags = 0; // what a worker leaves: the answer carries no file bytes
            (void)TGlyphraneFontOperatorNode::QueueAnswer(id, queue.Serialize());
        }
        break;
    }
    case 1: {
        bool all = false, recursive = false;
        std::string path;
        ReadPathPacket(payload, size, id, all, recursive, path);
        break;
    }
    case 2: {
        std::vector<std::string> paths;
        ReadGrabRequest(payload, size, id, paths);
        break;
    }
    default: {
        std::vector<std::string> paths;
        TSessionFolders::LibraryPathsOfGrid(payload, size, paths);
        break;
    }
    }
    return 0;
}

#ifndef CORVANE_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    return SessionPacketsFuzz(aData, aSize);
}
#endif
