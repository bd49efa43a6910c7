// The naming block of a font project stream, read into the font model's name lists, and the name
// list that holds each name ID.
#pragma once

#include "fontengine/charmap/nameinfolist.h"
#include "foundation/stream.h"

namespace fontengine {

class TGlobalMetrics;
class TVarInstance;

// The font-model list of a name ID (0 to 25; none for 15 and others).
TSingleNameList* NameListOfNameId(int aNameID, TGlobalMetrics& aMetrics, TVarInstance& aInstance);

class TFontNaming {
public:
    void LoadFromStream(foundation::TStream& aStream, TGlobalMetrics& aMetrics, TVarInstance& aInstance);
    // Forces every custom name of the ID into the list under its language.
    void FillFromCustom(TSingleNameList& aList, int aNameID) const;
    TNameInfoList& CustomNames() { return fCustomNames; }

private:
    TNameInfoList fCustomNames;
};

} // namespace fontengine
