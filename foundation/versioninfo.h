// Version blocks of program files. Our programs have their version numbers compiled in; the block of
// any other file is not available.
#pragma once

#include <cstdint>
#include <string>

namespace foundation {

struct TVersionRec {
    uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
    // The four numbers as one 64-bit value, Major in the lowest 16 bits.
    uint64_t Version() const {
        return uint64_t(Major) | uint64_t(Minor) << 16 | uint64_t(Release) << 32 | uint64_t(Build) << 48;
    }
    // "%u.%u.%u.%u"
    std::string ToString() const;
};

struct TFileFlagsEx {
    bool DebugBuild = false, Patched = false, PreRelease = false, PrivateBuild = false, SpecialBuild = false;
};

struct TVersionInfo {
    uint32_t FileType = 0, FileSubType = 0, FileFlagsMask = 0, FileFlags = 0, FileOS = 0;
    std::string Comments, CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
        LegalTrademakrs, OriginalFilename, PrivateBuild, ProductName, ProductVersion, SpecialBuild;
    TFileFlagsEx FileFlagsEx;
    TVersionRec FileVersionEx, ProductVersionEx;
};

// Fills aInfo with the version block of the file; false (aInfo unchanged) when the file has none.
// The running program and the module holding this code give their compiled block; any other file
// built with this code gives the version numbers it carries, named after the file.
bool ReadVersionInfo(const std::string& aFileName, TVersionInfo& aInfo);

// The block compiled into this module: the project's version numbers, and the program's names
// (file name without extension) unless the program registered its own block.
TVersionInfo CompiledVersionInfo();
// A program states its own names and numbers at start-up; they replace the compiled-in block.
void RegisterVersionInfo(const TVersionInfo& aInfo);

} // namespace foundation
