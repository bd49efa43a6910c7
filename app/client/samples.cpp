/*
 * Keeps a list of titled sample texts together with a current title and text, and converts them to
 * and from a byte string. The current pair is a copy taken when a sample is selected, so clearing
 * the list does not lose it. FillDefaults builds one of two built-in sets, and DeSerialize falls
 * back on it for empty or unreadable data. Serialize and DeSerialize depend on the same field
 * order and must change together.
 */
#include "app/client/samples.h"

#include "foundation/serialization.h"
#include "foundation/strings.h"

#include <algorithm>

namespace app {

namespace {

constexpr size_t kMaxTextLength = 2048;

// Gives the UTF-8 text of all code points from aFirst to aLast, both included, except those in
// aSkip. Each one is cast to a single UTF-16 unit, so the range has to stay below 0x10000 and
// clear of the surrogates.
std::string CodePoints(char32_t aFirst, char32_t aLast, std::initializer_list<char32_t> aSkip = {}) {
    std::u16string text;
    for (char32_t c = aFirst; c <= aLast; ++c)
        if (std::find(aSkip.begin(), aSkip.end(), c) == aSkip.end()) text += char16_t(c);
    return foundation::Utf16ToUtf8(text);
}

const char* const kLoremIpsum =
    "Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor incididunt ut labore et "
    "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip "
    "ex "
    "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
    "fugiat "
    "nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
    "mollit "
    "anim id est laborum.";

} // namespace

void TTextSample::SetText(const std::string& aText) {
    // The constructor, Assign and loading all pass through here, so the limit holds for stored
    // data too.
    fText = foundation::Utf16Left(aText, kMaxTextLength);
}

void TTextSample::Assign(const TTextSample& aSource) {
    fTitle = aSource.fTitle;
    SetText(aSource.fText);
}

void TSampleList::SetItemIndex(int aValue) {
    // With 3 samples, 2 selects the last one and 3 ends as -1. A plain -1 passes this test and is
    // set below without touching the current pair.
    if (aValue < -1 || aValue >= Count()) {
        FItemIndex = -1;
        return;
    }
    FItemIndex = aValue;
    if (aValue >= 0) {
        FCurrentTitle = TextSample(aValue).Title();
        FCurrentText = TextSample(aValue).Text();
    }
}

void TSampleList::FillDefaults(TAppTarget aTarget) {
    Clear();
    auto add = [this](const std::string& aTitle, const std::string& aText) {
        Add(std::make_unique<TTextSample>(aTitle, aText));
    };
    if (aTarget == atLettrix) {
        add("Pangrams", "The quick brown fox jumps over the lazy dog.\r\n"
                        "Jackdaws love my big sphinx of quartz.\r\n"
                        "Cozy lummox gives smart squid who asks for job pen.\r\n"
                        "How razorback-jumping frogs can level six piqued gymnasts!\r\n"
                        "Pack my box with five dozen liquor jugs.");
        // Starts at 0x21, so the space is left out, and runs to 0x7E in four lines.
        add("ASCII Character Set", CodePoints(0x21, 0x2F) + "\r\n" + CodePoints(0x30, 0x40) + "\r\n" +
                                       CodePoints(0x41, 0x60) + "\r\n" + CodePoints(0x61, 0x7E));
        add("Latin Extended A", CodePoints(0x100, 0x17F));
        // The skipped code points are unassigned in Unicode. The second range spans 75 code
        // points, so 72 characters remain.
        add("Greek", CodePoints(0x37E, 0x37E) + CodePoints(0x384, 0x3CE, {0x38B, 0x38D, 0x3A2}));
        add("Geometric Shapes", CodePoints(0x25A0, 0x25E6));
        add("From Any to Zanily", "Anna, a Brave and Curious Dancer, Eagerly Followed the Gentle Hum of an "
                                  "Invisible Juggler through "
                                  "Kind, Lively streets, where Many Nimble Owls Perched Quietly on Rooftops, "
                                  "Singing Tunes that Usually "
                                  "Vexed Weary Xylophonists and Yodellers Zanily.");
        add("Lorem Ipsum", kLoremIpsum);
    } else {
        add("Default", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nabcdefghijklmnopqrstuvwxyz\r\n0123456789\r\n"
                       "!\"%&':;.,?+-~=\u00B1#\r\n$\u20AC\u00A3\u00A2[](){}<>\\*/\r\n"
                       "\u2122@\u00A9\u00AE_|\u2022\u00A4\u00A7\u00B0\u00B6\u2020\u2021^");
        add("Lorem Ipsum", kLoremIpsum);
        add("Snow White", "Once upon a time, in the middle of winter, when snowflakes fell like feathers "
                          "from the sky, a queen "
                          "sat sewing at a window framed in black ebony. As she looked out at the snow, she "
                          "pricked her finger "
                          "with the needle. Three drops of red blood fell upon the snow.");
        add("Template Character Set", "<TemplateCharacterSet>");
    }
    // Both sets have at least one sample, so 0 is valid here and also refreshes the current title
    // and text.
    SetItemIndex(0);
}

void TSampleList::RestoreDefaults() {
    FillDefaults(fTarget);
}

std::string TSampleList::Serialize() const {
    foundation::TBinarySerializer writer;
    // DeSerialize reads the rest only if this first integer is 2.
    writer.Write(int32_t(2));
    // The reader skips this integer, but it must stay in place or the count would be read from the
    // wrong position.
    writer.Write(int32_t(0));
    writer.Write(int32_t(Count()));
    for (const auto& sample : fItems) {
        writer.WriteString(sample->Title());
        writer.WriteString(sample->Text());
    }
    writer.Write(int32_t(FItemIndex));
    // Text comes before title here, the reverse of the order used for each sample.
    writer.WriteString(FCurrentText);
    writer.WriteString(FCurrentTitle);
    return writer.AsRawByteString();
}

std::vector<uint8_t> TSampleList::Serialize2() const {
    std::string bytes = Serialize();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void TSampleList::DeSerialize(const std::string& aData) {
    Clear();
    if (aData.empty()) {
        FillDefaults(atLettrix);
        return;
    }
    try {
        foundation::TBinaryDeSerializer reader{std::string_view(aData)};
        if (reader.ReadInteger() == 2) {
            reader.ReadInteger();
            int32_t count = reader.ReadInteger();
            // The count is not trusted: every sample is read from the bytes before it is added.
            for (int32_t i = 0; i < count; ++i) {
                std::string title = reader.ReadString();
                std::string text = reader.ReadString();
                Add(std::make_unique<TTextSample>(title, text));
            }
            FItemIndex = reader.ReadInteger();
            FCurrentText = reader.ReadString();
            FCurrentTitle = reader.ReadString();
        }
        // Also covers data whose first integer is not 2: the list is then empty, so an old index
        // of 0 or more becomes -1. The current title and text stay as they are.
        if (FItemIndex >= Count()) SetItemIndex(-1);
    } catch (const foundation::Exception&) {
        // Some samples may have been added before the failure; FillDefaults clears them first.
        RestoreDefaults();
    }
}

void TSampleList::DeSerialize2(const std::vector<uint8_t>& aBytes) {
    DeSerialize(std::string(aBytes.begin(), aBytes.end()));
}

void TSampleList::MoveEx(int aCurIndex, int aNewIndex) {
    if (aCurIndex == aNewIndex) return;
    // at() throws for an index outside the list before anything has been changed. The emptied slot
    // is erased at once.
    auto sample = std::move(fItems.at(size_t(aCurIndex)));
    fItems.erase(fItems.begin() + aCurIndex);
    // The new index counts positions after the removal: in A, B, C, D, moving 0 to 2 gives B, C,
    // A, D.
    fItems.insert(fItems.begin() + std::min<int>(aNewIndex, Count()), std::move(sample));
    if (FItemIndex == aCurIndex) FItemIndex = aNewIndex;
}

void TSampleList::Assign(const TSampleList& aSource) {
    Clear();
    // Copied directly, since SetItemIndex would refuse the index while the list is still empty,
    // and the current text may differ from the selected sample's.
    FItemIndex = aSource.FItemIndex;
    FCurrentTitle = aSource.FCurrentTitle;
    FCurrentText = aSource.FCurrentText;
    for (const auto& sample : aSource.fItems) {
        auto copy = std::make_unique<TTextSample>();
        // Samples are copied one by one, so the two lists share none.
        copy->Assign(*sample);
        Add(std::move(copy));
    }
}

} // namespace app
