/*
 * Exercises the settings store through a subclass that counts calls to Changed and SaveChanges
 * instead of persisting anything. Values are kept as text inside named sections, and sections and
 * values carry dirty flags that decide what the change form contains. The tests follow a value
 * from a typed write through the full form or the change form into a second store. They also fix
 * when a save happens: once after a change form is applied, or at the end of the outermost update
 * bracket.
 */
#include "foundation/serialization.h"
#include "service/payloads/settings.h"

#include <gtest/gtest.h>

using namespace service;

namespace {

// A store that keeps nothing: saving drops deleted sections and clears the flags.
class TTestSettings : public TCustomSettings {
public:
    void Changed() override { ++fChanged; }
    void SaveChanges() override {
        ++fSaved;
        // Deleted sections are removed first, so the loop clears flags on the survivors only. A
        // section and its values hold separate flags, and both have to be reset.
        auto& sections = Sections();
        std::erase_if(sections, [](const auto& s) { return s->Deleted(); });
        for (auto& s : sections) {
            s->SetDirty(false);
            for (auto& v : s->Values())
                v->SetDirty(false);
        }
    }
    int fChanged = 0, fSaved = 0;
};

} // namespace

TEST(Settings, TypedValuesUseTheirTextForms) {
    TTestSettings s;
    s.WriteBool("a", "b", true);
    // True is stored as the text -1, while the word "True" in the lines below is accepted on
    // reading as well.
    EXPECT_EQ(s.ReadString("a", "b", ""), "-1");
    s.WriteString("a", "t", "True");
    EXPECT_TRUE(s.ReadBool("a", "t", false));
    s.WriteString("a", "n", "12a");
    // "12a" is not read as 12: text that is not wholly a number gives the caller's default, here
    // 7.
    EXPECT_EQ(s.ReadInteger("a", "n", 7), 7);
    s.WriteInt64("a", "big", INT64_C(-5000000000));
    EXPECT_EQ(s.ReadInt64("a", "big", 0), INT64_C(-5000000000));
    EXPECT_EQ(s.ReadInteger("a", "big", 3), 3); // does not fit 32 bits
    s.WriteFloat("a", "f", 1.5);
    EXPECT_EQ(s.ReadString("a", "f", ""), "1.5");
    EXPECT_EQ(s.ReadFloat("a", "f", 0), 1.5);
    s.WriteString("a", "comma", "1,5");
    // The decimal separator is a point whatever the locale, so "1,5" falls back to the default 9.
    EXPECT_EQ(s.ReadFloat("a", "comma", 9), 9);
    EXPECT_EQ(s.ReadString("missing", "x", "d"), "d");
    // Names differing in case are different sections and values.
    s.WriteString("A", "B", "upper");
    EXPECT_EQ(s.ReadString("a", "b", ""), "-1");
    EXPECT_EQ(s.ReadString("A", "B", ""), "upper");
}

TEST(Settings, SameTextTwiceMarksDirtyOnce) {
    TTestSettings s;
    s.WriteString("sec", "v", "1");
    // Clears the flags left by the first write; without this the section would still be dirty and
    // the check after the second write could not tell whether that write had marked it.
    s.SaveChanges();
    s.WriteString("sec", "v", "1");
    EXPECT_EQ(s.fChanged, 1);
    EXPECT_FALSE(s.FindSection("sec")->Dirty());
    s.WriteString("sec", "v", "2");
    EXPECT_EQ(s.fChanged, 2);
    EXPECT_TRUE(s.FindSection("sec")->Find("v")->Dirty());
}

TEST(Settings, DeletedSectionStaysInTheFullFormUntilSaved) {
    TTestSettings s;
    s.WriteString("sec", "v", "old");
    // Deleting only marks the section. The write that follows does not revive it but adds a second
    // section of the same name, hence two entries until the save.
    s.DeleteSection("sec");
    EXPECT_FALSE(s.SectionExists("sec"));
    s.WriteString("sec", "v", "new");
    EXPECT_EQ(s.Sections().size(), 2u);
    TTestSettings copy;
    copy.Deserialize(s.Serialize());
    ASSERT_EQ(copy.Sections().size(), 2u);
    EXPECT_EQ(copy.Sections()[0]->Values()[0]->Value(), "old");
    // Both sections arrive as live ones, and the lookup takes the first of that name, so the copy
    // sees the deleted section's value.
    EXPECT_EQ(copy.ReadString("sec", "v", ""), "old"); // flags do not travel in the full form
    s.SaveChanges();
    EXPECT_EQ(s.Sections().size(), 1u);
    EXPECT_EQ(s.ReadString("sec", "v", ""), "new");
    s.DeleteSection("unknown");
    // The three calls are the write, the delete and the second write; deleting a section that does
    // not exist reports no change.
    EXPECT_EQ(s.fChanged, 3);
}

TEST(Settings, FullFormRoundTrips) {
    TTestSettings s;
    s.WriteString("one", "a", "1");
    s.WriteString("one", "b", "");
    s.WriteString("two", "ü", "grüße");
    TTestSettings copy;
    copy.WriteString("stale", "x", "y");
    copy.Deserialize(s.Serialize());
    // Equal bytes show that sections and values keep their order, and that the copy's earlier
    // content was replaced, not merged.
    EXPECT_EQ(copy.Serialize(), s.Serialize());
    EXPECT_FALSE(copy.SectionExists("stale"));
    EXPECT_EQ(copy.ReadString("two", "ü", ""), "grüße");
    EXPECT_FALSE(copy.FindSection("one")->Dirty());
    EXPECT_EQ(copy.fChanged, 1); // only the write before; reading a form calls no Changed
}

TEST(Settings, ChangeFormCarriesOnlyChangesAndDeletions) {
    TTestSettings client, service;
    EXPECT_EQ(client.SerializeDirty(), ""); // nothing changed: an empty change set
    client.WriteString("keep", "a", "1");
    client.WriteString("gone", "b", "2");
    service.Deserialize(client.Serialize());
    // Called for its side effect: it clears the client's flags, so the next change form holds just
    // the three edits below and not the values the service already has.
    client.SerializeDirty();

    client.WriteString("keep", "c", "3");
    client.DeleteSection("gone");
    client.WriteString("new", "d", "4");
    std::string changes = client.SerializeDirty();
    EXPECT_FALSE(client.FindSection("keep")->Dirty());
    EXPECT_EQ(client.SerializeDirty(), "");

    service.DeserializeDirty(changes);
    EXPECT_EQ(service.fSaved, 1);
    // The change form is merged: "a" was not sent again and must still be there.
    EXPECT_EQ(service.ReadString("keep", "a", ""), "1");
    EXPECT_EQ(service.ReadString("keep", "c", ""), "3");
    EXPECT_FALSE(service.SectionExists("gone"));
    EXPECT_EQ(service.ReadString("new", "d", ""), "4");
    EXPECT_EQ(service.fChanged, 0);

    // A count of 0 only marks the section dirty; a section unknown to the store is created.
    foundation::TBinarySerializer zero;
    zero.Write(true);
    zero.WriteString("empty");
    zero.Write(int32_t(0));
    zero.Write(false);
    // Leaves SaveChanges empty because DeserializeDirty saves at its end, and the saving of
    // TTestSettings would clear the very flag checked here.
    struct TNoSave : TCustomSettings {
        void SaveChanges() override {}
    } store;
    store.DeserializeDirty(zero.AsRawByteString());
    ASSERT_TRUE(store.SectionExists("empty"));
    EXPECT_TRUE(store.FindSection("empty")->Dirty());
    EXPECT_FALSE(store.FindSection("empty")->Deleted());
}

TEST(Settings, MalformedFormsRaiseAndSaveNothing) {
    TTestSettings s;
    s.WriteString("a", "b", "c");
    std::string full = s.Serialize();
    TTestSettings target;
    // Cutting four bytes off the end breaks the last tokens, which must raise and not yield a
    // shorter store.
    EXPECT_THROW(target.Deserialize(full.substr(0, full.size() - 4)), foundation::Exception);
    foundation::TBinarySerializer hostile;
    hostile.Write(true);
    hostile.WriteString("x");
    // Claims two billion values with no bytes behind them; both readers have to raise, and
    // DeserializeDirty has to do so before it reaches its save.
    hostile.Write(int32_t(2000000000));
    EXPECT_THROW(target.Deserialize(hostile.AsRawByteString()), foundation::Exception);
    EXPECT_THROW(target.DeserializeDirty(hostile.AsRawByteString()), foundation::Exception);
    EXPECT_EQ(target.fSaved, 0);
}

TEST(Settings, UpdateBracketsSaveOnceAtTheOutermostEnd) {
    TTestSettings s;
    s.BeginUpdate();
    s.BeginUpdate();
    s.WriteString("a", "b", "c");
    s.EndUpdate();
    EXPECT_EQ(s.fSaved, 0);
    s.EndUpdate();
    EXPECT_EQ(s.fSaved, 1);
    try {
        s.EndUpdate();
        // ADD_FAILURE records a failure without throwing, so it is reached only if EndUpdate
        // returns normally.
        ADD_FAILURE();
    } catch (const ESettingsException& e) {
        EXPECT_EQ(e.Message(), "Invalid Begin/End update sequence");
    }
    // The third EndUpdate takes the count from 0 to -1 before it raises, and the count stays
    // there.
    EXPECT_EQ(s.UpdateCount(), -1);
}
