/*
 * Scans bracket markup once from left to right and builds lines of styled items from it. Text
 * outside an element is added as body text when the next "[" is met; text inside one waits in
 * fBuffer until the closing tag decides its style. The stack carries link targets from the opening
 * to the closing tag. Line breaks are mostly deferred: fNeedNewline records that the next
 * non-empty text has to start a line.
 */
#include "app/ui/richviewubb.h"

#include "foundation/strings.h"

namespace app {

// Popping an empty stack gives an empty string, so a closing tag without an opening one does no
// harm here.
std::string TStringStack::Pop() {
    if (fItems.empty()) return {};
    std::string last = std::move(fItems.back());
    fItems.pop_back();
    return last;
}

void TRichDocument::AddNL(const std::string& aText, int aStyle, int aLink) {
    Lines.emplace_back();
    Lines.back().Items.push_back({TRichItem::TKind::Text, aText, aStyle, aLink, nullptr});
}

void TRichDocument::Add(const std::string& aText, int aStyle, int aLink) {
    if (Lines.empty()) Lines.emplace_back();
    Lines.back().Items.push_back({TRichItem::TKind::Text, aText, aStyle, aLink, nullptr});
}

void TRichDocument::AddBreak() {
    Lines.emplace_back();
    Lines.back().Items.push_back({TRichItem::TKind::Rule, {}, kStyleBody, -1, nullptr});
}

void TRichDocument::AddControl(QWidget* aControl) {
    Lines.emplace_back();
    Lines.back().Items.push_back({TRichItem::TKind::Control, {}, kStyleBody, -1, aControl});
}

std::string TRichDocument::PlainText() const {
    std::string text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        if (i) text += "\n";
        for (const auto& item : Lines[i].Items) {
            if (item.Kind == TRichItem::TKind::Rule)
                text += "---";
            else if (item.Kind == TRichItem::TKind::Control)
                text += "[control]";
            else
                text += item.Text;
        }
    }
    return text;
}

namespace {

std::string ReplaceAll(std::string aText, const std::string& aFrom, const std::string& aTo) {
    // Moves past the inserted text, so a replacement that contains the searched string is not
    // replaced again.
    for (size_t pos = 0; (pos = aText.find(aFrom, pos)) != std::string::npos; pos += aTo.size())
        aText.replace(pos, aFrom.size(), aTo);
    return aText;
}

bool StartsWithText(const std::string& aText, const char* aPrefix) {
    std::string_view prefix(aPrefix);
    return aText.size() >= prefix.size() &&
           foundation::SameText(std::string_view(aText).substr(0, prefix.size()), prefix);
}

} // namespace

// Without a pending line break, empty text is dropped unless it belongs to a link, whose number
// then still gets an item.
void TRichUBBParser::AddText(const std::string& aText, int aStyle, int aLink) {
    if (!fNeedNewline) {
        if (!aText.empty() || aLink >= 0) fRichView->Add(aText, aStyle, aLink);
        return;
    }
    // Empty text leaves a pending new line pending.
    if (aText.empty()) return;
    fNeedNewline = false;
    fRichView->AddNL(aText, aStyle, aLink);
}

void TRichUBBParser::Parse() {
    fRichView->Clear();
    fStack.Clear();
    fBuffer.clear();
    fElemOpen = false;
    // The pair goes first; otherwise the "\r" would be left behind in the text. From here on line
    // breaks are ordinary tags.
    std::string content = ReplaceAll(ReplaceAll(fContent, "\r\n", "[br]"), "\n", "[br]");
    fNeedNewline = true;
    size_t pending = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '[') {
            // In "[h1]Hi[/h1]" the second "[" stores "Hi" here. As the element is open it is not
            // added as body text, and CloseTag picks it up from the buffer.
            fBuffer = content.substr(pending, i - pending);
            if (!fElemOpen) AddText(fBuffer, kStyleBody);
            pending = i;
        } else if (content[i] == ']') {
            // The tag starts behind the pending "["; after a "]" without one, the first character
            // since the last tag is skipped all the same.
            std::string tag = i > pending ? content.substr(pending + 1, i - pending - 1) : std::string();
            if (!tag.empty() && tag[0] == '/')
                CloseTag(tag.substr(1));
            else
                OpenTag(tag);
            pending = i + 1;
        }
    }
    fBuffer = pending < content.size() ? content.substr(pending) : std::string();
    // A tail of nothing but white space is dropped, so a trailing blank adds no line.
    if (!foundation::Trim(fBuffer).empty()) AddText(fBuffer, kStyleBody);
}

void TRichUBBParser::OpenTag(const std::string& aTag) {
    // An empty tag has no effect; the text after it goes on as before.
    if (aTag.empty()) return;
    if (StartsWithText(aTag, "a=")) {
        // Target first, tag name second: CloseLink pops them in the reverse order.
        fStack.Push(aTag.substr(2));
        fStack.Push("a");
        fElemOpen = true;
    } else if (StartsWithText(aTag, "j=")) {
        // The "$" marks a command, so the host can tell it from an address.
        fStack.Push("$" + aTag.substr(2));
        fStack.Push("j");
        fElemOpen = true;
    } else if (StartsWithText(aTag, "control=")) {
        QWidget* control = nullptr;
        if (OnNeedControl) control = OnNeedControl(aTag.substr(8));
        // Without a handler, or when it returns null, the tag leaves no trace in the document.
        if (control) fRichView->AddControl(control);
    } else if (aTag == "br") {
        // A second break in a row produces a line with one space, so "A[br][br]B" gives the three
        // lines "A", " " and "B".
        if (fNeedNewline) fRichView->AddNL(" ", kStyleBody);
        fNeedNewline = true;
    } else if (aTag == "li") {
        // The bullet starts its own line at once, and the text that follows must join it there.
        fNeedNewline = false;
        fRichView->AddNL("\u2022 ", kStyleBody);
    } else if (aTag == "hr") {
        fRichView->AddBreak();
        fNeedNewline = true;
    } else {
        // Headings arrive here: the name is pushed now and popped by CloseTag.
        fStack.Push(aTag);
        fElemOpen = true;
    }
}

void TRichUBBParser::CloseLink() {
    fStack.Pop();
    std::string target = fStack.Pop();
    int id = fRichView->LinkCounter;
    // The text and its target get the same number, and the counter moves on only after both are
    // stored. With nothing on the stack the target is empty, which ContentJump ignores.
    AddText(fBuffer, kStyleLink, id);
    if (OnRegisterURL) OnRegisterURL(id, target);
    fRichView->LinkCounter = id + 1;
}

void TRichUBBParser::CloseTag(const std::string& aTag) {
    fElemOpen = false;
    if (aTag == "a" || aTag == "j") {
        CloseLink();
    } else if (aTag == "h1" || aTag == "h2") {
        // The closing tag alone chooses the heading style; the name on the stack is not compared
        // with it.
        AddText(fBuffer, aTag == "h1" ? kStyleHeading1 : kStyleHeading2);
        fStack.Pop();
    }
}

} // namespace app
