/*
 * Reads version information straight out of PE images and evaluates a sectioned text that
 * describes how to find an installed application. Parse takes the sections in order, has a factory
 * build an object for each from its "type" value, and evaluates it at once. Texts in a section may
 * hold %section.value% tokens, which ExpandString resolves through GetValue of the sections built
 * so far, so a section can use only itself and those before it. An Evaluate that returns false
 * ends the parse quietly with the application not installed, while an exception makes Parse fail
 * and record the message. The two halves meet in the module section, which calls
 * ReadFileVersionInfo.
 */
#include "service/library/appmetadata.h"

#include "foundation/bytereader.h"
#include "foundation/classfactory.h"
#include "foundation/strings.h"
#include "platform/registry.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace service {

// ---------------------------------------------------------------------------------------------
// Version resources of PE images

namespace {

// Limits the section table to 96 * 40 = 3840 bytes, whatever count the header claims.
constexpr size_t kMaxSections = 96;
// The section holding the resources is read into memory whole; above 32 MiB the image is treated
// as having no readable version.
constexpr size_t kMaxResourceSection = 32u << 20;
// The predefined type id of version resources. FindResourceEntry takes the id by pointer, so it
// needs an address.
constexpr uint32_t kVersionResource = 16;

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. Offsets count from the start of the
// version block, which is what its padding refers to.
size_t Align4(size_t v) {
    return (v + 3) & ~size_t(3);
}

// One node of a version block: its key, its value and where its children lie.
struct TVersionNode {
    std::u16string Key;
    // All offsets count from the start of the block. After a successful read ValueStart +
    // ValueSize and ChildStart do not exceed End, so later code can use them without checking
    // again.
    size_t ValueStart = 0, ValueSize = 0, ChildStart = 0, End = 0;
    uint16_t Type = 0;
};

// A node is three 16-bit numbers (total length, value length, type), a zero-terminated UTF-16 key,
// padding, the value, padding and then the children. aLimit is the end of the parent, so a child
// cannot claim bytes outside it. When this returns false, aNode may be partly filled.
bool ReadVersionNode(std::string_view aData, size_t aOffset, size_t aLimit, TVersionNode& aNode) {
    // The order of the two tests matters: the subtraction is unsigned and would wrap if aOffset
    // lay past aLimit.
    if (aOffset > aLimit || aLimit - aOffset < 6) return false;
    const foundation::TByteReader data(aData);
    uint16_t length = 0, valueLength = 0;
    if (!data.ReadU16LEAt(aOffset, length) || !data.ReadU16LEAt(aOffset + 2, valueLength) ||
        !data.ReadU16LEAt(aOffset + 4, aNode.Type))
        return false;
    // The length counts the 6 header bytes too. Rejecting smaller values is what keeps
    // ForEachChild from standing still on a zero length.
    if (length < 6 || length > aLimit - aOffset) return false;
    aNode.End = aOffset + length;
    aNode.Key.clear();
    size_t pos = aOffset + 6;
    for (;;) {
        uint16_t c = 0;
        // pos starts at or before End and moves only when two bytes are left, so the subtraction
        // cannot wrap. A key with no terminator inside its node fails here.
        if (aNode.End - pos < 2 || !data.ReadU16LEAt(pos, c)) return false;
        pos += 2;
        if (c == 0) break;
        aNode.Key.push_back(c);
    }
    // At offset 0 the key "Comments" ends at 6 + 18 = 24, which is already aligned. The key "A"
    // ends at 10 and its value starts at 12, but if the node is only 10 bytes long the start is
    // held at 10 and the value is empty.
    aNode.ValueStart = std::min(Align4(pos), aNode.End);
    // Text values count characters, binary ones bytes; a value never reaches past its node.
    const size_t valueSize = aNode.Type == 1 ? size_t(valueLength) * 2 : size_t(valueLength);
    aNode.ValueSize = std::min(valueSize, aNode.End - aNode.ValueStart);
    aNode.ChildStart = std::min(Align4(aNode.ValueStart + aNode.ValueSize), aNode.End);
    return true;
}

// Calls aEach for every child of aParent; stops at the first child that does not read.
template <class F> void ForEachChild(std::string_view aData, const TVersionNode& aParent, F aEach) {
    size_t pos = aParent.ChildStart;
    TVersionNode child;
    while (pos < aParent.End && ReadVersionNode(aData, pos, aParent.End, child)) {
        aEach(child);
        pos = Align4(child.End); // each child is at least 6 bytes long, so this always advances
    }
}

std::string TextValue(std::string_view aData, const TVersionNode& aNode) {
    const foundation::TByteReader data(aData);
    std::u16string text;
    // Ends at the first zero character or at the end of the value, so a terminator counted in the
    // length does not reach the result. An odd last byte is ignored.
    for (size_t pos = aNode.ValueStart; pos + 1 < aNode.ValueStart + aNode.ValueSize; pos += 2) {
        uint16_t c = 0;
        if (!data.ReadU16LEAt(pos, c) || c == 0) break;
        text.push_back(char16_t(c));
    }
    return foundation::Utf16ToUtf8(text);
}

// Keys match exactly, including case, and unknown ones are dropped. When several language tables
// hold the same key, the last one read wins.
void StoreString(foundation::TVersionInfo& aInfo, const std::u16string& aKey, std::string aValue) {
    const std::string key = foundation::Utf16ToUtf8(aKey);
    struct {
        const char* name;
        std::string foundation::TVersionInfo::*field;
    } const fields[] = {
        {"Comments", &foundation::TVersionInfo::Comments},
        {"CompanyName", &foundation::TVersionInfo::CompanyName},
        {"FileDescription", &foundation::TVersionInfo::FileDescription},
        {"FileVersion", &foundation::TVersionInfo::FileVersion},
        {"InternalName", &foundation::TVersionInfo::InternalName},
        {"LegalCopyright", &foundation::TVersionInfo::LegalCopyright},
        {"LegalTrademarks", &foundation::TVersionInfo::LegalTrademakrs},
        {"OriginalFilename", &foundation::TVersionInfo::OriginalFilename},
        {"PrivateBuild", &foundation::TVersionInfo::PrivateBuild},
        {"ProductName", &foundation::TVersionInfo::ProductName},
        {"ProductVersion", &foundation::TVersionInfo::ProductVersion},
        {"SpecialBuild", &foundation::TVersionInfo::SpecialBuild},
    };
    // The names in the table are distinct, so aValue is moved from at most once.
    for (const auto& f : fields)
        if (key == f.name) aInfo.*(f.field) = std::move(aValue);
}

// Everything is collected in a local record and moved out at the end, so a block that is rejected
// leaves aInfo as it was.
bool ParseVersionBlock(std::string_view aData, foundation::TVersionInfo& aInfo) {
    TVersionNode root;
    if (!ReadVersionNode(aData, 0, aData.size(), root)) return false;
    if (root.Key != u"VS_VERSION_INFO" || root.ValueSize != 52) return false;
    // The fixed part: signature, structure version, file and product versions, flags, kinds.
    foundation::TByteReader fixed;
    uint32_t signature = 0, fileMS = 0, fileLS = 0, productMS = 0, productLS = 0;
    foundation::TVersionInfo info;
    // Each read moves the window on, so the order of these calls is the layout of the structure.
    // They use 44 of the 52 bytes; the file date in the last 8 is not read.
    if (!foundation::TByteReader(aData).SubWindow(root.ValueStart, 52, fixed) ||
        !fixed.ReadU32LE(signature) || signature != 0xFEEF04BD || !fixed.Skip(4) ||
        !fixed.ReadU32LE(fileMS) || !fixed.ReadU32LE(fileLS) || !fixed.ReadU32LE(productMS) ||
        !fixed.ReadU32LE(productLS) || !fixed.ReadU32LE(info.FileFlagsMask) ||
        !fixed.ReadU32LE(info.FileFlags) || !fixed.ReadU32LE(info.FileOS) ||
        !fixed.ReadU32LE(info.FileType) || !fixed.ReadU32LE(info.FileSubType))
        return false;
    // Each 32-bit half carries two numbers, the higher one first: 0x00020005 and 0x000100A0 give
    // 2.5.1.160.
    auto rec = [](uint32_t aMS, uint32_t aLS) {
        return foundation::TVersionRec{uint16_t(aMS >> 16), uint16_t(aMS), uint16_t(aLS >> 16),
                                       uint16_t(aLS)};
    };
    info.FileVersionEx = rec(fileMS, fileLS);
    info.ProductVersionEx = rec(productMS, productLS);
    // A flag counts only if the mask declares its bit valid.
    const uint32_t flags = info.FileFlags & info.FileFlagsMask;
    // The braces fill the members in their declared order, which is why the bits do not appear in
    // numeric order.
    info.FileFlagsEx = {(flags & 0x01) != 0, (flags & 0x04) != 0, (flags & 0x02) != 0, (flags & 0x08) != 0,
                        (flags & 0x20) != 0};
    // A block counts only if it names at least one translation (a 4-byte pair of language and code
    // page), even when all its strings were read.
    bool translation = false;
    ForEachChild(aData, root, [&](const TVersionNode& aChild) {
        if (aChild.Key == u"StringFileInfo") {
            // Three levels deep: the container, one table per language, then the strings. All
            // tables feed the same record.
            ForEachChild(aData, aChild, [&](const TVersionNode& aTable) {
                ForEachChild(aData, aTable, [&](const TVersionNode& aString) {
                    StoreString(info, aString.Key, TextValue(aData, aString));
                });
            });
        } else if (aChild.Key == u"VarFileInfo") {
            ForEachChild(aData, aChild, [&](const TVersionNode& aVar) {
                if (aVar.Key == u"Translation" && aVar.ValueSize >= 4) translation = true;
            });
        }
    });
    if (!translation) return false;
    aInfo = std::move(info);
    return true;
}

// The first entry of a resource directory (or the one with aId); its offset field. Offsets are
// relative to the start of the resource directory.
bool FindResourceEntry(std::string_view aRsrc, size_t aDir, const uint32_t* aId, uint32_t& aTarget) {
    const foundation::TByteReader rsrc(aRsrc);
    uint16_t named = 0, numbered = 0;
    if (aDir > aRsrc.size() || aRsrc.size() - aDir < 16 || !rsrc.ReadU16LEAt(aDir + 12, named) ||
        !rsrc.ReadU16LEAt(aDir + 14, numbered))
        return false;
    const size_t count = size_t(named) + numbered;
    // Checks the claimed count against the bytes really there before looping: 100 bytes from the
    // directory on leave room for (100 - 16) / 8 = 10 entries.
    if (count > (aRsrc.size() - aDir - 16) / 8) return false;
    for (size_t i = 0; i < count; ++i) {
        const size_t e = aDir + 16 + i * 8;
        uint32_t name = 0;
        if (!rsrc.ReadU32LEAt(e, name)) return false;
        // The high bit marks an entry named by a string, which cannot match a numeric id. Without
        // aId the first entry is taken, whichever kind it is.
        if (aId && ((name & 0x80000000u) || name != *aId)) continue;
        return rsrc.ReadU32LEAt(e + 4, aTarget);
    }
    return false;
}

} // namespace

// Fetches only the headers and the one section with the resources through aRead, so a large image
// is never loaded whole. aRead must deliver exactly the requested bytes; a short answer counts as
// failure.
bool ReadImageVersionInfo(const TImageReader& aRead, foundation::TVersionInfo& aInfo) {
    std::string dos;
    uint32_t peOffset = 0;
    if (!aRead(0, 64, dos) || dos.size() != 64 || dos[0] != 'M' || dos[1] != 'Z' ||
        !foundation::TByteReader(dos).ReadU32LEAt(0x3C, peOffset))
        return false;
    // Widened to 64 bits so that adding header sizes to an offset near 4 GiB does not wrap.
    const uint64_t pe = peOffset;
    std::string coff;
    uint16_t sectionCount = 0, optSize = 0, magic = 0;
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header, which puts the section
    // count at 6 and the size of the optional header at 20.
    if (!aRead(pe, 24, coff) || coff.size() != 24 || std::memcmp(coff.data(), "PE\0\0", 4) != 0 ||
        !foundation::TByteReader(coff).ReadU16LEAt(6, sectionCount) ||
        !foundation::TByteReader(coff).ReadU16LEAt(20, optSize))
        return false;
    if (sectionCount == 0 || sectionCount > kMaxSections || optSize < 2) return false;
    std::string opt;
    if (!aRead(pe + 24, optSize, opt) || opt.size() != optSize) return false;
    const foundation::TByteReader optional(opt);
    // The result needs no check: optSize is at least 2 here.
    optional.ReadU16LEAt(0, magic);
    size_t countOffset, dirOffset;
    // 0x10B is the 32-bit layout and 0x20B the 64-bit one, whose wider fields push the data
    // directories 16 bytes further back.
    switch (magic) {
    case 0x10B:
        countOffset = 92;
        dirOffset = 96;
        break;
    case 0x20B:
        countOffset = 108;
        dirOffset = 112;
        break;
    default:
        return false;
    }
    uint32_t directoryCount = 0, rsrcRva = 0;
    // Resources are the third directory, at index 2 with 8 bytes per entry. In the 32-bit layout
    // the header must therefore reach 96 + 24 = 120 bytes, and the address is read at 112.
    if (optSize < dirOffset + 3 * 8 || !optional.ReadU32LEAt(countOffset, directoryCount) ||
        directoryCount < 3 || !optional.ReadU32LEAt(dirOffset + 2 * 8, rsrcRva) || rsrcRva == 0)
        return false;
    std::string sections;
    if (!aRead(pe + 24 + optSize, sectionCount * 40, sections) || sections.size() != sectionCount * 40)
        return false;
    const foundation::TByteReader table(sections);
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t s = i * 40;
        uint32_t va = 0, rawSize = 0, rawPos = 0;
        if (!table.ReadU32LEAt(s + 12, va) || !table.ReadU32LEAt(s + 16, rawSize) ||
            !table.ReadU32LEAt(s + 20, rawPos))
            return false;
        // Looks for the section whose bytes in the file cover the resource address. The first
        // comparison keeps the unsigned subtraction from wrapping. Raw size is used because only
        // those bytes can be read from the file.
        if (rsrcRva < va || rsrcRva - va >= rawSize) continue;
        if (rawSize > kMaxResourceSection) return false;
        std::string raw;
        if (!aRead(rawPos, rawSize, raw) || raw.size() != rawSize) return false;
        // Offsets inside the resource tree count from its root, so the view begins there and not
        // at the start of the section.
        const std::string_view rsrc = std::string_view(raw).substr(rsrcRva - va);
        // Type, then name, then language: the first version resource of any name and language.
        uint32_t target = 0;
        // The high bit of a target says that it leads to another directory. It must be set on the
        // first two levels and clear on the third, which leads to the data entry.
        if (!FindResourceEntry(rsrc, 0, &kVersionResource, target) || !(target & 0x80000000u)) return false;
        // target can be both argument and result because the directory offset is passed by value.
        if (!FindResourceEntry(rsrc, target & 0x7FFFFFFFu, nullptr, target) || !(target & 0x80000000u))
            return false;
        if (!FindResourceEntry(rsrc, target & 0x7FFFFFFFu, nullptr, target) || (target & 0x80000000u))
            return false;
        uint32_t dataRva = 0, dataSize = 0;
        // The leaf is a 16-byte record that starts with the address and size of the data.
        if (target > rsrc.size() || rsrc.size() - target < 16 ||
            !foundation::TByteReader(rsrc).ReadU32LEAt(target, dataRva) ||
            !foundation::TByteReader(rsrc).ReadU32LEAt(target + 4, dataSize))
            return false;
        // The data lies in the same section.
        if (dataRva < va || dataRva - va > raw.size() || raw.size() - (dataRva - va) < dataSize) return false;
        return ParseVersionBlock(std::string_view(raw).substr(dataRva - va, dataSize), aInfo);
    }
    return false;
}

bool ReadImageVersionInfo(std::string_view aImage, foundation::TVersionInfo& aInfo) {
    return ReadImageVersionInfo(
        [aImage](uint64_t aOffset, size_t aLength, std::string& aBytes) {
            // Compares by subtraction because aOffset + aLength could overflow.
            if (aOffset > aImage.size() || aImage.size() - aOffset < aLength) return false;
            aBytes.assign(aImage.substr(size_t(aOffset), aLength));
            return true;
        },
        aInfo);
}

// Tries the PE reader on the file first and turns to the foundation's reader for whatever that one
// rejects. Anything but a regular file gives false.
bool ReadFileVersionInfo(const std::string& aFileName, foundation::TVersionInfo& aInfo) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(aFileName, ec)) return false;
    const uint64_t size = std::filesystem::file_size(aFileName, ec);
    if (ec) return false;
    std::ifstream in(aFileName, std::ios::binary);
    if (!in) return false;
    auto reader = [&](uint64_t aOffset, size_t aLength, std::string& aBytes) {
        if (aOffset > size || size - aOffset < aLength) return false;
        aBytes.resize(aLength);
        // A stream still in a failed state from an earlier read would refuse to seek.
        in.clear();
        in.seekg(std::streamoff(aOffset));
        return bool(in.read(aBytes.data(), std::streamsize(aLength)));
    };
    if (ReadImageVersionInfo(reader, aInfo)) return true;
    return foundation::ReadVersionInfo(aFileName, aInfo);
}

// ---------------------------------------------------------------------------------------------
// Sections

namespace {

struct TAppMetaDataFactory : foundation::TClassFactory<TAppMetaDataFactory, TAbstractAppMetaDataSection,
                                                       const std::string&, TApplicationMetaData&> {};

void FillFactory() {
    // Registration runs once per process, even when several threads parse at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        TAppMetaDataFactory::RegisterClass<TRegistryAppMetaDataSection>("registry");
        TAppMetaDataFactory::RegisterClass<TModuleAppMetaDataSection>("module");
        TAppMetaDataFactory::RegisterClass<TEvalAppMetaDataSection>("eval");
        TAppMetaDataFactory::RegisterClass<TInfoAppMetaDataSection>("info");
    });
}

// The registry views of the host platform are one store here; its classes root is the user's
// classes over the machine's, as the platform merges them.
bool OpenRootedKey(const std::string& aRoot, const std::string& aPath, platform::TRegistry*& aOpened,
                   std::unique_ptr<platform::TRegistry>& aUser,
                   std::unique_ptr<platform::TRegistry>& aMachine) {
    // The caller owns both registry objects and must keep them alive while it uses aOpened, which
    // only points at one of them.
    aUser = std::make_unique<platform::TRegistry>(platform::TRegHive::CurrentUser);
    aMachine = std::make_unique<platform::TRegistry>(platform::TRegHive::LocalMachine);
    if (aRoot == "HKEY_LOCAL_MACHINE") {
        aOpened = aMachine.get();
        return aMachine->OpenKeyReadOnly("\\" + aPath);
    }
    if (aRoot == "HKEY_CURRENT_USER") {
        aOpened = aUser.get();
        return aUser->OpenKeyReadOnly("\\" + aPath);
    }
    // Any other root ends up here. The caller passes only the three names it knows, so this is the
    // classes root.
    const std::string classes = "\\Software\\Classes\\" + aPath;
    if (aUser->OpenKeyReadOnly(classes)) {
        aOpened = aUser.get();
        return true;
    }
    aOpened = aMachine.get();
    return aMachine->OpenKeyReadOnly(classes);
}

} // namespace

TAbstractAppMetaDataSection::TAbstractAppMetaDataSection(const std::string& aName,
                                                         TApplicationMetaData& aParent)
    : fName(aName), fParent(aParent), fIniData(aParent.fIniData) {}

bool TAbstractAppMetaDataSection::HasKey(const std::string& aKey) const {
    return fIniData.ValueExists(fName, aKey);
}

// A missing key reads as an empty string; callers that must tell the two apart ask HasKey first.
std::string TAbstractAppMetaDataSection::ReadKey(const std::string& aKey) const {
    return fIniData.ReadString(fName, aKey, "");
}

std::string TAbstractAppMetaDataSection::ReadExpanded(const std::string& aKey) const {
    return fParent.ExpandString(ReadKey(aKey));
}

// A missing "key" entry or a registry key that does not open returns false, which Parse takes as
// not installed. An unknown root, action or data type raises, because then the description itself
// cannot be carried out.
bool TRegistryAppMetaDataSection::Evaluate() {
    if (!HasKey("key")) {
        LogString("TRegistryAppMetaDataSection.Evaluate: \"key\" value does not exist in meta data");
        return false;
    }
    const std::string key = ReadExpanded("key");
    const std::string action = ReadKey("action");
    std::string root;
    for (const char* name : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT"}) {
        const size_t n = std::strlen(name);
        // Ignores case and requires a backslash right after the name: in
        // "hkey_local_machine\Software\X" it sits at index 18. root gets the upper-case spelling,
        // which OpenRootedKey compares exactly.
        if (key.size() > n && key[n] == '\\' && foundation::SameText(key.substr(0, n), name)) root = name;
    }
    if (root.empty()) RaiseFmt("Unknown rootkey for \"%s\"", {key});
    platform::TRegistry* registry = nullptr;
    std::unique_ptr<platform::TRegistry> user, machine;
    if (!OpenRootedKey(root, key.substr(root.size() + 1), registry, user, machine)) {
        LogString("TRegistryAppMetaDataSection.Evaluate: failed to open key");
        return false;
    }
    if (action != "readdefaultvalue" && action != "readdefaultvalue64")
        RaiseFmt("Other actions \"%s\" not implemented yet", {action});
    platform::TRegDataType type = platform::rdNone;
    std::string data;
    fValue.clear();
    // The empty name is the key's default value. If it does not read, fValue stays empty and the
    // section still succeeds.
    if (registry->ReadData("", type, data)) {
        if (type != platform::rdString && type != platform::rdExpandString)
            RaiseFmt("Invalid data type for \"%s\"", {key});
        // Cuts at the first zero character, since stored registry strings may include their
        // terminator.
        fValue = data.substr(0, data.find('\0'));
    }
    return true;
}

bool TRegistryAppMetaDataSection::GetValue(const std::string& aName, std::string& aValue) {
    if (aName != "value") return false;
    aValue = fValue;
    return true;
}

bool TModuleAppMetaDataSection::Evaluate() {
    // Cleared first, so that after a failed run GetValue answers "-" and not the numbers of an
    // earlier one.
    fValid = false;
    if (!HasKey("file")) {
        LogString("TModuleAppMetaDataSection.Evaluate: \"file\" value does not exist in meta data");
        return false;
    }
    const std::string file = ReadExpanded("file");
    if (ReadKey("action") != "readversion") Raise("Other actions not implemented yet");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        LogString("TModuleAppMetaDataSection.Evaluate: File does not exist!");
        return false;
    }
    if (!ReadFileVersionInfo(file, fVersionInfo)) {
        LogString("TModuleAppMetaDataSection.Evaluate: Failed to get version information!!");
        return false;
    }
    fValid = true;
    return true;
}

bool TModuleAppMetaDataSection::GetValue(const std::string& aName, std::string& aValue) {
    // Serves the parts of the product version, not of the file version.
    const foundation::TVersionRec& v = fVersionInfo.ProductVersionEx;
    uint16_t part;
    if (aName == "major")
        part = v.Major;
    else if (aName == "minor")
        part = v.Minor;
    else if (aName == "release")
        part = v.Release;
    else if (aName == "build")
        part = v.Build;
    else
        return false;
    aValue = fValid ? std::to_string(part) : "-";
    return true;
}

// Works as a condition: a comparison that does not hold returns false and so ends the parse as not
// installed.
bool TEvalAppMetaDataSection::Evaluate() {
    if (!HasKey("operand") || !HasKey("value1") || !HasKey("value2")) return false;
    const std::string operand = ReadExpanded("operand");
    if (operand == "equals")
        fOperand = TOperand::opEquals;
    else if (operand == "nequals")
        fOperand = TOperand::opNEquals;
    else
        RaiseFmt("Unknown operand \"%s\"", {operand});
    fValue1 = ReadExpanded("value1");
    fValue2 = ReadExpanded("value2");
    // True when the texts are equal for "equals" or differ for "nequals": "5" and "-" under
    // "nequals" give false == false, so true. The comparison is on text, so "10" and "010" differ.
    fResult = (fValue1 == fValue2) == (fOperand == TOperand::opEquals);
    return fResult;
}

bool TEvalAppMetaDataSection::GetValue(const std::string& aName, std::string& aValue) {
    if (aName == "value1")
        aValue = fValue1;
    else if (aName == "value2")
        aValue = fValue2;
    else if (aName == "result")
        aValue = fResult ? "True" : "False";
    else
        return false;
    return true;
}

// Only the presence of the three keys is required; an empty value is accepted.
bool TInfoAppMetaDataSection::Evaluate() {
    if (!HasKey("app_install_path")) return false;
    fAppInstallPath = ReadExpanded("app_install_path");
    if (!HasKey("plg_install_path")) return false;
    fPlgInstallPath = ReadExpanded("plg_install_path");
    if (!HasKey("plg_install_name")) return false;
    fPlgInstallName = ReadExpanded("plg_install_name");
    return true;
}

bool TInfoAppMetaDataSection::GetValue(const std::string& aName, std::string& aValue) {
    if (aName == "app_install_path")
        aValue = fAppInstallPath;
    else if (aName == "plg_install_path")
        aValue = fPlgInstallPath;
    else if (aName == "plg_install_name")
        aValue = fPlgInstallName;
    else
        return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The metadata

TApplicationMetaData::~TApplicationMetaData() {
    // Destroys the sections while the other members, which they refer to, still exist.
    Clear();
}

void TApplicationMetaData::Clear() {
    fSections.clear();
    fAppInstalled = false;
    fAppInstallPath.clear();
    fPlgInstallPath.clear();
    fPlgInstallName.clear();
}

// Matches the name exactly. During a parse it finds only the sections created so far.
TAbstractAppMetaDataSection* TApplicationMetaData::FindSection(const std::string& aName) const {
    for (const auto& section : fSections)
        if (section->Name() == aName) return section.get();
    return nullptr;
}

// The result says whether the description could be processed, not whether the application is
// there: an ordinary "not installed" returns true with fAppInstalled still false.
bool TApplicationMetaData::Parse(const std::string& aMetaData) {
    Clear();
    fLastError.clear();
    LogString("Parsing meta data");
    FillFactory();
    std::string current;
    try {
        fIniData.LoadFromString(aMetaData);
        for (const std::string& name : fIniData.ReadSections()) {
            // Kept outside the try block so that the handler can name the section; it is still
            // empty if loading the text itself fails.
            current = name;
            const std::string type = fIniData.ReadString(name, "type", "");
            if (!TAppMetaDataFactory::Registered(type))
                RaiseFmt("AppMeta class \"%s\" does not exist for section \"%s\"", {type, name});
            // Stored before it is evaluated, so a section can refer to itself: the "value2" of an
            // eval section may use its own value1, which is set by then.
            fSections.push_back(TAppMetaDataFactory::CreateInstance(type, name, *this));
            if (!fSections.back()->Evaluate()) {
                LogStringFmt("Evaluation failed for section \"%s\"", {name});
                return true;
            }
        }
        // Found by its name, whatever its type. A section of a type that does not know the three
        // value names raises below.
        TAbstractAppMetaDataSection* info = FindSection("metainfo");
        if (!info) Raise("Parse succeeded, but no metainfo section found!");
        fAppInstalled = true;
        if (!info->GetValue("app_install_path", fAppInstallPath))
            Raise("Parse succeeded and metainfo section found, but no app_install_path!");
        if (!info->GetValue("plg_install_path", fPlgInstallPath))
            Raise("Parse succeeded and metainfo section found, but no plg_install_path!");
        if (!info->GetValue("plg_install_name", fPlgInstallName))
            Raise("Parse succeeded and metainfo section found, but no plg_install_name!");
        return true;
    } catch (const std::exception& e) {
        fLastError = e.what();
        LogWarning("Failed to evaluate AppMeta for section \"%s\": %s", {current, fLastError});
        return false;
    }
}

std::string TApplicationMetaData::ExpandString(const std::string& aText) const {
    std::string text = aText;
    int steps = 0;
    // Searches from the start after each replacement, so a value that itself contains tokens is
    // expanded as well. With "/opt/x/" as the value, "%app.value%bin" becomes "/opt/x/bin".
    for (size_t first; (first = text.find('%')) != std::string::npos;) {
        const size_t second = text.find('%', first + 1);
        // A percent sign always opens a token; there is no way to write a literal one.
        if (second == std::string::npos) Raise("ExpandString \"%\" mismatch");
        // A value containing its own token would keep this loop going forever. The step limit ends
        // that, and the length limit below stops text that grows quickly within the allowed steps.
        if (++steps > kMaxExpansions)
            RaiseFmt("ExpandString: more than %d expansions in \"%s\"", {kMaxExpansions, aText});
        const std::string token = text.substr(first, second - first + 1);
        text = foundation::Replace(text, token, EvaluateExpand(token), foundation::rfReplaceAll);
        if (text.size() > kMaxExpandedLength) RaiseFmt("ExpandString: \"%s\" expands too far", {aText});
    }
    return text;
}

std::string TApplicationMetaData::EvaluateExpand(const std::string& aToken) const {
    std::vector<std::string> parts;
    const std::string inner = aToken.substr(1, aToken.size() - 2);
    // Splits at every dot, so "%mod.major%" gives "mod" and "major", and a section with a dot in
    // its name cannot be reached. "%%" gives a single empty part and raises below.
    for (size_t start = 0;;) {
        const size_t dot = inner.find('.', start);
        parts.push_back(inner.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() < 2) Raise("EvaluateExpand failed: String does not contain atleast 2 parts");
    TAbstractAppMetaDataSection* section = FindSection(parts[0]);
    if (!section) RaiseFmt("EvaluateExpand failed: Section \"%s\" does not exist!", {parts[0]});
    std::string value;
    if (!section->GetValue(parts[1], value))
        RaiseFmt("EvaluateExpand failed: Value \"%s\" does not exist!", {parts[1]});
    if (parts.size() == 3) {
        if (parts[2] != "^extractfilepath") RaiseFmt("Unknown modifier: \"%s\"", {parts[2]});
        const size_t slash = value.find_last_of('/');
        // Keeps the folder with its slash: "/opt/app/run" becomes "/opt/app/", and a value without
        // a slash becomes empty.
        value = slash == std::string::npos ? std::string() : value.substr(0, slash + 1);
    }
    return value;
}

} // namespace service
