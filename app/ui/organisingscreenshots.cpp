/*
 * Builds each organising panel and dialog from made-up data, photographs it and returns the paths
 * of the pictures that were saved. ShootOrganisingForms runs the blocks in turn: it creates the
 * form, fills it, and lets Save show it, grab it and hide it again. The group manager, the main
 * tag manager and the sample host are shared by several blocks and declared ahead of them, so they
 * outlive the frames that receive them by reference. A picture that cannot be saved is left out of
 * the result and does not stop the run.
 */
#include "app/ui/organisingscreenshots.h"

#include "app/client/groupmanager.h"
#include "app/client/selectedfont.h"
#include "app/client/tagmanager.h"
#include "app/ui/categorizationframe.h"
#include "app/ui/groupsframe.h"
#include "app/ui/noteframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/tagframe.h"
#include "app/ui/tagmanagerform.h"

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTreeView>


namespace app {

namespace {

// Sample selection: two fonts carrying Serif, one of them Display.
class TSampleHost : public TQuietOrganisingHost {
public:
    foundation::TCardinalList GetSelectedFontIds() override { return {1, 2}; }
    int GetSelectedFontCount() override { return 2; }
    // Overwrites the state of each entry, so no earlier mark survives. For a selection the search
    // marks are reused: tsIncluded stands for a tag on both fonts (Serif), tsExcluded for a tag on
    // just one of them (Display).
    void GetTagStatus(TTagList& aList) override {
        for (int i = 0; i < aList.Count(); ++i) {
            TTagListEntry* entry = aList.At(i);
            entry->State = entry->Name == "Serif" ? tsIncluded : entry->Name == "Display" ? tsExcluded : tsNormal;
        }
    }
    std::string GetNoteStatus() override { return "Licensed for print and web. Pairs well with Cantarell for body text."; }
    bool ShowsTagView() override { return true; }
};

// The second and third numbers of a row are nested intervals that give the tree its shape:
// Projects spans 2 to 7 and so contains Annual report (3 to 4) and Poster series (5 to 6), while
// Favourites (8 to 9) lies beside it. A new row needs a free pair inside its parent's interval, or
// it ends up under another group.
std::unique_ptr<service::TDBResultSet> SampleGroups() {
    const TGridCell N{};
    return MakeGroupListGrid({
        {0, 1, 30, "root", N, 0, 0, 0, N, N, N, 0},
        {1, 2, 7, "Projects", "Client work", 0, 4, 19, N, N, N, 0},
        {2, 3, 4, "Annual report", N, 5, 9, 9, N, N, N, 0},
        {3, 5, 6, "Poster series", N, 12, 6, 6, N, N, N, 0},
        {4, 8, 9, "Favourites", N, 20, 23, 23, N, N, N, 0},
        {5, 10, 11, "Handwriting", N, 26, 7, 7, N, N, N, 0},
        {6, 12, 21, "Fonts", N, 0, 0, 212, 1, "/home/user/.fonts/", "F", 0},
        {7, 13, 14, "sans10", N, 0, 40, 40, N, "/home/user/.fonts/sans10/", N, 0},
        {8, 15, 16, "sans2", N, 0, 61, 61, N, "/home/user/.fonts/sans2/", N, 0},
        {9, 17, 18, "Serif", N, 0, 88, 88, N, "/home/user/.fonts/Serif/", N, 0},
        {10, 19, 20, "Display", N, 0, 23, 23, N, "/home/user/.fonts/Display/", N, 0},
        {11, 22, 23, "Studio share", N, 0, 0, 140, 2, "//studio/fonts/", "N", 0},
    });
}

// Handling one event can post others, such as a layout request followed by a repaint, so a single
// round could leave the form half laid out when it is grabbed.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Adds aFile to aWritten only after the PNG was really written, which keeps the returned list in
// step with the disk.
bool Save(QWidget& aForm, const std::string& aFile, std::vector<std::string>& aWritten) {
    aForm.show();
    Settle();
    const bool saved = aForm.grab().save(QString::fromStdString(aFile), "PNG");
    if (saved) aWritten.push_back(aFile);
    aForm.hide();
    return saved;
}

} // namespace

std::vector<std::string> ShootOrganisingForms(const std::string& aBase) {
    std::vector<std::string> written;
    TSampleHost host;
    TLettrixGroupManager groupManager;
    TLettrixTagManager tagManager(nullptr);
    const std::pair<const char*, int> tags[] = {{"Serif", 48}, {"Display", 17}, {"Sans", 95}, {"Script", 6},
                                                {"Monospace", 12}, {"Headlines", 9}, {"Body text", 31},
                                                {"Unused", 0}};
    int id = 1;
    for (const auto& [name, count] : tags)
        tagManager.TagList().Add(new TTagListEntry(id++, name, count));
    {
        TGroupsFrame frame(groupManager, host);
        frame.resize(300, 360);
        // The temporary grid lives until the end of this statement, so it is there for the whole
        // call and gone after it. Expanding and selecting come afterwards because they work on
        // rows that already exist.
        frame.ProcessRequest(*SampleGroups());
        frame.Tree()->expandAll();
        frame.SelectGroup(4);
        Save(frame, aBase + "-groups.png", written);
    }
    {
        TNewGroupForm form(fsEdit);
        service::TGroupItem item;
        item.Name = "Poster series";
        item.Comment = "Display faces for the spring poster campaign.";
        item.IconIndex = 12;
        form.FromGroupItem(item);
        Save(form, aBase + "-newgroup.png", written);
    }
    {
        TSelectIconForm form;
        form.SetIconIndex(12);
        Save(form, aBase + "-selecticon.png", written);
    }
    {
        TTagFrame frame(tagManager, host, nullptr);
        frame.resize(300, 320);
        frame.Loaded();
        TTagListEntry *serif = nullptr, *script = nullptr;
        // A name that is not found leaves its pointer unused and the tag unmarked; the picture is
        // still taken.
        if (frame.View().FindByName("Serif", serif)) frame.SetMark(*serif, tsIncluded);
        if (frame.View().FindByName("Script", script)) frame.SetMark(*script, tsExcluded);
        Save(frame, aBase + "-tagsearch.png", written);
    }
    {
        // A second manager without tags gives the frame its empty look; the shared one already
        // holds eight.
        TLettrixTagManager empty(nullptr);
        TTagFrame frame(empty, host, nullptr);
        frame.resize(300, 200);
        frame.Loaded();
        Save(frame, aBase + "-tagsearch-empty.png", written);
    }
    {
        TCategorizationFrame frame(tagManager, host, nullptr);
        frame.resize(300, 340);
        frame.Loaded();
        service::TFontSummary summary;
        frame.SelectedFontReady(&summary, 1, fsAvailable, "Sample");
        frame.Action("acToggleView")->trigger();
        Save(frame, aBase + "-fonttags.png", written);
    }
    {
        // This picture alone does not take the base as its prefix, only its folder: a base of
        // "shots/org" gives "shots/Lettrix_025_TagManager.png". Two runs with different bases in
        // one folder therefore write the same file.
        TTagManagerForm form(tagManager, nullptr);
        form.Initialize(2);
        // The help file's name for the tag manager's picture.
        Save(form, (std::filesystem::path(aBase).parent_path() / "Lettrix_025_TagManager.png").string(),
             written);
    }
    {
        TAddTagForm form(nullptr);
        form.edTag->setText("Condensed");
        Save(form, aBase + "-addtag.png", written);
    }
    {
        TRenameTagForm form(nullptr);
        form.Initialize("Headlines", "Tag");
        Save(form, aBase + "-renametag.png", written);
    }
    {
        TNoteFrame frame(tagManager, host);
        frame.resize(360, 160);
        frame.Loaded();
        service::TFontSummary summary;
        frame.SelectedFontReady(&summary, 1, fsAvailable, "Sample");
        Save(frame, aBase + "-note.png", written);
    }
    {
        TFontIntegrityFrame frame;
        frame.resize(420, 160);
        // One finding for each of the four prefixes, parted by CR LF like the service's text, so
        // that one picture covers them all.
        frame.SetIntegrity("[W] The kerning table lists pairs for glyphs the font does not have\r\n"
                           "[I] The font carries no vertical metrics\r\n"
                           "[E] The checksum of the 'head' table is wrong\r\n"
                           "[O] Every glyph has an outline");
        Save(frame, aBase + "-integrity.png", written);
    }
    return written;
}

} // namespace app
