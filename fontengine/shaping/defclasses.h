// Named groups of glyphs for kerning, read from a small ";"-separated text file by the characters
// they hold, and the list type that also serves the flat-to-class converter as its container of
// side-bearing groups.
//
// A line is "name;direction;members;unused": direction "l"/"L" left, "r"/"R" right, anything else
// both; members split at commas and white space, each a single character, a "$" hexadecimal code
// point or an "@" earlier class of the file. The file is outside input: every line, name and
// number is checked, and a bad line is reported with its number and skipped (raised in strict mode).
#pragma once

#include "fontengine/model/fontcontainer.h"

#include "foundation/exceptions.h"
#include "foundation/stream.h"

#include <memory>
#include <string>
#include <vector>

namespace fontengine {

using TKerningExceptionBase = foundation::Exception;
FOUNDATION_EXCEPTION(EFontKerningClassesException, TKerningExceptionBase);

enum TFontKernDirection : uint8_t { fkdBoth, fkdLeft, fkdRight };

class TFontKerningClasses;

class TFontKerningClass : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFontKerningClass);
    TFontKerningClass();
    ~TFontKerningClass() override;

    TGlyphContainerList& Glyphs() { return fGlyphs; }
    const TGlyphContainerList& Glyphs() const { return fGlyphs; }
    const std::string& Name() const { return fName; }
    void SetName(std::string aName) { fName = std::move(aName); }
    TFontKernDirection Direction() const { return fDirection; }
    void SetDirection(TFontKernDirection aDirection) { fDirection = aDirection; }
    // Earlier classes of the same file that this one includes by name; not owned.
    TFontKerningClasses& SubClasses() { return *fSubClasses; }
    const TFontKerningClasses& SubClasses() const { return *fSubClasses; }

private:
    TGlyphContainerList fGlyphs;
    std::string fName;
    TFontKernDirection fDirection = fkdBoth;
    std::unique_ptr<TFontKerningClasses> fSubClasses;
};

class TFontKerningClasses : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TFontKerningClasses, EFontKerningClassesException);
    // With a font the list owns its classes and resolves members in that font; without one it
    // only refers to classes owned elsewhere.
    explicit TFontKerningClasses(TFontContainer* aFontContainer);
    ~TFontKerningClasses() override;
    TFontKerningClasses(const TFontKerningClasses&) = delete;
    TFontKerningClasses& operator=(const TFontKerningClasses&) = delete;

    int Count() const { return int(fItems.size()); }
    TFontKerningClass* operator[](int aIndex) const { return fItems.at(size_t(aIndex)); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }
    // Takes ownership when the list owns its classes.
    void Add(TFontKerningClass* aClass) { fItems.push_back(aClass); }
    void Clear();
    // The first class of that exact name, or none.
    TFontKerningClass* FindByName(const std::string& aName) const;

    bool Strict() const { return fStrict; }
    void SetStrict(bool aStrict) { fStrict = aStrict; }
    int LineNumber() const { return fLineNumber; }
    // What the last read found wrong, one text per fault, in file order (strict mode raises the
    // first instead).
    const std::vector<std::string>& Messages() const { return fMessages; }

    // The whole file is read into memory and handed to LoadFromStream; a file that cannot be
    // opened raises.
    void LoadFromFile(const std::string& aFileName);
    // Reads from the stream's position to its end; the classes read are appended.
    void LoadFromStream(foundation::TStream& aStream);
    void LoadFromText(const std::string& aBytes);
    // UTF-8 with a byte-order mark, one line per class, in the form the reader accepts: members
    // as "$" code points (a glyph without a code point cannot be named and is left out), included
    // classes as "@" names, an empty fourth field.
    void SaveToStream(foundation::TStream& aStream) const;
    void SaveToFile(const std::string& aFileName) const;

private:
    void ReadLine(const std::string& aLine);
    void Report(const std::string& aMessage);

    TFontContainer* fFontContainer;
    bool fOwnsObjects;
    bool fStrict = false;
    int fLineNumber = 0;
    std::vector<TFontKerningClass*> fItems;
    std::vector<std::string> fMessages;
};

} // namespace fontengine
