/*
 * Round-trips user-data payloads through their serialized bytes, checks the token types on the
 * wire, and replays the fuzz corpus through the same readers. Each value is read into a fresh
 * object, since reading adds ids to those already held.
 */
#include "service/payloads/userdatapayload.h"

#include "foundation/serialization.h"

#include <gtest/gtest.h>

using namespace service;

TEST(UserdataPayloads, EveryPayloadSurvivesTheWireForm) {
    TFontTagData tags;
    // 0xFFFFFFFF shows that ids use the full unsigned 32-bit range.
    tags.FontIds = {1, 0xFFFFFFFF};
    tags.Tags = "Sans,Ünïcode";
    TFontTagData tagsBack;
    tagsBack.DeSerialize(tags.Serialize());
    EXPECT_EQ(tagsBack.FontIds, tags.FontIds);
    EXPECT_EQ(tagsBack.Tags, tags.Tags);

    TFontTagDataById ids;
    ids.FontIds = {3};
    ids.TagIds = {4, 5};
    TFontTagDataById idsBack;
    idsBack.DeSerialize(ids.Serialize());
    EXPECT_EQ(idsBack.TagIds, ids.TagIds);

    // The counts travel as Integer values, the ids as Cardinal ones.
    foundation::TBinaryDeSerializer reader(ids.Serialize());
    EXPECT_EQ(reader.NextTokenType(), foundation::tlInteger);
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.NextTokenType(), foundation::tlCardinal);

    TFontNoteData note;
    note.Note = "a\r\nb";
    TFontNoteData noteBack;
    noteBack.DeSerialize(note.Serialize());
    // An empty id list still writes its count of 0, so the note behind it is found.
    EXPECT_TRUE(noteBack.FontIds.empty());
    EXPECT_EQ(noteBack.Note, note.Note);
}

// The payload fuzz target's corpus (seeds and past findings), replayed in every run.
#define CORVANE_FUZZ_REPLAY
#include "../fuzz/userdatapayload_fuzz.cpp"

#include "foundation/tests/support/fuzzcorpus.h"

TEST(UserdataPayloads, FuzzCorpusIsReadOrRefusedCleanly) {
    // A result of 0 fails the test, so a replay that ran nothing cannot pass unnoticed.
    EXPECT_GT(
        testsupport::ReplayFuzzCorpus(testsupport::FuzzCorpusDir("userdatapayload"), UserdataPayloadFuzz), 0);
}
