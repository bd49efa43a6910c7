// What the organising panels (groups, tag search, tags of the selection, note) ask of the font
// list panel and of the shared module. The main window hands them one host; tests drive their own.
#pragma once

#include "app/client/taglist.h"
#include "app/fontlist/fontdrag.h"
#include "foundation/cardinallist.h"
#include "service/payloads/fontoperation.h"

#include <QByteArray>

#include <cstdint>
#include <string>

namespace app {

// The group a group view shows and how.
struct TGroupViewData {
    uint32_t GroupId = 0;
    bool Recursive = false;
    bool KeepInSync = false; // a library folder
    bool Networked = false;  // a network library folder
};

// A group dragged inside the groups panel: its id, 32-bit little-endian.
inline constexpr const char* kGroupMimeType = "application/x-lettrix-group";

// The reverse-sorting images of the panels' sort menus.
inline constexpr int kSortAscendingImage = 43, kSortDescendingImage = 44;

class IOrganisingHost {
public:
    virtual ~IOrganisingHost() = default;
    // The font list's selection: ids with whole families, no limit.
    virtual foundation::TCardinalList GetSelectedFontIds() = 0;
    virtual int GetSelectedFontCount() = 0;
    // The selected fonts carry the tags of aList: 2 all, 1 some, 0 none (State of each entry).
    virtual void GetTagStatus(TTagList& aList) = 0;
    // The note of the first selected font that has one, or empty.
    virtual std::string GetNoteStatus() = 0;

    virtual void SetGroupView(const std::string& aName, const TGroupViewData& aData) = 0;
    // The group view the font list shows; false when it shows another kind of view.
    virtual bool CurrentGroupView(TGroupViewData& aData) = 0;
    virtual void SetTagView(const std::string& aName, const std::string& aDefinition) = 0;
    virtual bool ShowsTagView() = 0;
    // A view definition compiled and shown under aName; the views panel refreshed once it is ready.
    virtual void SetCompileView(const std::string& aName, const std::string& aDefinition) = 0;
    virtual void RefreshFontList() = 0;

    // The shared module's many-fonts question (true without asking when switched off).
    virtual bool ConfirmAction(const std::string& aSettingsName, const std::string& aCaption,
                               const std::string& aQuestion) = 0;
    // The shared module's check before a font operation on aCount fonts.
    virtual bool VerifyFontOperation(int64_t aCount, service::TFontOperation aOperation) = 0;
    // A Yes/No question, and an error with OK.
    virtual bool Ask(const std::string& aText) = 0;
    virtual void ShowError(const std::string& aText) = 0;
};

// A host without a font list (nothing selected, no views) that answers every question with No.
class TQuietOrganisingHost : public IOrganisingHost {
public:
    foundation::TCardinalList GetSelectedFontIds() override { return {}; }
    int GetSelectedFontCount() override { return 0; }
    void GetTagStatus(TTagList& aList) override { aList.ClearStates(); }
    std::string GetNoteStatus() override { return {}; }
    void SetGroupView(const std::string&, const TGroupViewData&) override {}
    bool CurrentGroupView(TGroupViewData&) override { return false; }
    void SetTagView(const std::string&, const std::string&) override {}
    bool ShowsTagView() override { return false; }
    void SetCompileView(const std::string&, const std::string&) override {}
    void RefreshFontList() override {}
    bool ConfirmAction(const std::string&, const std::string&, const std::string&) override { return false; }
    bool VerifyFontOperation(int64_t, service::TFontOperation) override { return false; }
    bool Ask(const std::string&) override { return false; }
    void ShowError(const std::string&) override {}
};

} // namespace app
