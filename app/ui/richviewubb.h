// The bracket markup of the dialogs that show formatted text ("[h1]Title[/h1]", "[a=address]link
// [/a]", "[j=command]...[/j]", "[br]", "[li]", "[hr]", "[control=name]") and the document it
// builds: lines of text items in the numbered styles of the shared rich-text style, rules and
// embedded controls, with links numbered in document order from 0.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace app {

class TStringStack {
public:
    void Push(const std::string& aString) { fItems.push_back(aString); }
    std::string Pop();
    std::string Peek() const { return fItems.empty() ? std::string() : fItems.back(); }
    bool Empty() const { return fItems.empty(); }
    void Clear() { fItems.clear(); }
    size_t Count() const { return fItems.size(); }

private:
    std::vector<std::string> fItems;
};

// Text styles the parser uses.
inline constexpr int kStyleBody = 0, kStyleHeading1 = 1, kStyleHeading2 = 2, kStyleLink = 4;

struct TRichItem {
    enum class TKind { Text, Rule, Control };
    TKind Kind = TKind::Text;
    std::string Text;
    int Style = kStyleBody;
    int Link = -1; // link number of a link's text
    QWidget* Control = nullptr;
};

struct TRichLine {
    std::vector<TRichItem> Items;
};

class TRichDocument {
public:
    void Clear() { Lines.clear(); }
    // Starts a new line with the text.
    void AddNL(const std::string& aText, int aStyle, int aLink = -1);
    // Appends the text to the current line (a first line when there is none).
    void Add(const std::string& aText, int aStyle, int aLink = -1);
    void AddBreak();
    void AddControl(QWidget* aControl);
    // Lines joined by "\n"; a rule reads "---" and a control "[control]".
    std::string PlainText() const;

    std::vector<TRichLine> Lines;
    // The number the next link gets; the host sets it to 0 before parsing.
    int LinkCounter = 0;
};

class TRichUBBParser {
public:
    using TOnNeedControl = std::function<QWidget*(const std::string& aName)>;
    using TOnRegisterURL = std::function<void(int aURLID, const std::string& aURL)>;

    explicit TRichUBBParser(TRichDocument* aRichView) : fRichView(aRichView) {}
    void LoadFromString(const std::string& aContent) { fContent = aContent; }
    void Parse();

    TOnNeedControl OnNeedControl;
    TOnRegisterURL OnRegisterURL;

private:
    void AddText(const std::string& aText, int aStyle, int aLink = -1);
    void OpenTag(const std::string& aTag);
    void CloseTag(const std::string& aTag);
    void CloseLink();

    TRichDocument* fRichView;
    std::string fContent;
    TStringStack fStack;
    std::string fBuffer;
    bool fElemOpen = false;
    bool fNeedNewline = false;
};

} // namespace app
