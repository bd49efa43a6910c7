// Saved arrangements of the main window (placement, dock layout, tool bar, font list columns and
// panel sizes) under names, five shortcut slots, and the placement and columns of any form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QRect;

namespace app {

class TLettrixSettings;

struct TLayoutEntry {
    std::string ID;
    std::string Name;
};

class TLayoutList {
public:
    std::string IdByName(const std::string& aName) const;
    std::string NameById(const std::string& aId) const;
    std::vector<TLayoutEntry> Items;
};

struct TLayoutProperties {
    std::string Name;
};

struct TColumInfo {
    bool Valid = false;
    std::string Visible; // one "Y"/"N" per position
    int32_t PPI = 96;
    std::string Width; // "w,w,...,"
    std::string Order; // "i,i,...,"
};

enum TColumnFlag : uint32_t { cfVisibility = 1, cfWidth = 2, cfOrder = 4 };
using TColumnFlags = uint32_t;
constexpr TColumnFlags kAllColumnFlags = cfVisibility | cfWidth | cfOrder;

// Comma-terminated numbers; a bad number gives aDefault, text after the last comma is ignored.
std::vector<int32_t> IntegerListFromString(const std::string& aValues, int32_t aDefault);

// A window placement in screen pixels.
struct TFormPlacement {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
};
struct TWorkArea {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};
// The monitor that holds the centre of the saved rectangle, if any.
std::optional<size_t> PlacementMonitor(const TFormPlacement& aPlacement,
                                       const std::vector<TWorkArea>& aMonitors);
// 90 % of the work area at 5 % from its left and top edge.
TFormPlacement AutoPlacement(const TWorkArea& aArea);

// What a layout records of the main window; the window implements it.
class ILayoutHost {
public:
    virtual ~ILayoutHost() = default;
    virtual std::string GetDockLayout() = 0;
    virtual bool SetDockLayout(const std::string& aLayout) = 0;
    virtual bool MainToolbarVisible() = 0;
    virtual void SetMainToolbarVisible(bool aVisible) = 0;
    virtual QWidget* MainForm() = 0;
    virtual void RescalePanels() = 0;
    // The font list's tree, when the window has one.
    virtual QWidget* FontListTree() { return nullptr; }
    virtual int32_t FontListPreviewSize() { return 14; }
    virtual double FontListPreviewFactor() { return 1; }
    virtual int32_t SamplePanelTextSize() { return 14; }
};

class TLayoutManager {
public:
    TLayoutManager(TLettrixSettings& aSettings, ILayoutHost* aHost);
    ~TLayoutManager();
    TLayoutManager(const TLayoutManager&) = delete;
    TLayoutManager& operator=(const TLayoutManager&) = delete;

    void Reload();

    bool StoreFormPlacement(const std::string& aSection, const std::string& aName, QWidget* aForm);
    bool RestoreFormPlacement(const std::string& aSection, const std::string& aName, QWidget* aForm,
                              bool aAutoPlaceOnFail);

    // Tree views (string and draw trees): visibility, width and order; any other control is ignored.
    void SaveColumns(QWidget* aTree, const std::string& aSection, TColumnFlags aFlags);
    bool LoadColumns(QWidget* aTree, const std::string& aSection, TColumnFlags aFlags);
    // List views: widths only.
    void SaveColumns2(QWidget* aList, const std::string& aSection, TColumnFlags aFlags);
    bool LoadColumns2(QWidget* aList, const std::string& aSection, TColumnFlags aFlags);

    void SaveLayout(const std::string& aId, const std::string& aName);
    bool LoadLayoutById(const std::string& aId);
    bool LoadLayoutByName(const std::string& aName);
    bool LoadLayoutByShortCutIndex(int aIndex);
    void DeleteLayoutById(const std::string& aId);
    bool LayoutExists(const std::string& aName);
    std::vector<std::string> GetLayoutNames() const;
    void GetLayoutNamesAndIds(std::vector<std::string>& aNames, std::vector<std::string>& aIds) const;
    void SetLayoutProperties(const std::string& aId, const TLayoutProperties& aProperties);
    void SetLayoutShortcut(const std::string& aId, int aIndex);
    int GetShortcutIndex(const std::string& aId) const;
    bool GetShortCutName(int aIndex, std::string& aName) const;

    const TLayoutList& Layouts() const { return fLayouts; }
    const std::vector<std::string>& ShortCuts() const { return fShortCuts; }

private:
    std::string NewLayoutId();
    void WriteShortcuts();
    TColumInfo ReadTreeColumns(QWidget* aTree) const;

    TLettrixSettings& fSettings;
    ILayoutHost* fHost;
    TLayoutList fLayouts;
    std::vector<std::string> fShortCuts;
    int fNotifierId = 0;
};

} // namespace app
