// The feed reader's robustness: trailing zero bytes, and text in UTF-16LE without a mark.
#include "app/client/xml.h"

#include <gtest/gtest.h>

using namespace app;

namespace {

TEST(XMLDocument, TrailingZeroBytesAreCutAndOnlyZerosFail) {
    TXMLDocument doc;
    // The count form of the constructor puts seven real zero bytes behind the markup.
    doc.LoadFromStream(std::string("<feed version=\"2\"/>") + std::string(7, '\0'));
    EXPECT_STREQ(doc.Document().child("feed").attribute("version").value(), "2");
    // All sixteen bytes are padding, so nothing is left to parse.
    EXPECT_THROW(doc.LoadFromStream(std::string(16, '\0')), EXMLException);
    EXPECT_THROW(doc.LoadFromStream("<feed"), EXMLException);
}

TEST(XMLDocument, ReadsUtf16LEWithoutAByteOrderMark) {
    std::string bytes;
    // The braces make a two-character string: '<' becomes 3C 00, low byte first. The last '>'
    // therefore also ends in a zero byte, one that belongs to the text.
    for (char c : std::string("<feed><item>x</item></feed>"))
        bytes += std::string{c, '\0'};
    TXMLDocument doc;
    doc.LoadFromStream(bytes);
    EXPECT_STREQ(doc.Document().child("feed").child("item").text().get(), "x");
}

} // namespace
