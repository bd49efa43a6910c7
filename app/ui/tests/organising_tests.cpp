// The organising panels' decisions without a display, and their forms offscreen: the groups tree
// from nested-set grids and its drop rules, the tag search definition, the tag name rules, the
// selection panel's text editor, integrity findings and notes.
#include "app/ui/categorizationframe.h"
#include "app/ui/groupsframe.h"
#include "app/ui/noteframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/organisingrules.h"
#include "app/client/tagmanager.h"
#include "app/ui/resources.h"
#include "app/ui/tagframe.h"
#include "app/ui/tagmanagerform.h"
#include "support.h"

#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>


using namespace app;
using service::TGroupItem;

namespace {

using TCell = TGridCell;

// Each row reads id, left bound, right bound, name, comment, icon number, own count, recursive
// count, library id, path, library kind and, with aFlags, a twelfth flags cell. Rows must come in
// the order of their left bounds as the tests write them; the bounds alone say which node is a
// child of which.
std::unique_ptr<service::TDBResultSet> Grid(const std::vector<std::vector<TCell>>& aRows, bool aFlags = true) {
    return MakeGroupListGrid(aRows, aFlags);
}

// The cell for a column that has no value, such as the comment of a group without one or the
// library id of a sub-folder.
const TCell N{};

// Lists the direct children only and in tree order, so comparing the result checks nesting and
// sorting at once.
std::vector<std::string> Names(const TGroupNode& aParent) {
    std::vector<std::string> names;
    for (const auto& child : aParent.Children)
        names.push_back(child->Item.Name);
    return names;
}

// Rebuild takes the grid, the ids to expand and the id to select, and returns the selected node.
// In the large grid Zebra spans 2 to 7, so Child (3 to 4) and Other (5 to 6) fall inside it, while
// Alpha (8 to 9) starts past its right bound and goes back to top level.
TEST(GroupsTree, RebuildsFromNestedSetGrids) {
    TGroupTree tree;
    // A root spanning 1 to 2 has no room for children, and the id 0 asked for as selection is the
    // root's own, so no node can be returned.
    EXPECT_EQ(tree.Rebuild(*Grid({{0, 1, 2, "root", N, 0, 0, 0, N, N, N, 0}}), {}, 0), nullptr);
    EXPECT_TRUE(tree.Root().Children.empty()) << "the invisible root makes no node";

    // Groups in the service's order, a library root with sub-folders named 10, 2, 1, and an
    // 11-column grid (no flags): flags 0 and the plain folder images.
    auto grid = Grid({{0, 1, 24, "root", N, 0, 0, 0, N, N, N},
                      {5, 2, 7, "Zebra", "z", 3, 1, 4, N, N, N},
                      {6, 3, 4, "Child", N, 45, 3, 3, N, N, N},
                      {9, 5, 6, "Other", N, 29, 0, 0, N, N, N},
                      {4, 8, 9, "Alpha", N, 0, 2, 2, N, N, N},
                      {20, 10, 17, "Fonts", N, 0, 0, 9, 77, "/f/", "F"},
                      {21, 11, 12, "sub10", N, 0, 1, 1, N, "/f/sub10/", N},
                      {22, 13, 14, "sub2", N, 0, 1, 1, N, "/f/sub2/", N},
                      {23, 15, 16, "Sub1", N, 0, 1, 1, N, "/f/Sub1/", N},
                      {30, 18, 19, "Net", N, 0, 0, 0, 78, "//h/s/", "N"},
                      {31, 20, 21, "After", N, 1, 0, 0, N, N, N}},
                     false);
    TGroupNode* selected = tree.Rebuild(*grid, {5}, 22);
    EXPECT_EQ(Names(tree.Root()), (std::vector<std::string>{"Zebra", "Alpha", "Fonts", "Net", "After"}));
    TGroupNode& zebra = *tree.Root().Children[0];
    EXPECT_TRUE(zebra.Expanded);
    EXPECT_EQ(zebra.Item.Comment, "z");
    EXPECT_EQ(zebra.Item.RCount, 4);
    // Icon numbers of ordinary groups are shifted by 124 to reach their image: 3 gives 127 here,
    // and 29, the highest number still shown, gives 153 below.
    EXPECT_EQ(zebra.Item.IconIndex, 127);
    EXPECT_EQ(Names(zebra), (std::vector<std::string>{"Child", "Other"}));
    EXPECT_EQ(zebra.Children[0]->Item.IconIndex, -1) << "an icon number of 30 or more shows no image";
    EXPECT_EQ(zebra.Children[1]->Item.IconIndex, 153);
    TGroupNode& fonts = *tree.Root().Children[2];
    EXPECT_EQ(fonts.Item.ItemType, service::itLibPath);
    EXPECT_EQ(fonts.Item.LibPathId, 77u);
    EXPECT_EQ(fonts.Item.Flags, 0);
    EXPECT_EQ(fonts.Item.IconIndex, 120);
    // The grid delivers sub10, sub2, Sub1. Natural order compares the digits as numbers and
    // ignores case, hence 1, 2, 10. Only library sub-folders are reordered: the top level keeps
    // Zebra before Alpha, as the grid has them.
    EXPECT_EQ(Names(fonts), (std::vector<std::string>{"Sub1", "sub2", "sub10"})) << "sub-folders in natural order";
    EXPECT_EQ(fonts.Children[1]->Item.ItemType, service::itLibSubPath);
    // The sub-folder's own library cell is empty; it takes 77 from the library root above it. The
    // rebuild has to carry the current library root along while it walks the rows.
    EXPECT_EQ(fonts.Children[1]->Item.LibPathId, 77u);
    EXPECT_EQ(fonts.Children[1]->Item.GroupPath, "/f/sub2/");
    // Selection goes by group id, not by row. Id 22 was the middle row of the three sub-folders
    // and is still the middle one after sorting, so the path check above tells them apart.
    EXPECT_EQ(selected, fonts.Children[1].get());
    TGroupNode& net = *tree.Root().Children[3];
    EXPECT_EQ(net.Item.ItemType, service::itLibPathNW);
    EXPECT_EQ(net.Item.IconIndex, 122);
    EXPECT_EQ(tree.Root().Children[4]->Item.ItemType, service::itNormal) << "the library root is forgotten at top level";

    // Flags read from the twelfth column: bit 7 of the root picks the other folder image.
    tree.Rebuild(*Grid({{0, 1, 6, "root", N, 0, 0, 0, N, N, N, 0},
                        {20, 2, 5, "Fonts", N, 0, 0, 0, 77, "/f/", "F", 0x80},
                        {21, 3, 4, "sub", N, 0, 0, 0, N, N, N, N}}),
                 {}, 0);
    EXPECT_EQ(tree.Root().Children[0]->Item.Flags, 0x80);
    EXPECT_EQ(tree.Root().Children[0]->Item.IconIndex, 121);
    // This sub-folder has an empty flags cell and still gets image 121 rather than 120, because
    // the image follows the flags of its library root.
    EXPECT_EQ(tree.Root().Children[0]->Children[0]->Item.IconIndex, 121);
}

// Covers who may be dragged where. The tree is A > A1 > A11, then B, then the library root Lib
// with its folder LibSub; group ids run from 1 to 6 in that order.
TEST(GroupsTree, DropRules) {
    TGroupTree tree;
    tree.Rebuild(*Grid({{0, 1, 14, "root", N, 0, 0, 0, N, N, N, 0},
                        {1, 2, 7, "A", N, 0, 0, 0, N, N, N, 0},
                        {2, 3, 6, "A1", N, 0, 0, 0, N, N, N, 0},
                        {3, 4, 5, "A11", N, 0, 0, 0, N, N, N, 0},
                        {4, 8, 9, "B", N, 0, 0, 0, N, N, N, 0},
                        {5, 10, 13, "Lib", N, 0, 0, 0, 7, "/l/", "F", 0},
                        {6, 11, 12, "LibSub", N, 0, 0, 0, N, "/l/s/", N, 0}}),
                 {}, 0);
    // The nodes belong to the tree, so these pointers are good only as long as it is not rebuilt;
    // the cases and the font checks below share them.
    auto* a = tree.Find(1), *a1 = tree.Find(2), *a11 = tree.Find(3), *b = tree.Find(4), *lib = tree.Find(5),
          *sub = tree.Find(6);
    // A group is refused on itself, beside or on its own descendants, and on the parent it already
    // has (A1 on A), but A1 above A is a real move to top level. A library root may only change
    // places at top level, its sub-folders cannot be dragged, and nothing can be put into or among
    // library folders.
    struct TCase {
        TGroupNode *Dragged, *Target;
        TGroupDropPos Pos;
        bool Accepted;
    } cases[] = {
        {a, a11, gdpOn, false},   {a, a1, gdpBelow, false}, {a, a, gdpOn, false},     {a1, a, gdpOn, false},
        {a1, a, gdpAbove, true},  {a11, b, gdpOn, true},    {b, a1, gdpOn, true},     {b, nullptr, gdpNowhere, false},
        {lib, a, gdpAbove, true}, {lib, a, gdpOn, false},   {lib, a1, gdpBelow, false}, {a, lib, gdpBelow, true},
        {a, lib, gdpOn, false},   {a, sub, gdpAbove, false}, {sub, b, gdpAbove, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CanDropGroup(c.Dragged, c.Target, c.Pos), c.Accepted)
            << c.Dragged->Item.Name << " at " << int(c.Pos) << " of " << (c.Target ? c.Target->Item.Name : "nothing");
    EXPECT_EQ(GroupMoveOp(gdpAbove), service::gmoAbove);
    EXPECT_EQ(GroupMoveOp(gdpOn), service::gmoChild);
    EXPECT_EQ(GroupMoveOp(gdpBelow), service::gmoBelow);

    // Fonts: copy or move between virtual groups, copy only across kinds, never onto the group shown.
    TGroupViewData virtualView{1, false, false, false}, folderView{5, true, true, false};
    // The last argument and the result are masks of operations: 3 allows copy and move, 1 copy
    // alone, 0 nothing. The result never exceeds what the selected fonts allow, so a mask of 0
    // stays 0 whatever the target.
    EXPECT_EQ(FontDropOperations(virtualView, *b, 3), 3);
    EXPECT_EQ(FontDropOperations(virtualView, *a, 3), 0) << "the group the font list shows";
    EXPECT_EQ(FontDropOperations(virtualView, *b, 0), 0) << "no valid selected font";
    EXPECT_EQ(FontDropOperations(virtualView, *sub, 3), 1);
    // Ctrl asks for the operation that mask 1 lacks, so the drop is refused outright and does not
    // fall back to a copy.
    EXPECT_FALSE(FontDropAccepted(FontDropOperations(virtualView, *sub, 3), true)) << "Ctrl-drop onto a folder";
    EXPECT_EQ(FontDropOperations(folderView, *b, 3), 1);
    // Both ends are library folders here, the view showing group 5 and the target being 6, so the
    // full mask is kept.
    EXPECT_EQ(FontDropOperations(folderView, *sub, 3), 3);
    EXPECT_EQ(GroupOperationId(a->Item, true), -1);
    EXPECT_EQ(GroupOperationId(a->Item, false), 1);
}

// Puts a tag with a given mark into the list. The returned pointer is the entry held by the list,
// so a test can change its state in place and build the definition again.
TTagListEntry* AddTag(TTagList& aList, int32_t aId, const std::string& aName, TTagState aState, int32_t aCount = 1) {
    auto* entry = aList.Add(new TTagListEntry(aId, aName, aCount));
    entry->State = aState;
    return entry;
}

// The definition lists included tags first, joined by a comma and a blank, then excluded ones with
// a minus sign. Each part is sorted by name, whatever the order in which the tags were added.
TEST(TagSearch, DefinitionFromMarks) {
    TTagList list;
    // Without marks the tags line is still written, with nothing after the equals sign.
    EXPECT_EQ(BuildTagSearchDefinition(list), "[fields]\r\ntags=\r\n");
    AddTag(list, 1, "Serif", tsIncluded);
    AddTag(list, 2, "Script", tsExcluded);
    AddTag(list, 3, "bold", tsNormal);
    TTagListEntry* bold = AddTag(list, 4, "Bold", tsIncluded);
    EXPECT_EQ(BuildTagSearchDefinition(list), "[fields]\r\ntags=Bold, Serif,-Script\r\n");
    bold->State = tsNormal;
    // At(0) is Serif, the first tag added: the list keeps its own order and only the definition is
    // sorted. With no included tag left, the first excluded one must come without the separating
    // comma.
    list.At(0)->State = tsNormal;
    AddTag(list, 5, "Mono", tsExcluded);
    EXPECT_EQ(BuildTagSearchDefinition(list), "[fields]\r\ntags=-Mono,-Script\r\n") << "no leading comma";
    // A name cannot break the definition's lines, and enters cut to 128 characters.
    TTagList odd;
    AddTag(odd, 1, "Evil\r\n[ident]", tsIncluded);
    AddTag(odd, 2, std::string(140, 'x'), tsIncluded);
    // The line break is taken out and the two halves close up, so the bracketed word stays inside
    // the tags line and cannot open a section. The second name shrinks from 140 to 128 characters.
    EXPECT_EQ(BuildTagSearchDefinition(odd), "[fields]\r\ntags=Evil[ident], " + std::string(128, 'x') + "\r\n");
    EXPECT_EQ(ToggleInclude(tsIncluded), tsNormal);
    // Toggling the opposite mark replaces it in one step, without passing through the normal
    // state.
    EXPECT_EQ(ToggleInclude(tsExcluded), tsIncluded);
    EXPECT_EQ(ToggleExclude(tsIncluded), tsExcluded);
    EXPECT_EQ(ToggleExclude(tsExcluded), tsNormal);
}

TEST(TagNames, RulesAndRename) {
    TTagList tags;
    AddTag(tags, 1, "Serif", tsNormal);
    AddTag(tags, 2, "Sans", tsNormal);
    // The answer is the message to show, and an empty string means the name is fine. Blanks at the
    // ends are ignored for the checks and case is ignored for duplicates, yet the message quotes
    // the name as typed, blanks included.
    EXPECT_EQ(TagNameProblem("   ", tags), "An empty tag name is not allowed.");
    EXPECT_EQ(TagNameProblem("  -x", tags), "A tag may not start with a \"-\".");
    EXPECT_EQ(TagNameProblem("a,b", tags), "\"a,b\" is not a valid tag name.");
    EXPECT_EQ(TagNameProblem(" sans ", tags), "\" sans \" already exists, please choose a different name.");
    EXPECT_EQ(TagNameProblem("Display", tags), "");
    const auto validate = [&](const std::string& aName) { return TagNameProblem(aName, tags).empty(); };
    // The validator alone would refuse this name, since Serif is already in the list. The rename
    // therefore has to compare the new name with the old one, trimmed and without regard to case,
    // before it asks the validator.
    EXPECT_TRUE(RenameTagAccepted("Serif", "SERIF ", validate)) << "a change of case alone";
    EXPECT_FALSE(RenameTagAccepted("Serif", "sans", validate)) << "another tag's name";
    EXPECT_TRUE(RenameTagAccepted("Serif", "Slab", validate));
    EXPECT_EQ(TagCountText(1), "1 Tag");
    int column = 2;
    bool descending = true;
    ToggleSort(column, descending, 1);
    EXPECT_FALSE(descending) << "another column starts ascending";
    ToggleSort(column, descending, 1);
    EXPECT_TRUE(descending) << "the same column again flips";
    EXPECT_EQ(TagCountText(0), "0 Tags");
}

// The editor shows a star before a tag that only some of the selected fonts carry. Parsing
// compares the text with the marks in the list and returns just the differences, so untouched tags
// are not sent again.
TEST(TagEditor, TextBecomesAddsAndRemoves) {
    TTagList tags;
    AddTag(tags, 1, "Sans", tsExcluded); // on some selected fonts
    AddTag(tags, 2, "Serif", tsIncluded); // on all
    AddTag(tags, 3, "Display", tsNormal);
    EXPECT_EQ(tags.GetTagsStateString(), "*Sans, Serif");
    EXPECT_TRUE(ParseTagEditorText(tags, "*Sans, Serif").Empty()) << "unchanged text sends nothing";
    // Taking the star away asks for the tag on all selected fonts, so Sans is added although some
    // already carry it. Serif was on all of them and causes no change.
    TTagEditorChanges changes = ParseTagEditorText(tags, "Sans, Serif");
    EXPECT_EQ(changes.Add, std::vector<std::string>{"Sans"});
    EXPECT_TRUE(changes.Remove.empty());
    changes = ParseTagEditorText(tags, "*Sans");
    EXPECT_EQ(changes.Remove, std::vector<std::string>{"Serif"});
    // The empty piece between the two commas is skipped and New one loses its trailing blank. The
    // plain display is added as typed, even though the list knows the tag as Display and the
    // starred form before it did nothing.
    changes = ParseTagEditorText(tags, "*Sans, Serif, *Display, New one ,, display");
    EXPECT_EQ(changes.Add, (std::vector<std::string>{"New one", "display"}));
    EXPECT_EQ(JoinNames(changes.Add), "New one, display");
    EXPECT_TRUE(changes.Remove.empty()) << "a starred absent tag adds nothing";
}

TEST(Integrity, FindingsAndNotes) {
    auto lines = ParseIntegrity("");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Kind, 0);
    EXPECT_EQ(lines[0].Text, "No integrity issues found");
    EXPECT_EQ(IntegrityImage(lines[0].Kind), 106);
    lines = ParseIntegrity("[W] Bad kerning\r\n[E] \n[E] Broken\n[I] Hint\n[X] Odd\n[H] h");
    ASSERT_EQ(lines.size(), 5u) << "a line of four characters is dropped";
    EXPECT_EQ(lines[0].Kind, 2);
    EXPECT_EQ(lines[1].Kind, 3);
    EXPECT_EQ(lines[1].Text, "Broken");
    EXPECT_EQ(lines[2].Kind, 1);
    EXPECT_EQ(lines[3].Kind, -1);
    EXPECT_EQ(IntegrityImage(lines[3].Kind), 105);
    EXPECT_EQ(IntegrityImage(lines[1].Kind), 119);
    EXPECT_EQ(lines[4].Kind, 1);
    EXPECT_EQ(CutNote(std::string(5000, 'n')).size(), 4096u);
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 code units
    // The limit counts UTF-16 code units. 4095 letters plus the two units of the emoji make 4097;
    // a plain cut at 4096 would keep the first half of the pair, so the whole character is
    // dropped.
    EXPECT_EQ(QString::fromStdString(CutNote(std::string(4095, 'n') + emoji)).size(), 4095) << "no half pair";
    EXPECT_FALSE(NeedsManyFontsConfirmation(99));
    EXPECT_TRUE(NeedsManyFontsConfirmation(100));
}

// A host that records what the panels ask for.
class TTestHost : public TQuietOrganisingHost {
public:
    TGroupViewData Shown;
    bool ShowsGroup = false;
    // Holds the last definition sent. ShowsTagView tests it for emptiness, so even a search
    // without marks counts as a tag view, because its definition still contains the section and
    // the tags line.
    std::string TagView;

    void SetTagView(const std::string&, const std::string& aDefinition) override { TagView = aDefinition; }
    bool ShowsTagView() override { return !TagView.empty(); }

    void SetGroupView(const std::string&, const TGroupViewData& aData) override {
        Shown = aData;
        ShowsGroup = true;
    }
    // The data is filled in whether or not a group is shown; the return value alone tells the
    // caller if it may be used.
    bool CurrentGroupView(TGroupViewData& aData) override {
        aData = Shown;
        return ShowsGroup;
    }
};

// Base classes are built before members, so the application exists before Resources is loaded and
// outlives it at the end. Turning the resources into an earlier base would break that order.
struct OrganisingForms : ::testing::Test, TWidgetTestAppFirst {
    TResourceModule Resources;
};

TEST_F(OrganisingForms, GroupsPanelShowsTheGridAndRefusesBadDrops) {
    TTestHost host;
    TLettrixGroupManager groups;
    TGroupsFrame frame(groups, host);
    frame.resize(260, 300);
    frame.ProcessRequest(*Grid({{0, 1, 8, "root", N, 0, 0, 0, N, N, N, 0},
                                {1, 2, 5, "Headings", "For titles", 2, 1, 3, N, N, N, 0},
                                {2, 3, 4, "Bold ones", N, 0, 2, 2, N, N, N, 0},
                                {3, 6, 7, "Body", N, 0, 0, 0, N, N, N, 0}}));
    EXPECT_EQ(frame.Model().rowCount({}), 2);
    const QModelIndex headings = frame.Model().index(0, 0, {});
    EXPECT_EQ(headings.data(TCaptionWithCountDelegate::kCountRole).toString(), "3") << "recursive count";
    EXPECT_EQ(headings.data(Qt::ToolTipRole).toString(), "For titles");
    frame.Tree()->expand(headings);
    frame.SelectGroup(2);
    // A rebuild keeps the expanded node and the selection by group id.
    frame.ProcessRequest(*Grid({{0, 1, 8, "root", N, 0, 0, 0, N, N, N, 0},
                                {3, 2, 3, "Body", N, 0, 0, 0, N, N, N, 0},
                                {1, 4, 7, "Headings", "For titles", 2, 1, 3, N, N, N, 0},
                                {2, 5, 6, "Bold ones", N, 0, 2, 2, N, N, N, 0}}));
    ASSERT_TRUE(frame.GetCurrentGroup());
    EXPECT_EQ(frame.GetCurrentGroup()->GroupID, 2u);
    // The index is asked for again because Headings has moved from the first place to the second;
    // the one taken before the rebuild no longer points at it.
    EXPECT_TRUE(frame.Tree()->isExpanded(frame.Model().IndexOf(frame.Groups().Find(1))));

    QMimeData group;
    group.setData(kGroupMimeType, EncodeIds({1}));
    EXPECT_FALSE(frame.CanDrop(&group, frame.Groups().Find(2), gdpOn, false)) << "onto its own descendant";
    EXPECT_TRUE(frame.CanDrop(&group, frame.Groups().Find(3), gdpOn, false));
    QMimeData fonts;
    fonts.setData(kFontIdsMimeType, EncodeIds({10, 11}));
    EXPECT_TRUE(frame.CanDrop(&fonts, frame.Groups().Find(3), gdpOn, false));
    EXPECT_FALSE(frame.CanDrop(&fonts, frame.Groups().Find(3), gdpAbove, false)) << "fonts drop on a node only";
    host.ShowsGroup = true;
    host.Shown.GroupId = 3;
    EXPECT_FALSE(frame.CanDrop(&fonts, frame.Groups().Find(3), gdpOn, false)) << "the group shown";
    // The tree copies a reply's rows, so the reply keeps its set and frees it: accepting it would
    // leave the set to nobody.
    TLettrixGroupManagerReadyParms reply(&groups, 1000);
    // Starts as true so that the check below can only pass if RequestReady itself clears it.
    bool accepted = true;
    frame.RequestReady(reply, accepted);
    EXPECT_FALSE(accepted);

    TNewGroupForm form(fsNew);
    EXPECT_EQ(form.windowTitle(), "New Group");
    form.edGroupName->setText("   ");
    EXPECT_FALSE(form.btnOK->isEnabled()) << "a name of blanks";
    form.edGroupName->setText(" Titles");
    EXPECT_TRUE(form.btnOK->isEnabled());
    TSelectIconForm picker;
    picker.SetIconIndex(14);
    EXPECT_EQ(picker.GetIconIndex(), 14);
}

// The font list shows another view while the groups panel still has a group selected: a click on
// that group shows it again, and coming back to the panel while a group is shown shows the selected one.
TEST_F(OrganisingForms, AClickOnTheGroupStillSelectedShowsItAgain) {
    // The host and the group manager are declared before the window, which owns the frame as a
    // child. Locals go in reverse order, so both are still alive when the frame is destroyed.
    TTestHost host;
    TLettrixGroupManager groups;
    QWidget window;
    // Gives the focus a place outside the panel. Each step first moves it here, so that the
    // following click or Tab really enters the tree.
    auto* fontList = new QLineEdit(&window);
    auto* frame = new TGroupsFrame(groups, host, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(fontList);
    layout->addWidget(frame);
    window.resize(260, 300);
    frame->ProcessRequest(*Grid({{0, 1, 6, "root", N, 0, 0, 0, N, N, N, 0},
                                 {1, 2, 3, "Headings", N, 0, 0, 0, N, N, N, 0},
                                 {3, 4, 5, "Body", N, 0, 0, 0, N, N, N, 0}}));
    window.show();
    window.activateWindow();
    // Focus changes reach widgets only in the active window, so the focus steps below would prove
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    fontList->setFocus(Qt::MouseFocusReason);
    frame->SelectGroup(3);
    ASSERT_FALSE(host.ShowsGroup) << "selected without the focus";
    const QModelIndex body = frame->Model().IndexOf(frame->Groups().Find(3));
    const QPoint at = frame->Tree()->visualRect(body).center();
    QTest::mouseClick(frame->Tree()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(host.ShowsGroup);
    EXPECT_EQ(host.Shown.GroupId, 3u);

    // A view of the views panel replaces the group; the same group clicked again comes back.
    host.ShowsGroup = false;
    // Clearing the recorded data means that group 3 can appear again only through a new call to
    // the host. The tree's selection does not change on the second click, so the click itself has
    // to cause that call.
    host.Shown = TGroupViewData();
    fontList->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(frame->Tree()->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(host.ShowsGroup);
    EXPECT_EQ(host.Shown.GroupId, 3u);

    // Another group shown meanwhile (pasted into from the font list): entering by keyboard shows the
    // selected group again.
    host.Shown.GroupId = 1;
    fontList->setFocus(Qt::MouseFocusReason);
    frame->Tree()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(host.Shown.GroupId, 3u);
}

// The first click into a window not yet active (just after a dialog closed, or a restart) still
// shows the group clicked, not only its highlight.
TEST_F(OrganisingForms, AClickWhileTheWindowIsNotActiveShowsTheGroup) {
    TTestHost host;
    TLettrixGroupManager groups;
    QWidget window;
    auto* frame = new TGroupsFrame(groups, host, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(frame);
    window.resize(260, 300);
    frame->ProcessRequest(*Grid({{0, 1, 6, "root", N, 0, 0, 0, N, N, N, 0},
                                 {1, 2, 3, "Headings", N, 0, 0, 0, N, N, N, 0},
                                 {3, 4, 5, "Body", N, 0, 0, 0, N, N, N, 0}}));
    window.show();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // The test has a meaning only if the other window has taken the activation; otherwise the
    // click would be the ordinary case covered above.
    ASSERT_FALSE(window.isActiveWindow());
    const QModelIndex body = frame->Model().IndexOf(frame->Groups().Find(3));
    QTest::mouseClick(frame->Tree()->viewport(), Qt::LeftButton, {},
                      frame->Tree()->visualRect(body).center());
    ASSERT_TRUE(host.ShowsGroup);
    EXPECT_EQ(host.Shown.GroupId, 3u);
}

// The tag set of a tag view: tag id and the number of fonts found that carry it.
std::unique_ptr<service::TDBResultSet> TagSet(const std::vector<std::pair<int32_t, int32_t>>& aRows) {
    // The columns are added before the rows. Both values are int32_t, which matches the field size
    // of 4 bytes passed with each of them.
    auto set = std::make_unique<service::TDBResultSet>();
    set->AddColumn("tag_id", 0);
    set->AddColumn("count", 0);
    for (const auto& [id, count] : aRows) {
        auto row = std::make_unique<service::TDBRow>(set.get());
        row->AddField(std::make_unique<service::TDBField>(&id, service::ddtInteger, 4));
        row->AddField(std::make_unique<service::TDBField>(&count, service::ddtInteger, 4));
        set->AppendRow(std::move(row));
    }
    return set;
}

TEST_F(OrganisingForms, TagSearchFollowsItsMarksAndTheViewFound) {
    TTestHost host;
    TLettrixTagManager tags(nullptr);
    // Ids follow the order of the names: Serif 1, Bold 2, Script 3, Mono 4, Unused 5. The tag set
    // below refers to them by these numbers.
    int32_t id = 1;
    for (const auto& [name, count] : {std::pair{"Serif", 5}, {"Bold", 3}, {"Script", 2}, {"Mono", 4}, {"Unused", 0}})
        tags.TagList().Add(new TTagListEntry(id++, name, count));
    TTagFrame frame(tags, host, nullptr);
    frame.Loaded();
    EXPECT_EQ(frame.View().Count(), 4) << "only the tags in use";
    EXPECT_TRUE(frame.NoSearch()->isHidden());
    TTagListEntry *serif = nullptr, *bold = nullptr, *script = nullptr;
    ASSERT_TRUE(frame.View().FindByName("Serif", serif) && frame.View().FindByName("Bold", bold) &&
                frame.View().FindByName("Script", script));
    frame.SetMark(*serif, tsIncluded);
    frame.SetMark(*bold, tsIncluded);
    frame.SetMark(*script, tsExcluded);
    EXPECT_EQ(host.TagView, "[fields]\r\ntags=Bold, Serif,-Script\r\n");

    // The fonts found carry Serif and Bold: Mono leaves the list, the excluded Script stays
    // without a count, the marks survive.
    frame.TagViewReady(*TagSet({{1, 2}, {2, 1}, {99, 7}}));
    // Serif and Bold are in the set, and Script stays because it is marked. Id 99 belongs to no
    // known tag and makes no entry.
    ASSERT_EQ(frame.View().Count(), 3);
    // The entries are looked up again after the new tag set, since the list shown has been filled
    // anew and the earlier pointers may not belong to it.
    ASSERT_TRUE(frame.View().FindByName("Script", script));
    // -1 stands for no count, which differs from a count of 0.
    EXPECT_EQ(script->Count, -1);
    EXPECT_EQ(script->State, tsExcluded);
    ASSERT_TRUE(frame.View().FindByName("Serif", serif) && frame.View().FindByName("Bold", bold));
    EXPECT_EQ(serif->Count, 2);
    EXPECT_EQ(serif->State, tsIncluded);

    // Marks off one by one: the last returns the list to every tag in use and the empty search.
    frame.SetMark(*serif, tsNormal);
    frame.SetMark(*bold, tsNormal);
    frame.SetMark(*script, tsNormal);
    EXPECT_EQ(host.TagView, "[fields]\r\ntags=\r\n");
    EXPECT_EQ(frame.View().Count(), 4);

    TLettrixTagManager none(nullptr);
    TTagFrame empty(none, host, nullptr);
    empty.Loaded();
    EXPECT_FALSE(empty.NoSearch()->isHidden()) << "no tag in use: the no-search text covers the list";
}

TEST_F(OrganisingForms, IntegrityPanelAndNameDialogs) {
    TFontIntegrityFrame integrity;
    service::TFontSummary summary;
    integrity.SetSummary(&summary);
    // A summary without findings yields one line saying so, whereas no summary at all, as at the
    // end of these checks, empties the list.
    ASSERT_EQ(integrity.List()->count(), 1);
    EXPECT_EQ(integrity.List()->item(0)->text(), "No integrity issues found");
    summary.Integrity = "[E] Broken table\n[W] Odd";
    integrity.SetSummary(&summary);
    EXPECT_EQ(integrity.List()->count(), 2);
    integrity.SetSummary(nullptr);
    EXPECT_EQ(integrity.List()->count(), 0);

    TTagList tags;
    AddTag(tags, 1, "Serif", tsNormal);
    AddTag(tags, 2, "Sans", tsNormal);
    // Captures the tag list by reference, so the list must outlive both dialogs that hold this
    // check.
    const auto validate = [&](const std::string& aName) { return TagNameProblem(aName, tags).empty(); };
    TRenameTagForm rename(validate);
    rename.Initialize("Serif", "Tag");
    EXPECT_EQ(rename.windowTitle(), "Rename Tag");
    rename.edTag->setText("sans");
    // TryAccept runs the check without the dialog being shown. A refused name leaves the dialog
    // open for another try, and the same form then accepts SERIF, a mere change of case.
    rename.TryAccept();
    EXPECT_NE(rename.result(), QDialog::Accepted);
    rename.edTag->setText("SERIF");
    rename.TryAccept();
    EXPECT_EQ(rename.result(), QDialog::Accepted);
    EXPECT_EQ(rename.TagName(), "SERIF");
    TAddTagForm add(validate);
    add.edTag->setText(" -Sans");
    add.TryAccept();
    EXPECT_NE(add.result(), QDialog::Accepted);
    add.edTag->setText(" Display ");
    add.TryAccept();
    EXPECT_EQ(add.result(), QDialog::Accepted);
    // The name is handed out trimmed, so the caller does not have to remove the blanks typed
    // around it.
    EXPECT_EQ(add.TagName(), "Display");
}

} // namespace
