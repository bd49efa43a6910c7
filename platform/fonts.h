// Font resources of the session and of this process, as the platform's font functions keep them.
// Public resources live in the session font table in run/, shared by every process of the
// session; private and memory resources live in this process only. Every add counts: a file added
// twice must be removed twice before it leaves the table. Enumeration lists the faces of the
// installed fonts folder (fonts/ of the machine root) and of both tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Flags of AddFontResourceEx / RemoveFontResourceEx.
constexpr uint32_t FR_PRIVATE = 0x10;  // only this process sees the font
constexpr uint32_t FR_NOT_ENUM = 0x20; // kept out of enumeration

// Pitch and family byte of an enumerated face (low bits).
constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;

// Format flags of an enumerated face.
constexpr uint32_t kFaceTrueType = 0x0004;
constexpr uint32_t kFacePostScript = 0x0008; // outlines in a CFF table

struct TFontFace {
    std::string FaceName; // family name from the name table
    std::string FullName;
    uint8_t CharSet = 0; // 0 ANSI, 2 symbol
    uint8_t PitchAndFamily = 0;
    uint32_t FormatFlags = 0;
    std::string Source; // file path, or "memory"
};

// The faces of an sfnt file or collection in memory; empty when the bytes are no sfnt font.
std::vector<TFontFace> ReadFontFaces(const void* aData, size_t aSize);

// Adds one count of the file; the number of faces it holds, 0 when it is no readable font.
int AddFontResourceEx(const std::string& aPath, uint32_t aFlags);
// Takes one count of the file away; false when the file was not added with those flags.
bool RemoveFontResourceEx(const std::string& aPath, uint32_t aFlags);

// Adds a font held in memory to this process; a handle (never 0) and the face count, or 0.
uintptr_t AddFontMemResourceEx(const void* aData, size_t aSize, uint32_t& aFaceCount);
bool RemoveFontMemResourceEx(uintptr_t aHandle);

// The add count of a public file in the session table (0 when absent).
int SessionFontCount(const std::string& aPath);

// Every face of the installed fonts folder, the session table and this process's table, except
// resources added with FR_NOT_ENUM.
std::vector<TFontFace> EnumFontFaces();

// Tells every program of the session that the fonts changed (WM_FONTCHANGE to every message
// endpoint); tests may put their own broadcaster in its place.
using TFontChangeBroadcaster = std::function<bool()>;
void SetFontChangeBroadcaster(TFontChangeBroadcaster aBroadcaster);
bool BroadcastFontChange();

// Forgets this process's private and memory resources (tests).
void ClearProcessFonts();

} // namespace platform
