// Builds small catalogues for the generator tests with plain SQL through the node-test host.
#pragma once

#include "service/nodes/testing/servicehost.h"

#include <string>
#include <vector>

namespace service::testing {

// Describes one font to insert. Name and family come from the test, while style and weight default
// to a regular face and tags and comment may stay empty.
struct TFixtureFont {
    std::string FullName;
    std::string Family;
    std::string Style = "Regular";
    int Weight = 400;
    std::vector<std::string> Tags;
    std::string Comment;
};

// Adds a font (one collection of its own) with its family, tags and comment; returns its id.
inline int AddFixtureFont(TTestServiceHost& aHost, const TFixtureFont& aFont) {
    // Makes an SQL text literal by doubling each single quote: O'Neil becomes 'O''Neil'.
    auto quote = [](const std::string& aText) {
        std::string out = "'";
        for (char c : aText) {
            if (c == '\'') out += '\'';
            out += c;
        }
        return out + "'";
    };
    std::string family = aHost.Scalar("SELECT id FROM families WHERE name = " + quote(aFont.Family));
    // An empty result means the family does not exist yet. Fonts with the same family name share
    // one row.
    if (family.empty()) {
        aHost.Exec("INSERT INTO families (name, upname, signature) VALUES (" + quote(aFont.Family) + ", " +
                   quote(aFont.Family) + ", 0)");
        // Must directly follow its insert, because the next insert changes the value SQLite
        // returns.
        family = aHost.Scalar("SELECT last_insert_rowid()");
    }
    // The next free collection number: 1 in an empty table, 8 when the highest is 7.
    const std::string collection = aHost.Scalar("SELECT COALESCE(MAX(collection_id), 0) + 1 FROM fonts");
    aHost.Exec("INSERT INTO fonts (collection_id) VALUES (" + collection + ")");
    const std::string id = aHost.Scalar("SELECT last_insert_rowid()");
    aHost.Exec(
        "INSERT INTO fonts_data (font_id, fonttype_id, fullfontname, family_id, style, weight) VALUES (" +
        id + ", 1, " + quote(aFont.FullName) + ", " + family + ", " + quote(aFont.Style) + ", " +
        std::to_string(aFont.Weight) + ")");
    if (!aFont.Comment.empty())
        aHost.Exec("UPDATE fonts_userdata SET comment = " + quote(aFont.Comment) + " WHERE font_id = " + id);
    for (const std::string& tag : aFont.Tags) {
        std::string tagId = aHost.Scalar("SELECT id FROM tags WHERE name = " + quote(tag));
        // Tags are shared by name like families, so only the first font using a tag creates it.
        if (tagId.empty()) {
            aHost.Exec("INSERT INTO tags (name) VALUES (" + quote(tag) + ")");
            tagId = aHost.Scalar("SELECT last_insert_rowid()");
        }
        aHost.Exec("INSERT INTO tags_fonts (tag_id, font_id) VALUES (" + tagId + ", " + id + ")");
    }
    return std::stoi(id);
}

} // namespace service::testing
