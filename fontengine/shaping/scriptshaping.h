// Script knowledge the lookups rely on: the checkers of mark combinations that Arabic, Hebrew and
// Thai do not allow. The segment's script steps (DoProcess for the positional forms,
// ScriptShapeOpenType, ValidateGlyphType, AlignCursive) are declared with TScriptSegment.
#pragma once

#include "fontengine/layouttags/opentypetags.h"
#include "foundation/exceptions.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fontengine {

class TAbstractInvalidCombiningMarks : public foundation::TObjectEx {
public:
    virtual void Reset() = 0;
    virtual void AddMark(int32_t aCodepoint) = 0;
    virtual bool IsValid() const = 0;
};

// One counter per mark class; a mark adds 1 to the first class that holds it.
class TTableInvalidCombiningMarks : public TAbstractInvalidCombiningMarks {
public:
    void Reset() override { std::fill(fCounters.begin(), fCounters.end(), 0); }
    void AddMark(int32_t aCodepoint) override;
    bool IsValid() const override;
    int Counter(int aClass) const { return fCounters.at(size_t(aClass)); }

protected:
    explicit TTableInvalidCombiningMarks(const std::vector<std::vector<int32_t>>& aClasses);

private:
    const std::vector<std::vector<int32_t>>& fClasses;
    std::vector<int> fCounters;
};

class TInvalidCombiningMarksArabic : public TTableInvalidCombiningMarks {
public:
    const char* ClassName() const override { return "TInvalidCombiningMarksArabic"; }
    TInvalidCombiningMarksArabic();
    // Also invalid: a mark of class DIAC1 together with one of DIAC2.
    bool IsValid() const override;
};

class TInvalidCombiningMarksHebrew : public TTableInvalidCombiningMarks {
public:
    const char* ClassName() const override { return "TInvalidCombiningMarksHebrew"; }
    TInvalidCombiningMarksHebrew();
};

class TInvalidCombiningMarksThai : public TTableInvalidCombiningMarks {
public:
    const char* ClassName() const override { return "TInvalidCombiningMarksThai"; }
    TInvalidCombiningMarksThai();
};

// The checker of a script (arab, hebr, thai); null for the others.
std::unique_ptr<TAbstractInvalidCombiningMarks> InvalidCombiningMarksFor(TOpenTypeScriptTag aScript);

} // namespace fontengine
