// Application metadata of a plug-in: a small INI program that finds the plug-in's host application
// on this computer (a registry value, a program's version, comparisons) and says where the plug-in
// belongs. Sections are evaluated in the order they first appear; values of other sections are
// named in texts as %section.value% or %section.value.^extractfilepath%.
#pragma once

#include "foundation/exceptions.h"
#include "foundation/inifiles.h"
#include "foundation/versioninfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace service {

using foundation::Exception;
FOUNDATION_EXCEPTION(EAppMetaDataException, Exception);

// The version block of a program file: a PE image's version resource (fixed part of 52 bytes and a
// translation table, as the host platform's programs carry it), else the block compiled into our
// own program. False when the file has none or cannot be read.
bool ReadFileVersionInfo(const std::string& aFileName, foundation::TVersionInfo& aInfo);
// The same over bytes read through aRead (offset, length, out bytes: false when they are not there).
using TImageReader = std::function<bool(uint64_t aOffset, size_t aLength, std::string& aBytes)>;
bool ReadImageVersionInfo(const TImageReader& aRead, foundation::TVersionInfo& aInfo);
bool ReadImageVersionInfo(std::string_view aImage, foundation::TVersionInfo& aInfo);

class TApplicationMetaData;

class TAbstractAppMetaDataSection : public foundation::TObjectEx {
public:
    TAbstractAppMetaDataSection(const std::string& aName, TApplicationMetaData& aParent);
    FOUNDATION_CLASS(TAbstractAppMetaDataSection, EAppMetaDataException, "Modules.PluginManager");

    virtual bool Evaluate() = 0;
    // False when the section provides no value of that name (names compare exactly).
    virtual bool GetValue(const std::string& aName, std::string& aValue) = 0;
    const std::string& Name() const { return fName; }

protected:
    bool HasKey(const std::string& aKey) const;
    std::string ReadKey(const std::string& aKey) const;
    // The key's value with every %section.value% reference replaced.
    std::string ReadExpanded(const std::string& aKey) const;

    std::string fName;
    TApplicationMetaData& fParent;
    const foundation::TMemIniFile& fIniData;
};

class TRegistryAppMetaDataSection : public TAbstractAppMetaDataSection {
public:
    using TAbstractAppMetaDataSection::TAbstractAppMetaDataSection;
    FOUNDATION_CLASS(TRegistryAppMetaDataSection);
    bool Evaluate() override;
    bool GetValue(const std::string& aName, std::string& aValue) override;

private:
    std::string fValue;
};

class TModuleAppMetaDataSection : public TAbstractAppMetaDataSection {
public:
    using TAbstractAppMetaDataSection::TAbstractAppMetaDataSection;
    FOUNDATION_CLASS(TModuleAppMetaDataSection);
    bool Evaluate() override;
    bool GetValue(const std::string& aName, std::string& aValue) override;

private:
    bool fValid = false;
    foundation::TVersionInfo fVersionInfo;
};

class TEvalAppMetaDataSection : public TAbstractAppMetaDataSection {
public:
    using TAbstractAppMetaDataSection::TAbstractAppMetaDataSection;
    FOUNDATION_CLASS(TEvalAppMetaDataSection);
    bool Evaluate() override;
    bool GetValue(const std::string& aName, std::string& aValue) override;

private:
    enum class TOperand { opEquals, opNEquals };
    TOperand fOperand = TOperand::opEquals;
    std::string fValue1, fValue2;
    bool fResult = false;
};

class TInfoAppMetaDataSection : public TAbstractAppMetaDataSection {
public:
    using TAbstractAppMetaDataSection::TAbstractAppMetaDataSection;
    FOUNDATION_CLASS(TInfoAppMetaDataSection);
    bool Evaluate() override;
    bool GetValue(const std::string& aName, std::string& aValue) override;

private:
    std::string fPlgInstallPath, fPlgInstallName, fAppInstallPath;
};

class TApplicationMetaData : public foundation::TObjectEx {
public:
    TApplicationMetaData() = default;
    ~TApplicationMetaData() override;
    FOUNDATION_CLASS(TApplicationMetaData, EAppMetaDataException, "Modules.PluginManager");

    // Replaces an earlier parse and evaluates the text. True when it was processed without error;
    // whether the host application was found is AppInstalled().
    bool Parse(const std::string& aMetaData);
    void Clear();

    bool AppInstalled() const { return fAppInstalled; }
    const std::string& AppInstallPath() const { return fAppInstallPath; }
    const std::string& PlgInstallPath() const { return fPlgInstallPath; }
    const std::string& PlgInstallName() const { return fPlgInstallName; }
    // The message of the error that ended the last parse; empty after a parse without error.
    const std::string& LastError() const { return fLastError; }

    // The created section of exactly that name, or null.
    TAbstractAppMetaDataSection* FindSection(const std::string& aName) const;
    std::string ExpandString(const std::string& aText) const;

    // Expansion steps one text may take before it is refused: a value that names itself would
    // otherwise be expanded without end.
    static constexpr int kMaxExpansions = 64;
    // Longest text an expansion may produce.
    static constexpr size_t kMaxExpandedLength = 32768;

private:
    friend class TAbstractAppMetaDataSection;
    std::string EvaluateExpand(const std::string& aToken) const;

    bool fAppInstalled = false;
    std::string fAppInstallPath, fPlgInstallPath, fPlgInstallName;
    foundation::TMemIniFile fIniData;
    std::vector<std::unique_ptr<TAbstractAppMetaDataSection>> fSections;
    std::string fLastError;
};

} // namespace service
