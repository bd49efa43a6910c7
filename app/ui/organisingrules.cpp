/*
 * Holds the text rules behind the organising panels, free of widgets: tag lists become search
 * definitions, editor text becomes tags to add and remove, and names, integrity reports and notes
 * are checked, split or cut. The functions keep no state between calls and return their results by
 * value. Tag names are compared through CompareTagNames throughout, so the name set, the duplicate
 * check, the rename check and the editor agree on which names are equal.
 */
#include "app/ui/organisingrules.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <functional>

namespace app {

namespace {

// Names as the service's tag string list keeps them: control codes out (they would break the
// definition's lines), trimmed, cut to 128 characters, sorted without regard to case, once each.
class TNameSet {
public:
    void Add(const std::string& aName) {
        QString name = QString::fromStdString(aName);
        name.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 127; });
        name = name.trimmed().left(128);
        // The cut counts UTF-16 units, so it can fall inside a surrogate pair. With a pair at
        // positions 127 and 128, only its first half would remain, and that half is dropped.
        if (name.size() == 128 && name.at(127).isHighSurrogate()) name.chop(1);
        if (name.isEmpty()) return;
        const std::string text = name.toStdString();
        auto at = std::lower_bound(fNames.begin(), fNames.end(), text,
                                   [](const std::string& a, const std::string& b) { return CompareTagNames(a, b) < 0; });
        // The sorted order lets one binary search find both the duplicate and the insertion point.
        // The spelling added first stays: after "Serif", a later "serif" is ignored.
        if (at != fNames.end() && CompareTagNames(*at, text) == 0) return;
        fNames.insert(at, text);
    }
    std::string Join(const char* aPrefix, const char* aSeparator) const {
        std::string text;
        for (const std::string& name : fNames) {
            if (!text.empty()) text += aSeparator;
            text += aPrefix + name;
        }
        return text;
    }
    bool Empty() const { return fNames.empty(); }

private:
    std::vector<std::string> fNames;
};

std::string Trimmed(const std::string& aText) {
    return QString::fromStdString(aText).trimmed().toStdString();
}

} // namespace

// Included names come first, then the excluded ones, each with a "-" in front. With b and A
// included and C and D excluded, the line reads "tags=A, b,-C,-D". With neither, the tags line is
// still written, with nothing after the equals sign.
std::string BuildTagSearchDefinition(const TTagList& aList) {
    TNameSet included, excluded;
    for (int i = 0; i < aList.Count(); ++i) {
        const TTagListEntry* entry = aList.At(i);
        if (entry->State == tsIncluded) included.Add(entry->Name);
        if (entry->State == tsExcluded) excluded.Add(entry->Name);
    }
    std::string tags = included.Join("", ", ");
    if (!excluded.Empty()) {
        if (!tags.empty()) tags += ",";
        tags += excluded.Join("-", ",");
    }
    return "[fields]\r\ntags=" + tags + "\r\n";
}

// An excluded tag goes straight to included, without passing through normal; only a second include
// returns it to normal.
TTagState ToggleInclude(TTagState aState) {
    return aState == tsIncluded ? tsNormal : tsIncluded;
}

TTagState ToggleExclude(TTagState aState) {
    return aState == tsExcluded ? tsNormal : tsExcluded;
}

// Returns the message to show, or an empty string when the name is acceptable. A leading "-" and a
// comma are refused because the search definition uses them to mark exclusions and to separate
// names.
std::string TagNameProblem(const std::string& aName, const TTagList& aTags) {
    const std::string trimmed = Trimmed(aName);
    if (trimmed.empty()) return "An empty tag name is not allowed.";
    if (trimmed[0] == '-') return "A tag may not start with a \"-\".";
    if (aName.find(',') != std::string::npos) return "\"" + aName + "\" is not a valid tag name.";
    TTagListEntry* entry = nullptr;
    if (aTags.FindByName(trimmed, entry)) return "\"" + aName + "\" already exists, please choose a different name.";
    return {};
}

bool RenameTagAccepted(const std::string& aInitial, const std::string& aNewName,
                       const std::function<bool(const std::string&)>& aValidate) {
    const std::string name = Trimmed(aNewName);
    // A name equal to the old one, such as a change of case only, skips the validator, because a
    // duplicate check there would find the tag itself. Without a validator, other names pass too.
    if (CompareTagNames(name, aInitial) == 0) return true;
    return !aValidate || aValidate(name);
}

std::string TagCountText(unsigned aCount) {
    return std::to_string(aCount) + (aCount == 1 ? " Tag" : " Tags");
}

// Compares the edited text with the tags the selection already carries. A leading "*" marks a tag
// that only some of the fonts have. With A included and B partial, "A, *B, C" adds C and leaves
// both others alone; "B" adds B to all and removes A.
TTagEditorChanges ParseTagEditorText(const TTagList& aList, const std::string& aText) {
    struct TWork {
        const TTagListEntry* Entry;
        // Each carried tag counts as deleted until the text names it, so an empty text removes
        // them all.
        bool Delete = true;
    };
    std::vector<TWork> work;
    for (int i = 0; i < aList.Count(); ++i)
        if (aList.At(i)->State != tsNormal) work.push_back({aList.At(i)});
    TTagEditorChanges changes;
    size_t start = 0;
    while (start <= aText.size()) {
        size_t comma = aText.find(',', start);
        if (comma == std::string::npos) comma = aText.size();
        std::string piece = Trimmed(aText.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) continue;
        const bool partly = piece[0] == '*';
        if (partly) piece = Trimmed(piece.substr(1));
        if (piece.empty()) continue;
        auto found = std::find_if(work.begin(), work.end(),
                                  [&](const TWork& w) { return CompareTagNames(w.Entry->Name, piece) == 0; });
        if (found != work.end()) {
            found->Delete = false;
            // A starred name keeps a partial tag as it is; without the star the tag is added for
            // the whole selection, under its stored spelling. A starred name that the selection
            // does not carry is ignored.
            if (found->Entry->State != tsIncluded && !partly) changes.Add.push_back(found->Entry->Name);
        } else if (!partly) {
            changes.Add.push_back(piece);
        }
    }
    for (const TWork& w : work)
        if (w.Delete) changes.Remove.push_back(w.Entry->Name);
    return changes;
}

std::string JoinNames(const std::vector<std::string>& aNames) {
    std::string text;
    for (const std::string& name : aNames)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The second character of a line gives its kind and the text starts at the fifth: "[W] abc" yields
// kind 2 and "abc". The substitute for an empty report is parsed the same way, so it needs the
// same four leading characters.
std::vector<TIntegrityLine> ParseIntegrity(const std::string& aText, const std::string& aEmptyText) {
    const QString text = QString::fromStdString(aText.empty() ? aEmptyText : aText);
    std::vector<TIntegrityLine> lines;
    for (QString line : text.split(QRegularExpression("\r\n|\n|\r"))) {
        // Blank lines and lines with nothing after the four leading characters yield no entry.
        if (line.size() <= 4) continue;
        TIntegrityLine finding;
        switch (line.at(1).unicode()) {
        case 'O': finding.Kind = 0; break;
        case 'H':
        case 'I': finding.Kind = 1; break;
        case 'W': finding.Kind = 2; break;
        case 'E': finding.Kind = 3; break;
        default: finding.Kind = -1;
        }
        finding.Text = line.mid(4).toStdString();
        lines.push_back(std::move(finding));
    }
    return lines;
}

std::string CutNote(const std::string& aNote) {
    QString note = QString::fromStdString(aNote);
    if (note.size() <= kMaxNoteLength) return aNote;
    note.truncate(kMaxNoteLength);
    // The limit counts UTF-16 units, so a surrogate pair split by the cut loses its remaining half
    // too, leaving the note one unit shorter.
    if (note.back().isHighSurrogate()) note.chop(1);
    return note.toStdString();
}

} // namespace app
