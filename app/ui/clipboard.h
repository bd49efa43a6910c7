// Fonts cut or copied for a group: the catalogue ids of the fonts, the kind of action and, for a
// cut, the group the fonts came from, on the system clipboard under a format of the program's own.
#pragma once

#include "foundation/cardinallist.h"

#include <cstdint>
#include <string>

class QClipboard;

namespace app {

// The format's registered name, and the MIME type that carries it.
inline constexpr const char* kGroupFontsFormatName = "LX4GroupFonts";
inline constexpr const char* kGroupFontsMimeType = "application/x-lettrix-lx4groupfonts";

enum TGroupFontsAction : int32_t { gfaCopy = 1, gfaCut = 2 };

// The payload is the ids followed by the action and the source group, as the list's wire form.
// False for bytes that are no such list or hold fewer than two values; the outputs are then
// left as they were.
bool ReadGroupFontsPayload(const std::string& aBytes, foundation::TCardinalList& aFontIds, int32_t& aAction,
                           uint32_t& aSourceGroup);

class TLX4ClipBoard {
public:
    // aClipboard null: the application's clipboard, looked up at each use.
    explicit TLX4ClipBoard(QClipboard* aClipboard = nullptr) : fClipboard(aClipboard) {}

    // Appends 1 and 0 to aFontIds and replaces the clipboard's content by them.
    void CopyGroupFonts(foundation::TCardinalList& aFontIds);
    // Appends 2 and aCurrentGroup and replaces the clipboard's content by them.
    void CutGroupFonts(foundation::TCardinalList& aFontIds, uint32_t aCurrentGroup);
    // Replaces aFontIds by the ids on the clipboard and gives its action and source group. Without
    // readable data of the format the list and both outputs stay as they were, so callers start
    // the action at a value that is neither 1 nor 2.
    void PasteGetGroupFonts(foundation::TCardinalList& aFontIds, int32_t& aAction, uint32_t& aSourceGroup);
    // Whether the clipboard holds the format (the Paste commands ask).
    bool HasGroupFonts() const;

private:
    QClipboard* Board() const;
    // Appends the action and the source group to aFontIds and puts the list on the clipboard.
    void Put(foundation::TCardinalList& aFontIds, uint32_t aAction, uint32_t aSourceGroup);

    QClipboard* fClipboard;
};

// The program's one instance.
TLX4ClipBoard& LX4ClipBoard();

} // namespace app
