// A small JSON reader for the tests that compare with what fontTools prints.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testjson {

// One node of the parsed tree. kind tells which member holds the value; the others keep their
// defaults, so a node that is no array has size 0 and one that is no object has no fields.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> fields;

    bool IsNull() const { return kind == Kind::Null; }
    // A missing key gives a shared null instead of raising, so lookups can be chained: v["a"]["b"]
    // is null when "a" is absent.
    const Value& operator[](const std::string& aKey) const {
        static const Value null;
        auto it = fields.find(aKey);
        return it == fields.end() ? null : it->second;
    }
    // Unlike a missing key, an index past the end throws std::out_of_range.
    const Value& operator[](size_t aIndex) const { return items.at(aIndex); }
    size_t size() const { return items.size(); }
    // Cuts the fraction off toward zero: 2.9 gives 2 and -2.9 gives -2.
    long long Int() const { return (long long)number; }
};

// Recursive descent over the text with p as the one cursor, which each step leaves behind what it
// has read. The text is held by reference and must outlive the parser.
class Parser {
public:
    explicit Parser(const std::string& aText) : s(aText) {}
    Value Parse() {
        Value v = ParseValue();
        Skip();
        if (p != s.size()) throw std::runtime_error("trailing JSON text");
        return v;
    }

private:
    void Skip() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\n' || s[p] == '\r' || s[p] == '\t'))
            ++p;
    }
    void Expect(char c) {
        Skip();
        if (p >= s.size() || s[p] != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++p;
    }
    // Splits a code point into six-bit groups behind a lead byte that tells the length: U+20AC
    // takes three bytes, E2 82 AC.
    static void AppendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80)
            out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    std::string ParseString() {
        Expect('"');
        std::string out;
        while (p < s.size() && s[p] != '"') {
            char c = s[p++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // at() throws when the text ends right after a backslash.
            char e = s.at(p++);
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                unsigned cp = unsigned(std::strtoul(s.substr(p, 4).c_str(), nullptr, 16));
                p += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s.compare(p, 2, "\\u") == 0) {
                    unsigned lo = unsigned(std::strtoul(s.substr(p + 2, 4).c_str(), nullptr, 16));
                    p += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            // Covers the quote, the backslash and the slash, which stand for themselves.
            default:
                out += e;
            }
        }
        ++p;
        return out;
    }
    Value ParseValue() {
        Skip();
        Value v;
        if (p >= s.size()) throw std::runtime_error("JSON: unexpected end");
        char c = s[p];
        if (c == '{') {
            v.kind = Value::Kind::Object;
            ++p;
            Skip();
            // If the text ends after the brace, s[p] is the string's closing null character;
            // nothing matches and ParseString then throws.
            if (s[p] == '}') {
                ++p;
                return v;
            }
            for (;;) {
                std::string key = ParseString();
                Expect(':');
                // A key given twice keeps its last value.
                v.fields[key] = ParseValue();
                Skip();
                if (s[p] == ',') {
                    ++p;
                    // A closing brace after a comma is refused, because ParseString expects a
                    // quote there.
                    Skip();
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Value::Kind::Array;
            ++p;
            Skip();
            if (s[p] == ']') {
                ++p;
                return v;
            }
            for (;;) {
                v.items.push_back(ParseValue());
                Skip();
                if (s[p] == ',') {
                    ++p;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Value::Kind::String;
            v.text = ParseString();
            return v;
        }
        // compare stops at the end of the text, so a cut word such as "nul" does not match and
        // fails below as a bad value.
        if (s.compare(p, 4, "null") == 0) {
            p += 4;
            return v;
        }
        if (s.compare(p, 4, "true") == 0) {
            p += 4;
            v.kind = Value::Kind::Bool;
            v.boolean = true;
            return v;
        }
        if (s.compare(p, 5, "false") == 0) {
            p += 5;
            v.kind = Value::Kind::Bool;
            return v;
        }
        char* end = nullptr;
        v.kind = Value::Kind::Number;
        v.number = std::strtod(s.c_str() + p, &end);
        // strtod that moves nowhere has found no number; this also refuses a comma before a
        // closing bracket.
        if (end == s.c_str() + p) throw std::runtime_error("JSON: bad value");
        p = size_t(end - s.c_str());
        return v;
    }

    const std::string& s;
    size_t p = 0;
};

// The parser lives just for this call, and the returned tree owns copies of its strings.
inline Value Parse(const std::string& aText) {
    return Parser(aText).Parse();
}

} // namespace testjson
