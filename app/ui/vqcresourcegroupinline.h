// A named group of files carried inside the program, compressed with zlib. The stored "Data" form
// is the banner, the size of the group block and the block as one zlib stream; the block is a
// table of names, source paths, offsets and sizes followed by the files' bytes.
#pragma once

#include "app/ui/vqcresourceinline.h"

#include <cstdint>
#include <string>
#include <vector>

namespace app {

// The decompressed group block may not claim more than this; the program's largest group is a
// few megabytes.
inline constexpr uint32_t kMaxResourceGroupSize = 256u * 1024 * 1024;

using TvqcResourceGroup = TvqcResource;

struct TResourceGroupEntry {
    std::string Name;   // matched without regard to case
    std::string Source; // the file that was put into the group; for information only
    std::string Bytes;
};

// The uncompressed group block of the entries, their bytes back to back in table order. Raises
// when a name, a path or the block outgrows its stored field.
std::string BuildResourceGroupBlock(const std::vector<TResourceGroupEntry>& aEntries);

class TvqcResourceGroupInline : public TvqcResourceInline {
public:
    // Copies the named resource into aTarget (emptied first; its position is left at its end).
    // Raises "Resource <name> not found." when the block is empty, damaged or has no such entry.
    void SaveResourceToStream(const std::string& aName, foundation::TStream& aTarget);
    std::string WriteData() override;

protected:
    std::string_view ComponentName() const override { return "vqcResourceGroupInline"; }
    void AcceptContent(std::string_view aContent) override;
};

} // namespace app
