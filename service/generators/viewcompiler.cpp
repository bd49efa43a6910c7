/*
 * Turns the [fields] section of an INI definition into the SQL text of a font search. Compile
 * parses the source and calls Assemble, which resets the shared SELECT, FROM and WHERE strings to
 * a base query; the field methods then append tables and conditions, and the parts are joined at
 * the end. An absent key adds nothing. These strings are members, so one object must not run two
 * compilations at once.
 */
#include "service/generators/viewcompiler.h"

#include "foundation/strings.h"
#include "service/library/taglist.h"

#include <charconv>

namespace service {

namespace {

constexpr const char* kFields = "fields";

const char* const kTextFields[] = {"fullfontname", "fontname", "family", "foundry"};
// Flag and number names enter the SQL unquoted as column names, so an entry must match a real
// column: these in fonts, kDataFlags in fonts_data.
const char* const kCatalogueFlags[] = {"installed", "loaded"};
const char* const kDataFlags[] = {"regular", "italic", "monospaced", "symbol", "variation"};
const char* const kNumberFields[] = {"weight", "width", "classification"};

} // namespace

// The whole trimmed text must parse: "12pt" gives aDefault. Hexadecimal is read as 32 unsigned
// bits and then cast, so "0xFFFFFFFF" gives -1, while 4294967295 in decimal overflows and gives
// aDefault.
int32_t TViewCompiler::ReadInteger(const std::string& aValue, int32_t aDefault) {
    const std::string text = foundation::Trim(aValue);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint32_t value = 0;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
        if (ec != std::errc() || ptr != end) return aDefault;
        return int32_t(value);
    }
    int32_t value = 0;
    // from_chars takes a minus but no plus, so a leading plus is stepped over; a lone "+" stays
    // and fails to parse.
    const char* begin = text.data() + ((text.size() > 1 && text[0] == '+') ? 1 : 0);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (text.empty() || ec != std::errc() || ptr != end) return aDefault;
    return value;
}

std::string TViewCompiler::QuoteText(const std::string& aText) {
    std::string out = "'";
    for (char c : aText) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// The outer percent signs make this a substring search; a percent sign in the text is escaped to
// stand for itself, so 50% becomes '%50\%%' ESCAPE '\'. Empty text gives '%%', which matches any
// text but not NULL.
std::string TViewCompiler::QuoteLikeText(const std::string& aText) {
    std::string out = "'%";
    for (char c : aText) {
        if (c == '\'')
            out += '\'';
        else if (c == '\\' || c == '%')
            out += '\\';
        out += c;
    }
    return out + "%' ESCAPE '\\'";
}

bool TViewCompiler::Compile(const std::string& aSource, std::string& aOutput) {
    fOutput.clear();
    try {
        // The engine would end the statement at a NUL inside a quoted text.
        if (aSource.find('\0') != std::string::npos) Raise("The definition holds a NUL character");
        fSource.LoadFromString(aSource);
        Assemble();
    } catch (const std::exception& e) {
        LogError("Got an error during the compile of a view: \"" + std::string(e.what()) + "\"");
        fOutput.clear();
        return false;
    }
    aOutput = fOutput;
    return true;
}

void TViewCompiler::Assemble() {
    fSelColumns = "SELECT DISTINCT T1.id AS font_id";
    fJoinTables = " FROM fonts AS T1, fonts_data AS T2";
    fExpressions = " WHERE T1.id = T2.font_id";
    fGrouping.clear();
    fFamilyJoined = false;
    if (!fSource.SectionExists(kFields)) {
        // NULL < 0 is never true, so the statement has its font_id column but no rows. A section
        // without known keys instead leaves the base query, which lists the fonts that have a
        // fonts_data row.
        fOutput = "SELECT NULL AS font_id WHERE font_id < 0";
        return;
    }
    for (const char* key : kTextFields)
        CompileTextField(key);
    for (const char* key : kCatalogueFlags)
        CompileFlagField(key, "T1");
    for (const char* key : kDataFlags)
        CompileFlagField(key, "T2");
    CompileAvailableField();
    for (const char* key : kNumberFields)
        CompileNumberField(key);
    CompileColorField();
    CompileFeaturesField();
    CompileTagsField();
    CompileTextField("comment");
    fOutput = fSelColumns + fJoinTables + fExpressions + fGrouping;
}

bool TViewCompiler::Present(const char* aKey) const {
    return fSource.ValueExists(kFields, aKey);
}

std::string TViewCompiler::Value(const std::string& aKey) const {
    return fSource.ReadString(kFields, aKey, "");
}

int32_t TViewCompiler::Integer(const std::string& aKey, int32_t aDefault) const {
    return ReadInteger(Value(aKey), aDefault);
}

// Both family and fontname need T3; the flag stops a second join under the same alias, which would
// make T3.name ambiguous.
void TViewCompiler::AddFamilyJoin() {
    if (fFamilyJoined) return;
    fFamilyJoined = true;
    fJoinTables += ", families AS T3";
    fExpressions += " AND T2.family_id = T3.id";
}

// A field counts only together with its operator: family=Sans is skipped unless familyop is set
// too. An operator other than "like" raises and so fails the whole compilation.
void TViewCompiler::CompileTextField(const char* aKey) {
    const std::string key = aKey;
    const std::string op = Value(key + "op");
    if (!Present(aKey) || op.empty()) return;
    std::string column;
    if (key == "family") {
        column = "T3.name";
        AddFamilyJoin();
    } else if (key == "fontname") {
        column = "T3.name || ' ' || T2.style";
        AddFamilyJoin();
    } else if (key == "foundry") {
        column = "T4.name";
        fJoinTables += ", foundries AS T4";
        fExpressions += " AND T2.foundry_id = T4.id";
    } else if (key == "comment") {
        column = "T9.comment";
        // This is an inner join, so a font without a row in fonts_userdata drops out of the
        // result.
        fJoinTables += ", fonts_userdata AS T9";
        fExpressions += " AND T1.id = T9.font_id";
    } else {
        column = "fullfontname";
    }
    if (op != "like") RaiseFmt("Operation %s is not supported (yet)", {op});
    fExpressions += " AND " + column + " LIKE " + QuoteLikeText(Value(key));
}

void TViewCompiler::CompileFlagField(const char* aKey, const char* aAlias) {
    if (!Present(aKey)) return;
    // Boolean falls back to 1, so an unreadable value counts as set: italic=yes gives
    // T2.italic='Y', italic=0 gives T2.italic='N'.
    fExpressions += std::string(" AND ") + aAlias + "." + aKey + (Boolean(aKey) ? "='Y'" : "='N'");
}

void TViewCompiler::CompileAvailableField() {
    if (!Present("available")) return;
    // The left join keeps fonts whose collection has no available resource; their count is NULL,
    // which COALESCE turns into 0 so that available=0 finds them.
    fJoinTables += " LEFT JOIN (SELECT collection_id, COUNT(*) AS count_available FROM resources"
                   " WHERE available = 'Y' GROUP BY collection_id) AS T5"
                   " ON T1.collection_id = T5.collection_id";
    fExpressions += Boolean("available") ? " AND COALESCE(count_available, 0) > 0"
                                         : " AND COALESCE(count_available, 0) = 0";
}

void TViewCompiler::CompileNumberField(const char* aKey) {
    if (!Present(aKey)) return;
    const std::string key = aKey;
    const int32_t value = Integer(key, 0);
    const std::string op = Value(key + "op");
    const char* comparison = nullptr;
    if (op == "is")
        comparison = "=";
    else if (op == "isnot")
        comparison = "!=";
    else if (op == "below")
        comparison = "<";
    else if (op == "above")
        comparison = ">";
    if (comparison) {
        fExpressions += " AND " + key + comparison + std::to_string(value);
    } else if (op == "between" && Present((key + "r").c_str())) {
        // For example, weight=400, weightop=between and weightr=700 give weight BETWEEN 400 AND
        // 700, both ends included.
        const int32_t bound = Integer(key + "r", 0);
        if (value < bound)
            fExpressions +=
                " AND " + key + " BETWEEN " + std::to_string(value) + " AND " + std::to_string(bound);
    }
}

void TViewCompiler::CompileColorField() {
    if (!Present("color")) return;
    fExpressions += Boolean("color") ? " AND T2.color > 0" : " AND T2.color = 0";
}

// Each key joins features_fonts under its own alias, so a font must have all the features read: 7
// and 9 give T10.feature_id=7 and T11.feature_id=9. The loop ends at the first missing key, so
// features3 needs features2.
void TViewCompiler::CompileFeaturesField() {
    const char* const keys[] = {"features", "features2", "features3"};
    const char* const aliases[] = {"T10", "T11", "T12"};
    for (int i = 0; i < 3 && Present(keys[i]); ++i) {
        const std::string alias = aliases[i];
        fJoinTables += ", features_fonts AS " + alias;
        fExpressions += " AND T1.id = " + alias + ".font_id AND " + alias +
                        ".feature_id=" + std::to_string(Integer(keys[i], 0));
    }
}

void TViewCompiler::CompileTagsField() {
    if (!Present("tags")) return;
    const std::string value = Value("tags");
    if (foundation::Trim(value).empty()) {
        fExpressions += " AND 1=2";
        return;
    }
    TTagStringList tags;
    tags.SetTagString(value);
    if (tags.Count() == 0) {
        fExpressions += " AND 1=2";
        return;
    }
    std::string included, excluded;
    int includedCount = 0;
    for (int i = 0; i < tags.Count(); ++i) {
        std::string name = foundation::Trim(tags.Strings(i));
        if (name.empty()) continue;
        std::string* list = &included;
        if (name[0] == '-') {
            name.erase(0, 1);
            list = &excluded;
        } else {
            ++includedCount;
        }
        if (!list->empty()) *list += ",";
        *list += QuoteText(name);
    }
    // A subquery is needed here: a join that merely skipped the excluded tag would still keep the
    // font through its other tags.
    const std::string exclusion =
        excluded.empty() ? std::string()
                         : " AND T1.id NOT IN (SELECT S1.font_id FROM tags_fonts AS S1, tags AS S2"
                           " WHERE S1.tag_id = S2.id AND S2.name COLLATE NOCASE IN (" +
                               excluded + "))";
    if (includedCount > 0) {
        fJoinTables += ", tags_fonts AS T7, tags AS T8";
        fExpressions += " AND T1.id = T7.font_id AND T7.tag_id = T8.id AND T8.name COLLATE NOCASE IN (" +
                        included + ")" + exclusion;
        // IN accepts a font with any one of the tags; the count then demands them all. With two
        // included tags, a font carrying both has two joined rows and passes, one carrying a
        // single tag is dropped. A further join giving several rows per font would upset the
        // count.
        fGrouping = " GROUP BY T7.font_id HAVING COUNT(T7.tag_id)=" + std::to_string(includedCount);
    } else {
        fExpressions += exclusion;
    }
}

} // namespace service
