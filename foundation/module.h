// What a program knows about itself: its file, folder, names, version block, content digest and
// build date.
#pragma once

#include "foundation/unix.h"
#include "foundation/versioninfo.h"

#include <cstddef>
#include <optional>
#include <string>

namespace foundation {

// The running program file (the host program inside a library).
const std::string& ProgramFileName();
// Its folder with a trailing "/".
const std::string& ProgramFolder();
// MD5 of the program file, 32 lower-case hexadecimal digits; empty when it cannot be read.
const std::string& ProgramDigest();
// The version block of the running program (what the program registered, else the compiled-in one).
TVersionInfo ProgramVersionInfo();

// The module that holds this code: the program, or the shared library inside a library.
const std::string& ModuleFileName();
const std::string& ModuleFolder();        // with a trailing "/"
const std::string& ModuleFolderSlashed(); // the same with forward slashes (POSIX paths have no others)
const std::string& ModuleName();          // file name
const std::string& ModuleNameNoExt();     // file name without its extension
TVersionInfo ModuleVersionInfo();
const std::string& ModuleDigest();

// MD5 digests as 32 lower-case hexadecimal digits.
std::string MD5Hex(const void* aData, size_t aSize);
// Empty when the file cannot be read.
std::string FileMD5(const std::string& aPath);

// When the program was built, as a UTC date-time: the time the linker wrote the program file,
// or the compile time of this unit when the file cannot be examined.
TDateTime GetBuildDate();
// Tests set a build date; an empty value returns to the real one.
void SetBuildDate(std::optional<TDateTime> aBuildDate);

} // namespace foundation
