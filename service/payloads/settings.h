// The settings store: named sections of named values kept as text, typed reading and writing on
// top, dirty flags and deleted marks, and two binary forms: the full form and the change form.
#pragma once

#include "foundation/exceptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace service {

using Exception = foundation::Exception;
FOUNDATION_EXCEPTION(ESettingsException, Exception);

class TAbstractSettings : public foundation::TObjectEx {
public:
    FOUNDATION_CLASS(TAbstractSettings, ESettingsException);

    virtual bool ReadBoolEx(const std::string& aSection, const std::string& aName, bool& aValue) = 0;
    virtual bool ReadFloatEx(const std::string& aSection, const std::string& aName, double& aValue) = 0;
    virtual bool ReadInt64Ex(const std::string& aSection, const std::string& aName, int64_t& aValue) = 0;
    virtual bool ReadIntegerEx(const std::string& aSection, const std::string& aName, int32_t& aValue) = 0;
    virtual bool ReadStringEx(const std::string& aSection, const std::string& aName, std::string& aValue) = 0;
    virtual bool SectionExists(const std::string& aName) = 0;
    virtual void DeleteSection(const std::string& aSection) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void WriteBool(const std::string& aSection, const std::string& aName, bool aValue) = 0;
    virtual void WriteFloat(const std::string& aSection, const std::string& aName, double aValue) = 0;
    virtual void WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue) = 0;
    virtual void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) = 0;
    virtual void WriteString(const std::string& aSection, const std::string& aName,
                             const std::string& aValue) = 0;

    bool ReadBool(const std::string& aSection, const std::string& aName, bool aDefault);
    int32_t ReadInteger(const std::string& aSection, const std::string& aName, int32_t aDefault);
    int64_t ReadInt64(const std::string& aSection, const std::string& aName, int64_t aDefault);
    double ReadFloat(const std::string& aSection, const std::string& aName, double aDefault);
    std::string ReadString(const std::string& aSection, const std::string& aName,
                           const std::string& aDefault);
};

// Typed values in terms of their text: Booleans "-1" and "0", decimal integers, floats with ".".
class TBaseSettings : public TAbstractSettings {
public:
    FOUNDATION_CLASS(TBaseSettings);
    bool ReadBoolEx(const std::string& aSection, const std::string& aName, bool& aValue) override;
    bool ReadFloatEx(const std::string& aSection, const std::string& aName, double& aValue) override;
    bool ReadInt64Ex(const std::string& aSection, const std::string& aName, int64_t& aValue) override;
    bool ReadIntegerEx(const std::string& aSection, const std::string& aName, int32_t& aValue) override;
    void WriteBool(const std::string& aSection, const std::string& aName, bool aValue) override;
    void WriteFloat(const std::string& aSection, const std::string& aName, double aValue) override;
    void WriteInt64(const std::string& aSection, const std::string& aName, int64_t aValue) override;
    void WriteInteger(const std::string& aSection, const std::string& aName, int32_t aValue) override;
};

// The checksum of a name's UTF-16 form, made the first time it is asked: the service's settings
// database keys its rows by it, while a client's copy, rebuilt at every load, never asks.
class TNameSignature {
public:
    TNameSignature() = default;
    TNameSignature(const TNameSignature& aOther) : fValue(aOther.fValue.load(std::memory_order_relaxed)) {}
    TNameSignature& operator=(const TNameSignature& aOther) {
        fValue.store(aOther.fValue.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
    uint32_t Of(const std::string& aName) const;

private:
    static constexpr uint64_t kNone = uint64_t(1) << 32;
    mutable std::atomic<uint64_t> fValue{kNone};
};

class TSettingsValue : public foundation::TObjectEx {
public:
    TSettingsValue(std::string aName, std::string aValue);
    FOUNDATION_CLASS(TSettingsValue);
    const std::string& Name() const { return fName; }
    const std::string& Value() const { return fValue; }
    void SetValue(std::string aValue) { fValue = std::move(aValue); }
    uint32_t Signature() const { return fSignature.Of(fName); }
    bool Dirty() const { return fDirty; }
    void SetDirty(bool aDirty) { fDirty = aDirty; }

private:
    std::string fValue;
    std::string fName;
    TNameSignature fSignature;
    bool fDirty = false;
};

class TSettingsSection : public foundation::TObjectEx {
public:
    explicit TSettingsSection(std::string aName);
    FOUNDATION_CLASS(TSettingsSection);
    uint32_t Signature() const { return fSignature.Of(fName); }
    const std::string& Name() const { return fName; }
    std::vector<std::unique_ptr<TSettingsValue>>& Values() { return fValues; }
    const std::vector<std::unique_ptr<TSettingsValue>>& Values() const { return fValues; }
    TSettingsValue* Find(const std::string& aName) const;
    TSettingsValue* Add(std::string aName, std::string aValue);
    bool Dirty() const { return fDirty; }
    void SetDirty(bool aDirty) { fDirty = aDirty; }
    bool Deleted() const { return fDeleted; }
    void SetDeleted(bool aDeleted) { fDeleted = aDeleted; }

private:
    TNameSignature fSignature;
    std::string fName;
    std::vector<std::unique_ptr<TSettingsValue>> fValues;
    bool fDirty = false;
    bool fDeleted = false;
};

class TCustomSettings : public TBaseSettings {
public:
    FOUNDATION_CLASS(TCustomSettings);

    bool ReadStringEx(const std::string& aSection, const std::string& aName, std::string& aValue) override;
    bool SectionExists(const std::string& aName) override;
    void WriteString(const std::string& aSection, const std::string& aName,
                     const std::string& aValue) override;
    void DeleteSection(const std::string& aSection) override;
    void BeginUpdate() override;
    void EndUpdate() override;

    // Called after every effective write and every section deletion (not by the readers of forms).
    virtual void Changed() {}
    // The persistence of a concrete store.
    virtual void SaveChanges() = 0;

    // The full form: every section with every value (deleted sections not yet saved included).
    std::string Serialize() const;
    // Replaces the whole content by a full form; raises on a malformed form.
    void Deserialize(const std::string& aData);
    // The change form of the dirty sections and values (empty when nothing changed); clears the
    // dirty flags of what it wrote.
    std::string SerializeDirty();
    // Applies a change form, then saves; a malformed form raises before anything is saved.
    void DeserializeDirty(const std::string& aData);
    void Clear();

    std::vector<std::unique_ptr<TSettingsSection>>& Sections() { return fSections; }
    // The first section of that name that is not deleted.
    TSettingsSection* FindSection(const std::string& aName) const;
    int32_t UpdateCount() const { return fUpdateCount; }

private:
    TSettingsSection* FindOrAddSection(const std::string& aName);

    std::vector<std::unique_ptr<TSettingsSection>> fSections;
    int32_t fUpdateCount = 0;
};

} // namespace service
