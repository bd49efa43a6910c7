/*
 * Splits one path given whole and one given as folder and file name: trailing blanks are cut from
 * the file name, while the folder part keeps its own.
 */
#include "foundation/pathinfo.h"

#include <gtest/gtest.h>

using foundation::TPathInfo;

TEST(PathInfo, FillsPartsAndTrimsTrailingBlanks) {
    TPathInfo info;
    info.FromPath("/f/sub/Arial Bold.TTF  ");
    EXPECT_EQ(info.Path, "/f/sub/");
    EXPECT_EQ(info.FullName, "Arial Bold.TTF");
    EXPECT_EQ(info.Extension, ".TTF");
    EXPECT_EQ(info.Name, "Arial Bold");
    EXPECT_EQ(info.FullNameUpperCase(), "ARIAL BOLD.TTF");

    info.FromPath("/kept as is ", "noext ");
    EXPECT_EQ(info.Path, "/kept as is ");
    EXPECT_EQ(info.FullName, "noext");
    EXPECT_EQ(info.Extension, "");
    EXPECT_EQ(info.Name, "noext");
}
