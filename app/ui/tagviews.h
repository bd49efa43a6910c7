// The list view of the tag panels: a click on a row's image, a double click or a released space
// bar toggles a tag; dropped fonts land on the tag under the mouse.
#pragma once

#include "app/ui/groupsframe.h"
#include "app/ui/organisinghost.h"
#include "app/ui/tagframe.h"

#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>

#include <functional>

namespace app {

// Turns mouse, keyboard and drop events into the callbacks below and changes no tag itself. An
// unset callback switches its gesture off, except ValidSelected, whose absence allows the drop.
class TTagListView : public QListView {
public:
    TTagListView(TTagListModel& aModel, QWidget* aParent) : QListView(aParent), fModel(aModel) {
        setModel(&aModel);
        setItemDelegate(new TCaptionWithCountDelegate(this));
        setUniformItemSizes(true);
        setIconSize(QSize(16, 16));
    }
    std::function<void(TTagListEntry& aEntry, bool aCtrl)> OnImageClick;
    std::function<void(bool aCtrl)> OnToggle;
    std::function<void(TTagListEntry& aEntry, const foundation::TCardinalList& aFontIds)> OnFontsDropped;
    // Selected fonts the font list reports as valid; a drop needs one.
    std::function<int()> ValidSelected;

protected:
    void mousePressEvent(QMouseEvent* aEvent) override {
        // Kept for mouseDoubleClickEvent, which reports the Ctrl state of the press before it.
        fCtrl = aEvent->modifiers() & Qt::ControlModifier;
        // The base class goes first, so the selection has been handled before OnImageClick runs.
        QListView::mousePressEvent(aEvent);
        if (aEvent->button() == Qt::RightButton || !OnImageClick) return;
        const QModelIndex index = indexAt(aEvent->position().toPoint());
        TTagListEntry* entry = fModel.Entry(index);
        // The image zone is the icon width plus 6 pixels: with 16 pixel icons, offsets 0 to 21
        // from the row's left edge count and 22 does not.
        if (entry && aEvent->position().x() < visualRect(index).left() + iconSize().width() + 6)
            OnImageClick(*entry, fCtrl);
    }
    void mouseDoubleClickEvent(QMouseEvent* aEvent) override {
        QListView::mouseDoubleClickEvent(aEvent);
        if (OnToggle && indexAt(aEvent->position().toPoint()).isValid()) OnToggle(fCtrl);
    }
    void keyReleaseEvent(QKeyEvent* aEvent) override {
        // Auto-repeat also sends releases, so skipping them makes a held space bar toggle once.
        if (aEvent->key() == Qt::Key_Space && !aEvent->isAutoRepeat() && OnToggle) {
            OnToggle(aEvent->modifiers() & Qt::ControlModifier);
            return;
        }
        QListView::keyReleaseEvent(aEvent);
    }
    void dragEnterEvent(QDragEnterEvent* aEvent) override {
        // Only the data format is tested on entry; dragMoveEvent then decides for each position,
        // so a drag may start between tags.
        if (OnFontsDropped && aEvent->mimeData()->hasFormat(kFontIdsMimeType))
            aEvent->acceptProposedAction();
        else
            aEvent->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* aEvent) override {
        const bool onTag = fModel.Entry(indexAt(aEvent->position().toPoint())) != nullptr;
        if (OnFontsDropped && onTag && aEvent->mimeData()->hasFormat(kFontIdsMimeType) &&
            (!ValidSelected || ValidSelected() > 0)) {
            aEvent->setDropAction(Qt::CopyAction);
            aEvent->accept();
        } else {
            aEvent->ignore();
        }
    }
    void dropEvent(QDropEvent* aEvent) override {
        TTagListEntry* entry = fModel.Entry(indexAt(aEvent->position().toPoint()));
        const foundation::TCardinalList ids = DecodeIds(aEvent->mimeData()->data(kFontIdsMimeType));
        // The payload is decoded again at the drop, and one without ids is refused before the
        // callback runs.
        if (!entry || ids.empty() || !OnFontsDropped) {
            aEvent->ignore();
            return;
        }
        aEvent->setDropAction(Qt::CopyAction);
        aEvent->accept();
        OnFontsDropped(*entry, ids);
    }

private:
    TTagListModel& fModel;
    bool fCtrl = false;
};

} // namespace app
