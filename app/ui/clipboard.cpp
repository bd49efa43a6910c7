/*
 * Moves font ids through the clipboard as one flat list whose last two values are the action and
 * the source group. Copy and cut append them through Put, and paste strips them in reverse order,
 * so the two sides must change together.
 */
#include "app/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace app {

bool ReadGroupFontsPayload(const std::string& aBytes, foundation::TCardinalList& aFontIds, int32_t& aAction,
                           uint32_t& aSourceGroup) {
    // Read aside: a list cut short is partly filled before the reader notices.
    foundation::TCardinalList list;
    if (!list.DeSerialize(aBytes) || list.size() < 2) return false;
    // Cutting fonts 11 and 12 from group 7 arrives as {11, 12, 2, 7}: 7 and then 2 come off the
    // end, leaving the ids. Two values alone give an empty id list.
    aSourceGroup = list.back();
    list.pop_back();
    aAction = int32_t(list.back());
    list.pop_back();
    aFontIds = std::move(list);
    return true;
}

QClipboard* TLX4ClipBoard::Board() const {
    if (fClipboard) return fClipboard;
    // QGuiApplication::clipboard() needs a GUI application, so without one the result is null and
    // callers have to test for it.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

void TLX4ClipBoard::Put(foundation::TCardinalList& aFontIds, uint32_t aAction, uint32_t aSourceGroup) {
    aFontIds.push_back(aAction);
    aFontIds.push_back(aSourceGroup);
    QClipboard* board = Board();
    if (!board) return;
    const std::string payload = aFontIds.Serialize();
    auto* data = new QMimeData;
    data->setData(kGroupFontsMimeType, QByteArray(payload.data(), qsizetype(payload.size())));
    // The clipboard takes ownership of data, so it must not be deleted here.
    board->setMimeData(data);
}

void TLX4ClipBoard::CopyGroupFonts(foundation::TCardinalList& aFontIds) { Put(aFontIds, gfaCopy, 0); }

void TLX4ClipBoard::CutGroupFonts(foundation::TCardinalList& aFontIds, uint32_t aCurrentGroup) {
    Put(aFontIds, gfaCut, aCurrentGroup);
}

void TLX4ClipBoard::PasteGetGroupFonts(foundation::TCardinalList& aFontIds, int32_t& aAction,
                                       uint32_t& aSourceGroup) {
    QClipboard* board = Board();
    if (!board) return;
    const QMimeData* data = board->mimeData();
    if (!data || !data->hasFormat(kGroupFontsMimeType)) return;
    const QByteArray bytes = data->data(kGroupFontsMimeType);
    ReadGroupFontsPayload(std::string(bytes.constData(), size_t(bytes.size())), aFontIds, aAction, aSourceGroup);
}

bool TLX4ClipBoard::HasGroupFonts() const {
    QClipboard* board = Board();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    // Tests the format alone; the bytes are not read until a paste.
    return data && data->hasFormat(kGroupFontsMimeType);
}

TLX4ClipBoard& LX4ClipBoard() {
    static TLX4ClipBoard instance;
    return instance;
}

} // namespace app
