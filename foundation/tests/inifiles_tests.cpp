/*
 * Checks the in-memory ini file: how text is split into sections and values, how it is written
 * back, and how typed values are read and replaced. Names are matched without regard to case but
 * keep the spelling first used.
 */
#include "foundation/inifiles.h"

#include <gtest/gtest.h>

using namespace foundation;

TEST(MemIniFile, LoadsTextByTheLineRules) {
    TMemIniFile ini;
    // CRLF, a lone LF and a lone CR each end a line. A value before the first header is dropped,
    // blanks around names and values are trimmed, and only the first equals sign splits, so a=b=c
    // gives a the value "b=c".
    ini.LoadFromString("orphan=1\r\n"
                       "  [Fields] \n"
                       "; comment\n"
                       "\n"
                       " Name  =  Font name \r"
                       "size=12\r\n"
                       "flag\n"
                       "[other]\n"
                       "a=b=c\n"
                       "[FIELDS]\n"
                       "lost=yes\n");
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Fields", "other"}));
    EXPECT_EQ(ini.ReadString("fields", "NAME", "?"), "Font name");
    EXPECT_EQ(ini.ReadInteger("Fields", "size", 0), 12);
    EXPECT_EQ(ini.ReadString("other", "a", "?"), "b=c");
    EXPECT_FALSE(ini.ValueExists("Fields", "lost")) << "a repeated header's lines are ignored";
    EXPECT_FALSE(ini.ValueExists("", "orphan"));
    EXPECT_EQ(ini.GetIniText(), "[Fields]\r\nName=Font name\r\nsize=12\r\nflag\r\n[other]\r\na=b=c\r\n");
    EXPECT_EQ(ini.SaveToString(),
              "[Fields]\r\nName=Font name\r\nsize=12\r\nflag\r\n\r\n[other]\r\na=b=c\r\n\r\n");

    TMemIniFile copy;
    // The saved form has an empty line after each section; loading skips those, so both texts
    // agree again.
    copy.SetIniText(ini.SaveToString());
    EXPECT_EQ(copy.GetIniText(), ini.GetIniText());
}

TEST(MemIniFile, WritesTypedValuesCaseInsensitively) {
    TMemIniFile ini;
    ini.WriteInt64("Stats", "Total", 17179869184LL);
    // Replaces the value written above, as the names differ only in case. The lowest 64-bit number
    // is written as a subtraction because its positive digits don't fit a signed 64-bit literal.
    ini.WriteInt64("stats", "TOTAL", -9223372036854775807LL - 1);
    ini.WriteBool("stats", "on", true);
    ini.WriteString("stats", "text", "abc");
    EXPECT_EQ(ini.ReadSection("STATS"), (std::vector<std::string>{"Total", "on", "text"}));
    EXPECT_EQ(ini.ReadInt64("stats", "total", 0), -9223372036854775807LL - 1);
    EXPECT_TRUE(ini.ReadBool("stats", "on", false));
    EXPECT_EQ(ini.ReadInteger("stats", "text", 7), 7) << "not a number reads as the default";
    EXPECT_EQ(ini.ReadInteger("stats", "total", 7), 7) << "out of 32-bit range reads as the default";
    ini.DeleteKey("stats", "text");
    EXPECT_FALSE(ini.ValueExists("stats", "text"));
    ini.EraseSection("STATS");
    EXPECT_FALSE(ini.SectionExists("stats"));
    EXPECT_EQ(ini.GetIniText(), "");
}
