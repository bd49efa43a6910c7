/*
 * Keeps named window arrangements in the settings store and copies them between the live window
 * and that store. Each layout has its own section, "layout." plus its id, while the "layouts"
 * section holds the id list, the id counter and the five shortcut slots. The manager caches the
 * list and the slots, and Reload rebuilds both whenever the store sends its change notice, so a
 * write may replace the cached strings in the middle of a method. Saving reads from the host and
 * the live settings sections into the layout's section; loading copies the other way and then lets
 * the host rescale its panels.
 */
#include "app/ui/layoutmanager.h"

#include "app/client/settings.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <climits>
#include <cmath>

namespace app {

namespace {

// Cuts the text at each bar. With aKeepEmpty, "a||b" gives "a", "", "b" and an empty text gives
// one empty part; without it they give "a", "b" and no parts. Shortcut slots need the empty parts
// because their position counts, the id list does not.
std::vector<std::string> Split(const std::string& aText, bool aKeepEmpty) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t bar = aText.find('|', start);
        std::string part = aText.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (aKeepEmpty || !part.empty()) parts.push_back(std::move(part));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return parts;
}

// Reverses Split with aKeepEmpty: five empty slots become "||||". Parts must not contain a bar
// themselves, or they come back as two.
std::string Join(const std::vector<std::string>& aParts) {
    std::string text;
    for (size_t i = 0; i < aParts.size(); ++i)
        text += (i ? "|" : "") + aParts[i];
    return text;
}

std::string Section(const std::string& aId) {
    return "layout." + aId;
}

// The settings store has no presence test for numbers: a value is there when two different
// defaults give the same answer.
bool ReadIntegerEx(TLettrixSettings& aSettings, const std::string& aSection, const std::string& aName,
                   int32_t& aValue) {
    aValue = aSettings.ReadInteger(aSection, aName, INT32_MIN);
    return aValue == aSettings.ReadInteger(aSection, aName, INT32_MAX);
}

bool ReadBoolEx(TLettrixSettings& aSettings, const std::string& aSection, const std::string& aName,
                bool& aValue) {
    aValue = aSettings.ReadBool(aSection, aName, false);
    return aValue == aSettings.ReadBool(aSection, aName, true);
}

// Ties EndUpdate to the end of the scope, so early returns such as the one in LoadLayoutById also
// close the group.
class TUpdateGroup {
public:
    explicit TUpdateGroup(TLettrixSettings& aSettings) : fSettings(aSettings) { fSettings.BeginUpdate(); }
    ~TUpdateGroup() { fSettings.EndUpdate(); }

private:
    TLettrixSettings& fSettings;
};

// Gives null for a null widget as well as for one that is not a tree view; callers test the header
// alone.
QHeaderView* TreeHeader(QWidget* aTree) {
    auto* tree = qobject_cast<QTreeView*>(aTree);
    return tree ? tree->header() : nullptr;
}

QHeaderView* ListHeader(QWidget* aList) {
    auto* table = qobject_cast<QTableView*>(aList);
    return table ? table->horizontalHeader() : nullptr;
}

} // namespace

// Names are not kept unique, so the first match in list order wins. An empty result means not
// found.
std::string TLayoutList::IdByName(const std::string& aName) const {
    for (const TLayoutEntry& e : Items)
        if (e.Name == aName) return e.ID;
    return {};
}

std::string TLayoutList::NameById(const std::string& aId) const {
    for (const TLayoutEntry& e : Items)
        if (e.ID == aId) return e.Name;
    return {};
}

// For example "120,12px,,50" with default 100 gives 120, 100, 100: "12px" is not used up whole,
// the empty item makes stol throw, and 50 has no closing comma. Every comma yields exactly one
// value, so positions stay aligned with the columns.
std::vector<int32_t> IntegerListFromString(const std::string& aValues, int32_t aDefault) {
    std::vector<int32_t> values;
    std::string item;
    for (char c : aValues) {
        if (c != ',') {
            item.push_back(c);
            continue;
        }
        try {
            size_t used = 0;
            const long v = std::stol(item, &used);
            // Where long has 64 bits, stol accepts numbers beyond int32_t, so the range is tested
            // here; where it has 32 bits, stol throws and the default is used.
            values.push_back(used == item.size() && v >= INT32_MIN && v <= INT32_MAX ? int32_t(v) : aDefault);
        } catch (...) {
            values.push_back(aDefault);
        }
        item.clear();
    }
    return values;
}

// A rectangle at Left 1900 with Width 200 has its centre at (3800 + 200) / 2 = 2000, so of two
// monitors covering 0 to 1919 and 1920 to 3839 the second is chosen. The sums use 64 bits because
// stored coordinates can be any int32_t.
std::optional<size_t> PlacementMonitor(const TFormPlacement& aPlacement,
                                       const std::vector<TWorkArea>& aMonitors) {
    const int64_t x = (int64_t(aPlacement.Left) * 2 + aPlacement.Width) / 2;
    const int64_t y = (int64_t(aPlacement.Top) * 2 + aPlacement.Height) / 2;
    for (size_t i = 0; i < aMonitors.size(); ++i) {
        const TWorkArea& m = aMonitors[i];
        // The right and bottom edges are excluded, so a point on the border of two adjoining
        // monitors belongs to one of them.
        if (x >= m.Left && x < int64_t(m.Left) + m.Width && y >= m.Top && y < int64_t(m.Top) + m.Height)
            return i;
    }
    return std::nullopt;
}

// A work area of 1920 x 1040 at 0,0 gives Left 96, Top 52, Width 1728 and Height 936.
TFormPlacement AutoPlacement(const TWorkArea& aArea) {
    TFormPlacement p;
    p.Left = aArea.Left + int32_t(std::lround(aArea.Width * 0.05));
    p.Top = aArea.Top + int32_t(std::lround(aArea.Height * 0.05));
    p.Width = int32_t(std::lround(aArea.Width * 0.9));
    p.Height = int32_t(std::lround(aArea.Height * 0.9));
    return p;
}

TLayoutManager::TLayoutManager(TLettrixSettings& aSettings, ILayoutHost* aHost)
    : fSettings(aSettings), fHost(aHost) {
    Reload();
    // The callback captures this, so the registration must not outlive the manager; the destructor
    // ends it by this id.
    fNotifierId = fSettings.RegisterNotifier([this] { Reload(); });
}

TLayoutManager::~TLayoutManager() {
    fSettings.UnRegisterNotifier(fNotifierId);
}

// Rebuilds the cached lists from the store, dropping any change to them that has not been written.
// A layout without a stored name shows its id.
void TLayoutManager::Reload() {
    fLayouts.Items.clear();
    for (const std::string& id : Split(fSettings.ReadString("layouts", "list", ""), false))
        fLayouts.Items.push_back({id, fSettings.ReadString(Section(id), "name", id)});
    fShortCuts = Split(fSettings.ReadString("layouts", "shortcuts", "||||"), true);
    // Pads to five slots, since the other methods index 0 to 4 without checking the size. A stored
    // "a||b" becomes "a", "", "b", "", "".
    while (fShortCuts.size() < 5)
        fShortCuts.emplace_back();
}

// Raises the stored counter and appends the new id to the stored list: with the counter at 3 and
// the list "layout1|layout3", the list becomes "layout1|layout3|layout4". Deleting a layout leaves
// the counter alone, so its id is not handed out again.
std::string TLayoutManager::NewLayoutId() {
    const int32_t uuid = fSettings.ReadInteger("layouts", "uuid", 0) + 1;
    fSettings.WriteInteger("layouts", "uuid", uuid);
    const std::string id = "layout" + std::to_string(uuid);
    const std::string list = fSettings.ReadString("layouts", "list", "");
    fSettings.WriteString("layouts", "list", list.empty() ? id : list + "|" + id);
    return id;
}

// Writes the first five slots; further entries that came from the store are dropped. Relies on the
// padding done by Reload.
void TLayoutManager::WriteShortcuts() {
    std::vector<std::string> slotIds(fShortCuts.begin(), fShortCuts.begin() + 5);
    fSettings.WriteString("layouts", "shortcuts", Join(slotIds));
}

// With an id, that layout is overwritten and an empty name keeps the stored one. Without an id,
// the name is looked up: a known name overwrites its layout, an unknown one creates a layout.
void TLayoutManager::SaveLayout(const std::string& aId, const std::string& aName) {
    if (aId.empty() && aName.empty()) return;
    // Writes below may reload the lists; work on what was there when the save began.
    const std::vector<std::string> slotIds = fShortCuts;
    std::string id = aId;
    {
        TUpdateGroup group(fSettings);
        if (id.empty()) {
            id = fLayouts.IdByName(aName);
            if (id.empty()) {
                id = NewLayoutId();
                // NewLayoutId has just written to the store, which may have run Reload, so the
                // slots are put back before one is filled.
                fShortCuts = slotIds;
                // The new layout takes the first free slot; when all are in use it gets none.
                for (std::string& slot : fShortCuts)
                    if (slot.empty()) {
                        slot = id;
                        break;
                    }
            }
        }
        const std::vector<std::string> shortCuts = fShortCuts;
        const std::string section = Section(id);
        if (!aName.empty()) fSettings.WriteString(section, "name", aName);
        // LoadLayoutById hands the dock layout to the host only when it finds this same number, so
        // the two must change together.
        fSettings.WriteInteger(section, "layout.version", 8);
        if (fHost) {
            fSettings.WriteString(section, "dockpositions", fHost->GetDockLayout());
            fSettings.WriteBool(section, "maintoolbar.visible", fHost->MainToolbarVisible());
            StoreFormPlacement(section, "mainform", fHost->MainForm());
        }
        // The writes since the copy may have reloaded the slots from the store, which does not
        // hold the new id yet; without this line the new slot could be lost.
        fShortCuts = shortCuts;
        WriteShortcuts();
        if (fHost) {
            const TColumInfo columns = ReadTreeColumns(fHost->FontListTree());
            // Without a tree view, column strings saved earlier stay as they are.
            if (columns.Valid) {
                fSettings.WriteInteger(section, "fontlist.version", 1);
                fSettings.WriteString(section, "fontlist.columns.visible", columns.Visible);
                fSettings.WriteString(section, "fontlist.columns.order", columns.Order);
                fSettings.WriteString(section, "fontlist.columns.width", columns.Width);
            }
            fSettings.WriteInteger(section, "fontlist.preview.size", fHost->FontListPreviewSize());
            fSettings.WriteFloat(section, "fontlist.preview.factor", fHost->FontListPreviewFactor());
            fSettings.WriteInteger(section, "samplepanel.textsize", fHost->SamplePanelTextSize());
        }
        // These values come from the live settings sections, not from the host; LoadLayoutById
        // copies them back to the same places.
        fSettings.WriteInteger(section, "charactergrid.charsize",
                               fSettings.ReadInteger("charactergrid", "charsize", 20));
        fSettings.WriteFloat(section, "charactergrid.sizefactor",
                             fSettings.ReadFloat("charactergrid", "sizefactor", 1));
        fSettings.WriteInteger(section, "zoompanel.zoomsize1",
                               fSettings.ReadInteger("zoompanel", "zoomsize1", -1));
    }
    // The store's change notice reloads the lists later; callers look them up at once.
    Reload();
}

// Returns true once a layout with dock positions has been applied. Most values are written to the
// live settings sections rather than set on a widget.
bool TLayoutManager::LoadLayoutById(const std::string& aId) {
    const std::string section = Section(aId);
    {
        TUpdateGroup group(fSettings);
        if (fHost) RestoreFormPlacement(section, "mainform", fHost->MainForm(), true);
        const std::string dock = fSettings.ReadString(section, "dockpositions", "");
        // The main form has been placed by now, so a section without dock positions can still move
        // the window although the result is false.
        if (dock.empty()) return false;
        // With another version number the dock layout is skipped, but the tool bar, columns and
        // sizes below are still taken over.
        if (fHost && fSettings.ReadInteger(section, "layout.version", 0) == 8) fHost->SetDockLayout(dock);
        if (fHost)
            fHost->SetMainToolbarVisible(
                fSettings.ReadBool(section, "maintoolbar.visible", fHost->MainToolbarVisible()));
        if (aId == "factory") fSettings.WriteBool("fontlist", "ReInitializeColumns", true);
        // A layout without columns writes empty strings here. LoadColumns ignores such a string
        // for a tree that has columns, because its length does not match.
        for (const char* key : {"visible", "width", "order"})
            fSettings.WriteString("fontlist", std::string("columns.") + key,
                                  fSettings.ReadString(section, std::string("fontlist.columns.") + key, ""));
        fSettings.WriteInteger("fontlist", "preview.size",
                               fSettings.ReadInteger(section, "fontlist.preview.size", 14));
        fSettings.WriteFloat("fontlist", "preview.factor",
                             fSettings.ReadFloat(section, "fontlist.preview.factor", 1));
        fSettings.WriteInteger("samplepanel", "textsize",
                               fSettings.ReadInteger(section, "samplepanel.textsize", 14));
        fSettings.WriteInteger("charactergrid", "charsize",
                               fSettings.ReadInteger(section, "charactergrid.charsize", 20));
        fSettings.WriteFloat("charactergrid", "sizefactor",
                             fSettings.ReadFloat(section, "charactergrid.sizefactor", 1));
        fSettings.WriteInteger("zoompanel", "zoomsize1",
                               fSettings.ReadInteger(section, "zoompanel.zoomsize1", -1));
        // SaveLayout never writes this key, and loading any other layout leaves the current mode
        // alone.
        if (aId == "factory")
            fSettings.WriteBool("samplepanel", "otlfmode",
                                fSettings.ReadBool(section, "samplepanel.otlfmode", true));
    }
    // Runs after the group has closed, when the settings written above are complete.
    if (fHost) fHost->RescalePanels();
    return true;
}

bool TLayoutManager::LoadLayoutByName(const std::string& aName) {
    const std::string id = fLayouts.IdByName(aName);
    // The test for an empty id keeps an unknown name from being loaded as the section "layout.".
    return !id.empty() && LoadLayoutById(id);
}

bool TLayoutManager::LoadLayoutByShortCutIndex(int aIndex) {
    if (aIndex < 0 || aIndex > 4 || fShortCuts[aIndex].empty()) return false;
    // A copy is needed: LoadLayoutById takes a reference and writes settings, and a Reload caused
    // by that would destroy the slot string while it is in use.
    const std::string id = fShortCuts[aIndex];
    return LoadLayoutById(id);
}

// Takes the layout out of its section, the id list and its slot, then refreshes the cache before
// asking the store to save. An id without a section changes nothing.
void TLayoutManager::DeleteLayoutById(const std::string& aId) {
    const std::string section = Section(aId);
    if (!fSettings.SectionExists(section)) return;
    fSettings.DeleteSection(section);
    std::vector<std::string> ids = Split(fSettings.ReadString("layouts", "list", ""), false);
    std::erase(ids, aId);
    fSettings.WriteString("layouts", "list", Join(ids));
    // A slot left holding a deleted layout would show a nameless menu entry that loads nothing.
    if (GetShortcutIndex(aId) >= 0) SetLayoutShortcut(aId, -1);
    Reload();
    fSettings.SaveChanges();
}

// The argument is used as an id: "layout3" tests the section "layout.layout3". A display name
// matches only if it equals an id.
bool TLayoutManager::LayoutExists(const std::string& aName) {
    return fSettings.SectionExists(Section(aName));
}

std::vector<std::string> TLayoutManager::GetLayoutNames() const {
    std::vector<std::string> names;
    for (const TLayoutEntry& e : fLayouts.Items)
        names.push_back(e.Name);
    return names;
}

// Appends to both vectors without clearing them, so pass empty ones to have entry i of each
// describe the same layout.
void TLayoutManager::GetLayoutNamesAndIds(std::vector<std::string>& aNames,
                                          std::vector<std::string>& aIds) const {
    for (const TLayoutEntry& e : fLayouts.Items) {
        aNames.push_back(e.Name);
        aIds.push_back(e.ID);
    }
}

// Writes the store only; the cached name follows at the next Reload.
void TLayoutManager::SetLayoutProperties(const std::string& aId, const TLayoutProperties& aProperties) {
    fSettings.WriteString(Section(aId), "name", aProperties.Name);
}

// An id holds one slot at most, and whoever held the target slot loses it: with slots A, B, moving
// B to 0 leaves B and an empty slot 1. An index outside 0 to 4 just removes the id. Do not pass a
// reference into ShortCuts(), as clearing the slot would empty aId before it is assigned.
void TLayoutManager::SetLayoutShortcut(const std::string& aId, int aIndex) {
    if (aIndex >= 0 && aIndex <= 4 && fShortCuts[aIndex] == aId) return;
    for (std::string& slot : fShortCuts)
        if (slot == aId) slot.clear();
    if (aIndex >= 0 && aIndex <= 4) fShortCuts[aIndex] = aId;
    WriteShortcuts();
}

int TLayoutManager::GetShortcutIndex(const std::string& aId) const {
    // An empty id must not match, since an empty string marks a free slot.
    for (int i = 0; i < 5; ++i)
        if (!aId.empty() && fShortCuts[i] == aId) return i;
    return -1;
}

// True means the slot is taken; the name can still be empty if its id is not in the list. On false
// aName is untouched.
bool TLayoutManager::GetShortCutName(int aIndex, std::string& aName) const {
    if (aIndex < 0 || aIndex > 4 || fShortCuts[aIndex].empty()) return false;
    aName = fLayouts.NameById(fShortCuts[aIndex]);
    return true;
}

bool TLayoutManager::StoreFormPlacement(const std::string& aSection, const std::string& aName,
                                        QWidget* aForm) {
    if (!aForm) return false;
    // A maximized or minimized window reports its normal rectangle, so the size to return to is
    // stored, not the full screen.
    const QRect r =
        aForm->isMaximized() || aForm->isMinimized() ? aForm->normalGeometry() : aForm->geometry();
    // SaveLayout already has a group open here, so BeginUpdate and EndUpdate must allow nesting.
    TUpdateGroup group(fSettings);
    fSettings.WriteInteger(aSection, aName + ".left", r.left());
    fSettings.WriteInteger(aSection, aName + ".top", r.top());
    fSettings.WriteInteger(aSection, aName + ".width", r.width());
    fSettings.WriteInteger(aSection, aName + ".height", r.height());
    fSettings.WriteBool(aSection, aName + ".maximized", aForm->isMaximized());
    return true;
}

// Returns true only when the saved placement was applied; automatic placement still returns false.
bool TLayoutManager::RestoreFormPlacement(const std::string& aSection, const std::string& aName,
                                          QWidget* aForm, bool aAutoPlaceOnFail) {
    if (!aForm) return false;
    std::vector<TWorkArea> monitors;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        monitors.push_back({a.left(), a.top(), a.width(), a.height()});
    }
    TFormPlacement saved;
    // Reading stops at the first missing value, and the partly filled record is then not used.
    const bool present = ReadIntegerEx(fSettings, aSection, aName + ".left", saved.Left) &&
                         ReadIntegerEx(fSettings, aSection, aName + ".top", saved.Top) &&
                         ReadIntegerEx(fSettings, aSection, aName + ".width", saved.Width) &&
                         ReadIntegerEx(fSettings, aSection, aName + ".height", saved.Height) &&
                         ReadBoolEx(fSettings, aSection, aName + ".maximized", saved.Maximized);
    // A centre that lies on no present monitor, say after a screen was unplugged, rejects the
    // placement so the window does not open out of view.
    if (present && saved.Width > 0 && saved.Height > 0 && PlacementMonitor(saved, monitors)) {
        // A form that cannot be resized keeps its size.
        if (aForm->minimumSize() == aForm->maximumSize()) {
            saved.Width = aForm->width();
            saved.Height = aForm->height();
        }
        // The maximized state is removed before setting the geometry and added afterwards, so the
        // saved rectangle becomes the one the window returns to.
        if (aForm->isMaximized()) aForm->setWindowState(aForm->windowState() & ~Qt::WindowMaximized);
        aForm->setGeometry(saved.Left, saved.Top, saved.Width, saved.Height);
        if (saved.Maximized) aForm->setWindowState(aForm->windowState() | Qt::WindowMaximized);
        return true;
    }
    if (aAutoPlaceOnFail && !monitors.empty()) {
        if (aForm->isMaximized()) aForm->setWindowState(aForm->windowState() & ~Qt::WindowMaximized);
        QScreen* screen = QGuiApplication::screenAt(aForm->geometry().topLeft());
        // screenAt gives null when the window's corner lies outside every screen.
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect a = screen->availableGeometry();
        const TFormPlacement p = AutoPlacement({a.left(), a.top(), a.width(), a.height()});
        aForm->setGeometry(p.Left, p.Top, p.Width, p.Height);
    }
    return false;
}

// Walks the columns by visual position, so entry p of each string describes the column shown at p.
// If column 2 was dragged to the front and column 1 is hidden, Order is "2,0,1," and Visible is
// "YYN".
TColumInfo TLayoutManager::ReadTreeColumns(QWidget* aTree) const {
    TColumInfo info;
    QHeaderView* header = TreeHeader(aTree);
    if (!header) return info;
    info.Valid = true;
    info.PPI = aTree->logicalDpiX();
    for (int p = 0; p < header->count(); ++p) {
        const int column = header->logicalIndex(p);
        info.Order += std::to_string(column) + ",";
        info.Visible += header->isSectionHidden(column) ? "N" : "Y";
        info.Width += std::to_string(header->sectionSize(column)) + ",";
    }
    return info;
}

void TLayoutManager::SaveColumns(QWidget* aTree, const std::string& aSection, TColumnFlags aFlags) {
    const TColumInfo info = ReadTreeColumns(aTree);
    if (!info.Valid) return;
    TUpdateGroup group(fSettings);
    fSettings.WriteInteger(aSection, "version", 1);
    if (aFlags & cfVisibility) fSettings.WriteString(aSection, "columns.visible", info.Visible);
    if (aFlags & cfOrder) fSettings.WriteString(aSection, "columns.order", info.Order);
    // The DPI is stored along with the widths because LoadColumns needs it to scale them.
    if (aFlags & cfWidth) {
        fSettings.WriteInteger(aSection, "ppi", info.PPI);
        fSettings.WriteString(aSection, "columns.width", info.Width);
    }
}

// Returns true for any tree view, even if no stored list was usable.
bool TLayoutManager::LoadColumns(QWidget* aTree, const std::string& aSection, TColumnFlags aFlags) {
    QHeaderView* header = TreeHeader(aTree);
    if (!header) return false;
    const std::string visible = fSettings.ReadString(aSection, "columns.visible", "");
    const std::vector<int32_t> widths =
        IntegerListFromString(fSettings.ReadString(aSection, "columns.width", ""), 100);
    const int32_t ppi = fSettings.ReadInteger(aSection, "ppi", 96);
    const std::vector<int32_t> order =
        IntegerListFromString(fSettings.ReadString(aSection, "columns.order", ""), 0);
    const size_t count = size_t(header->count());
    // Each list is used only when it has one entry per column, so settings saved for another set
    // of columns are passed over. The test on ppi also prevents a division by zero.
    const bool useOrder = (aFlags & cfOrder) && order.size() == count;
    const bool useWidth = (aFlags & cfWidth) && widths.size() == count && ppi > 0;
    const bool useVisible = (aFlags & cfVisibility) && visible.size() == count;
    aTree->setUpdatesEnabled(false);
    for (size_t p = 0; p < count; ++p) {
        const int column = useOrder ? order[p] : int(p);
        // A column number out of range skips the whole entry, including its width and visibility.
        if (column < 0 || size_t(column) >= count) continue;
        // A width of 100 saved at 96 DPI becomes 150 at 144 DPI; the product is formed in 64 bits
        // so that a large stored width cannot overflow it.
        if (useWidth) header->resizeSection(column, int(int64_t(widths[p]) * aTree->logicalDpiX() / ppi));
        // Going from left to right leaves the positions before p settled. For the order 1,2,0 the
        // columns 0,1,2 become 1,0,2 and then 1,2,0.
        if (useOrder) header->moveSection(header->visualIndex(column), int(p));
        if (useVisible) header->setSectionHidden(column, visible[p] != 'Y');
    }
    aTree->setUpdatesEnabled(true);
    return true;
}

// Widths are stored by logical column, not by position, and the visibility and order flags have no
// effect.
void TLayoutManager::SaveColumns2(QWidget* aList, const std::string& aSection, TColumnFlags aFlags) {
    QHeaderView* header = ListHeader(aList);
    if (!header) return;
    std::string widths;
    for (int c = 0; c < header->count(); ++c)
        widths += std::to_string(header->sectionSize(c)) + ",";
    TUpdateGroup group(fSettings);
    fSettings.WriteInteger(aSection, "version", 1);
    if (aFlags & cfWidth) {
        fSettings.WriteInteger(aSection, "ppi", aList->logicalDpiX());
        fSettings.WriteString(aSection, "columns.width", widths);
    }
}

bool TLayoutManager::LoadColumns2(QWidget* aList, const std::string& aSection, TColumnFlags aFlags) {
    QHeaderView* header = ListHeader(aList);
    if (!header) return false;
    const std::vector<int32_t> widths =
        IntegerListFromString(fSettings.ReadString(aSection, "columns.width", ""), 100);
    const int32_t ppi = fSettings.ReadInteger(aSection, "ppi", 96);
    // Widths are scaled as in LoadColumns, 80 at 96 DPI becoming 160 at 192, and are skipped if
    // the column count differs.
    if ((aFlags & cfWidth) && ppi > 0 && widths.size() == size_t(header->count()))
        for (int c = 0; c < header->count(); ++c)
            header->resizeSection(c, int(int64_t(widths[size_t(c)]) * aList->logicalDpiX() / ppi));
    return true;
}

} // namespace app
