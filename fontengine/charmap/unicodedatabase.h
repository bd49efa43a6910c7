// The global character database: the five objects the resource module creates and loads at
// start-up, read-only afterwards, and the data files packed into the program at build time.
#pragma once

#include "fontengine/charmap/unicodearabicshaping.h"
#include "fontengine/charmap/unicodeblocks.h"
#include "fontengine/charmap/unicodenames.h"
#include "fontengine/charmap/unicodeompl.h"
#include "fontengine/charmap/unicodescripts.h"

#include <string_view>

namespace fontengine {

extern TUnicodeNames* UnicodeNames;
extern TUnicodeBlocks* UnicodeBlocks;
extern TUnicodeScripts* UnicodeScripts;
extern TUnicodeOMPL* UnicodeOMPL;
extern TUnicodeArabicShapingEntries* UnicodeArabicShaping;

// The bytes of one packed Unicode data file ("UnicodeData.txt", "Blocks.txt", "Scripts.txt",
// "ompl.txt", "ArabicShaping.txt"; names compared without regard to case); empty when unknown.
std::string_view UnicodeResource(std::string_view aName);

// Creates and loads the five objects from the packed files, then counts the named characters
// of each block; FinalizeUnicodeDatabase frees them in the reverse order.
void InitializeUnicodeDatabase();
void FinalizeUnicodeDatabase();

// The Unicode code point of a symbol-font code: its low byte in the system ANSI code page.
int32_t SymbolCodeToUnicode(int32_t aCode);

} // namespace fontengine
