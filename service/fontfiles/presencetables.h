// Tables whose presence, place and size is all the service needs.
#pragma once

#include "service/fontfiles/tables.h"

namespace service {

template <uint32_t Tag> class TSFNTPresenceTable : public TSFNTTable {
public:
    static constexpr uint32_t Signature = Tag;
    using TSFNTTable::TSFNTTable;
    uint32_t GetSignature() const override { return Signature; }
};

using TSFNTGlyfTable = TSFNTPresenceTable<MakeTag("glyf")>;
using TSFNTCFFTable = TSFNTPresenceTable<MakeTag("CFF ")>;
using TSFNTCFF2Table = TSFNTPresenceTable<MakeTag("CFF2")>;
using TSFNTDSIGTable = TSFNTPresenceTable<MakeTag("DSIG")>;
using TSFNTKernTable = TSFNTPresenceTable<MakeTag("kern")>;

} // namespace service
