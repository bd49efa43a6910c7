/*
 * Shows the properties of several fonts side by side as a two-level tree, with a property name
 * column and one column per compared font. TFontInfoFrame owns the comparison, and the model,
 * header, tree and delegate keep a reference to the frame and read rows, texts and lock states
 * through it. A new selection, a drop, a lock click or a notification goes to the comparison,
 * whose OnChanged callback then updates column visibility, cell data, row heights and row tints in
 * that order. Two flags, fLoadingLayout and fMovingColumns, tell changes made by code from changes
 * made by the user, since the header emits the same signals for both. Stop ends the subscriptions
 * and must run while the services in the context still exist.
 */
#include "app/preview/panels/fontinfo.h"

#include "app/client/changenotifier.h"
#include "app/client/conversions.h"
#include "app/client/settings.h"
#include "app/client/tagmanager.h"
#include "app/preview/panels/fontlistdrag.h"
#include "app/ui/layoutmanager.h"
#include "app/ui/organisinghost.h"
#include "app/ui/resources.h"
#include "app/ui/shared.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace app {

using namespace fontinfo;

namespace {

// Logical column 0 holds the property names and 1 to kFontColumns hold fonts. A logical number
// stays with its column when the user drags it, while a place is the column's position from left
// to right. PlaceOf turns the first into the second, and item lookups take a place.
constexpr int kColumns = TFontComparison::kFontColumns + 1;
const QColor kEqualColor(192, 220, 192);
const QColor kDifferColor(255, 204, 204);
constexpr int kDrawFlags = Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignVCenter;

QString Q(const std::string& aText) {
    return QString::fromStdString(aText);
}

} // namespace

// ---- model: the sections at the top, their properties below them

class TInfoModel : public QAbstractItemModel {
public:
    TInfoModel(TFontInfoFrame& aFrame, QObject* aParent) : QAbstractItemModel(aParent), fFrame(aFrame) {
        const auto& rows = fFrame.Comparison().Rows();
        fParent.assign(rows.size(), -1);
        fPosition.assign(rows.size(), 0);
        // A property belongs to the nearest section above it. For the rows section, property,
        // property, section, property this gives fSections {0, 3}, fChildren {{1, 2}, {4}},
        // fParent {-1, 0, 0, -1, 3} and fPosition {0, 0, 1, 1, 0}. A property ahead of the first
        // section joins no child list, so index() cannot reach it.
        for (int n = 0; n < int(rows.size()); ++n) {
            if (rows[size_t(n)].NodeType == ntSection) {
                fPosition[size_t(n)] = int(fSections.size());
                fSections.push_back(n);
                fChildren.emplace_back();
            } else if (!fSections.empty()) {
                fParent[size_t(n)] = fSections.back();
                fPosition[size_t(n)] = int(fChildren.back().size());
                fChildren.back().push_back(n);
            }
        }
    }
    int Node(const QModelIndex& aIndex) const { return aIndex.isValid() ? int(aIndex.internalId()) : -1; }
    const TSummaryNode* NodeOf(const QModelIndex& aIndex) const {
        const int n = Node(aIndex);
        return n < 0 ? nullptr : &fFrame.Comparison().Rows()[size_t(n)];
    }
    // The row inside an index counts from the node's own parent, not from the top of the list, so
    // it comes from fPosition. aNode must be a valid row number, as nothing is checked here.
    QModelIndex IndexOf(int aNode, int aColumn = 0) const {
        return createIndex(fPosition[size_t(aNode)], aColumn, quintptr(aNode));
    }
    const std::vector<int>& Sections() const { return fSections; }

    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent) const override {
        if (aColumn < 0 || aColumn >= kColumns || aRow < 0) return {};
        if (!aParent.isValid())
            return aRow < int(fSections.size()) ? createIndex(aRow, aColumn, quintptr(fSections[size_t(aRow)]))
                                                : QModelIndex();
        const int parent = Node(aParent);
        // A node with a parent is a property, and properties are leaves.
        if (fParent[size_t(parent)] >= 0) return {};
        // For a section, fPosition is also its slot in fChildren, because both lists grow together
        // in the constructor.
        const auto& children = fChildren[size_t(fPosition[size_t(parent)])];
        return aRow < int(children.size()) ? createIndex(aRow, aColumn, quintptr(children[size_t(aRow)]))
                                           : QModelIndex();
    }
    QModelIndex parent(const QModelIndex& aChild) const override {
        const int n = Node(aChild);
        if (n < 0 || fParent[size_t(n)] < 0) return {};
        return IndexOf(fParent[size_t(n)]);
    }
    int rowCount(const QModelIndex& aParent) const override {
        if (!aParent.isValid()) return int(fSections.size());
        // By Qt's convention children hang from column 0 alone, so the other cells of a section
        // report none.
        if (aParent.column() != 0) return 0;
        const int n = Node(aParent);
        return fParent[size_t(n)] < 0 ? int(fChildren[size_t(fPosition[size_t(n)])].size()) : 0;
    }
    int columnCount(const QModelIndex&) const override { return kColumns; }
    QVariant data(const QModelIndex& aIndex, int aRole) const override {
        const TSummaryNode* node = NodeOf(aIndex);
        if (!node) return {};
        if (aRole == Qt::DisplayRole) {
            if (aIndex.column() == 0) return Q(fFrame.Label(*node));
            // Section rows carry text in the name column alone; their font cells stay empty.
            if (node->NodeType != ntProperty) return {};
            const int place = fFrame.Comparison().PlaceOf(aIndex.column());
            return Q(fFrame.Comparison().FieldText(place, node->Field));
        }
        return {};
    }
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override {
        if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole) return {};
        if (aSection == 0) return QStringLiteral("Property");
        return Q(fFrame.Comparison().Caption(fFrame.Comparison().PlaceOf(aSection)));
    }
    // The invalid index stands for the empty area around the rows. It accepts drops too, so fonts
    // can be dropped below the last row.
    Qt::ItemFlags flags(const QModelIndex& aIndex) const override {
        return aIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled
                                : Qt::ItemIsDropEnabled;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    // Announces new texts without a model reset, which would lose the collapsed sections, the
    // selection and the scroll position. The two corners of dataChanged must share a parent, so
    // the sections are announced one by one and the children of each section as a block of their
    // own.
    void Changed() {
        if (fSections.empty()) return;
        emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
        for (size_t s = 0; s < fSections.size(); ++s) {
            emit dataChanged(IndexOf(fSections[s], 0), IndexOf(fSections[s], kColumns - 1));
            const auto& children = fChildren[s];
            if (!children.empty())
                emit dataChanged(IndexOf(children.front(), 0), IndexOf(children.back(), kColumns - 1));
        }
    }

private:
    TFontInfoFrame& fFrame;
    // Row numbers of the sections, in display order.
    std::vector<int> fSections;
    std::vector<std::vector<int>> fChildren;
    // Both are indexed by row number. fParent holds the row number of the owning section, or -1;
    // fPosition holds the position among siblings.
    std::vector<int> fParent, fPosition;
};

// ---- header: the font columns' lock pins

class TInfoHeader : public QHeaderView {
public:
    TInfoHeader(TFontInfoFrame& aFrame, QWidget* aParent) : QHeaderView(Qt::Horizontal, aParent), fFrame(aFrame) {
        setMouseTracking(true);
        setSectionsMovable(true);
        setFirstSectionMovable(false);
        setSectionsClickable(true);
        setHighlightSections(false);
        setStretchLastSection(false);
    }
    int PinSize() const {
        return fFrame.RatingImages() ? fFrame.RatingImages()->Size() : 16;
    }
    // The font column's place when it shows a pin (places 1 to 4).
    int PinPlace(int aLogical) const {
        if (aLogical <= 0) return 0;
        const int place = fFrame.Comparison().PlaceOf(aLogical);
        // The last place has no pin, and 0 means "no pin" to the callers, which is unambiguous
        // because font places start at 1.
        return place >= 1 && place < TFontComparison::kFontColumns ? place : 0;
    }
    QRect PinRect(const QRect& aSection) const {
        const int size = PinSize();
        // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a section from
        // x = 0 to 99 and a pin of 16, the pin ends at pixel 97 - kTextMargin. In a header 24 high
        // it starts 4 below the top.
        return QRect(aSection.right() - TFontInfoFrame::kTextMargin - 2 - size + 1,
                     aSection.top() + (aSection.height() - size) / 2, size, size);
    }
    QRect SectionRect(int aLogical) const {
        return QRect(sectionViewportPosition(aLogical), 0, sectionSize(aLogical), height());
    }
    // The column whose pin is under the point, or -1.
    int PinAt(const QPoint& aPos) const {
        const int logical = logicalIndexAt(aPos);
        if (logical < 0 || !PinPlace(logical)) return -1;
        return PinRect(SectionRect(logical)).contains(aPos) ? logical : -1;
    }

protected:
    // Sections without a pin use the stock painting. The others are drawn in two steps, background
    // then label, so that the label can be given a narrower rectangle and its text does not run
    // under the pin.
    void paintSection(QPainter* aPainter, const QRect& aRect, int aLogical) const override {
        const int place = PinPlace(aLogical);
        if (!place) {
            QHeaderView::paintSection(aPainter, aRect, aLogical);
            return;
        }
        QStyleOptionHeader option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, aLogical);
        option.rect = aRect;
        if (isEnabled()) option.state |= QStyle::State_Enabled;
        if (window()->isActiveWindow()) option.state |= QStyle::State_Active;
        // While the pointer is over the pin, the pin is highlighted in place of the section, to
        // show which of the two a click would reach.
        if (fHotSection == aLogical && fHotPin < 0) option.state |= QStyle::State_MouseOver;
        aPainter->save();
        style()->drawControl(QStyle::CE_HeaderSection, &option, aPainter, this);
        const QRect pin = PinRect(aRect);
        QStyleOptionHeader label = option;
        label.rect = aRect.adjusted(0, 0, -(pin.width() + TFontInfoFrame::kTextMargin + 2), 0);
        style()->drawControl(QStyle::CE_HeaderLabel, &label, aPainter, this);
        const bool locked = fFrame.Comparison().ItemAt(place).Locked();
        // The three images of a set follow each other as normal, hot and pressed, so the state is
        // added to the set's first image. Pressed wins over hot.
        const int state = fPressedPin == aLogical ? 2 : fHotPin == aLogical ? 1 : 0;
        const int image = (locked ? TFontInfoFrame::kLockedPinImage : TFontInfoFrame::kPinImage) + state;
        if (const TImageList* images = fFrame.RatingImages(); images && image < images->Count()) {
            // Our icon set draws one pin for all six images: an open pin is shown faint, so that
            // locked and unlocked columns differ at a glance.
            aPainter->setOpacity(locked ? 1.0 : state == 0 ? 0.35 : 0.7);
            aPainter->drawImage(pin.topLeft() + QPoint(state == 2 ? 1 : 0, state == 2 ? 1 : 0), images->Image(image));
        } else {
            // Without a usable image a circle stands in for the pin: filled when locked, outlined
            // when open.
            aPainter->setRenderHint(QPainter::Antialiasing);
            aPainter->setPen(palette().color(QPalette::ButtonText));
            aPainter->setBrush(locked ? palette().color(QPalette::ButtonText) : Qt::transparent);
            aPainter->drawEllipse(pin.adjusted(3, 3, -3, -3));
        }
        aPainter->restore();
    }
    void mouseMoveEvent(QMouseEvent* aEvent) override {
        const QPoint pos = aEvent->position().toPoint();
        const int section = logicalIndexAt(pos);
        const int pin = PinAt(pos);
        // Repaints when the hovered section or pin changes, not on each mouse move. The section
        // just left is repainted as well, to remove its highlight.
        if (section != fHotSection || pin != fHotPin) {
            const int old = fHotSection;
            fHotSection = section;
            fHotPin = pin;
            if (old >= 0) updateSection(old);
            if (section >= 0) updateSection(section);
        }
        // The base class never saw the press on the pin, so it is not given the moves that follow
        // it either.
        if (fPressedPin >= 0) return;
        QHeaderView::mouseMoveEvent(aEvent);
    }
    void leaveEvent(QEvent* aEvent) override {
        const int old = fHotSection;
        fHotSection = fHotPin = -1;
        if (old >= 0) updateSection(old);
        QHeaderView::leaveEvent(aEvent);
    }
    void mousePressEvent(QMouseEvent* aEvent) override {
        const QPoint pos = aEvent->position().toPoint();
        if (aEvent->button() == Qt::LeftButton && PinAt(pos) >= 0) {
            fPressedPin = PinAt(pos);
            updateSection(fPressedPin);
            return;
        }
        // The middle button acts on release, anywhere in a section that has a pin, so its press is
        // consumed here.
        if (aEvent->button() == Qt::MiddleButton) return;
        QHeaderView::mousePressEvent(aEvent);
    }
    void mouseReleaseEvent(QMouseEvent* aEvent) override {
        const QPoint pos = aEvent->position().toPoint();
        if (aEvent->button() == Qt::LeftButton && fPressedPin >= 0) {
            const int pressed = fPressedPin;
            // Cleared before the repaint so that the pin is drawn released. The lock toggles if
            // the button comes up over the same pin; moving off it first cancels the click.
            fPressedPin = -1;
            updateSection(pressed);
            if (PinAt(pos) == pressed) fFrame.ToggleLock(PinPlace(pressed));
            return;
        }
        if (aEvent->button() == Qt::MiddleButton) {
            // Outside the sections logicalIndexAt returns -1, for which PinPlace gives 0, and
            // nothing toggles.
            if (const int place = PinPlace(logicalIndexAt(pos))) fFrame.ToggleLock(place);
            return;
        }
        QHeaderView::mouseReleaseEvent(aEvent);
    }

private:
    TFontInfoFrame& fFrame;
    // Logical columns, or -1 for none. fHotPin is either -1 or equal to fHotSection.
    int fHotSection = -1, fHotPin = -1, fPressedPin = -1;
};

// ---- the tree: tints, drops

class TInfoTree : public QTreeView {
public:
    TInfoTree(TFontInfoFrame& aFrame, QWidget* aParent) : QTreeView(aParent), fFrame(aFrame) {}

protected:
    void resizeEvent(QResizeEvent* aEvent) override {
        // The base class runs first so that the viewport has its new width when the columns are
        // fitted to it.
        QTreeView::resizeEvent(aEvent);
        fFrame.FitSingleColumn();
    }
    // The tint goes down before the cells, which the delegate paints without a background unless
    // selected, so it shows through. It spans the viewport rather than the columns, so it also
    // covers the space right of the last column. Rows in another compare state stay untinted.
    void drawRow(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override {
        const auto* model = static_cast<const TInfoModel*>(this->model());
        if (const TSummaryNode* node = model->NodeOf(aIndex)) {
            const QRect row(0, aOption.rect.top(), viewport()->width(), aOption.rect.height());
            if (node->Compare == ntEqual) aPainter->fillRect(row, kEqualColor);
            if (node->Compare == ntLargerThan || node->Compare == ntLesserThan) aPainter->fillRect(row, kDifferColor);
        }
        QTreeView::drawRow(aPainter, aOption, aIndex);
    }
    // Asks the drag's source widget first and falls back to the ids in the MIME data. A decoded
    // list is cut to its first kFontColumns ids, as there are no more columns to fill.
    foundation::TCardinalList DraggedIds(const QDropEvent* aEvent) const {
        foundation::TCardinalList ids = FontListDragIds(aEvent->source(), TFontComparison::kFontColumns);
        if (ids.empty() && aEvent->mimeData()->hasFormat(kFontIdsMimeType)) {
            ids = DecodeIds(aEvent->mimeData()->data(kFontIdsMimeType));
            if (ids.size() > size_t(TFontComparison::kFontColumns)) ids.resize(TFontComparison::kFontColumns);
        }
        return ids;
    }
    void dragEnterEvent(QDragEnterEvent* aEvent) override {
        if (DraggedIds(aEvent).empty()) {
            aEvent->ignore();
            return;
        }
        // Forces a copy whatever the source proposed, so a source offering a move is not told that
        // its fonts were moved away.
        aEvent->setDropAction(Qt::CopyAction);
        aEvent->accept();
    }
    void dragMoveEvent(QDragMoveEvent* aEvent) override {
        aEvent->setDropAction(Qt::CopyAction);
        aEvent->accept();
    }
    void dropEvent(QDropEvent* aEvent) override {
        const foundation::TCardinalList ids = DraggedIds(aEvent);
        if (ids.empty()) {
            aEvent->ignore();
            return;
        }
        aEvent->setDropAction(Qt::CopyAction);
        aEvent->accept();
        const int logical = header()->logicalIndexAt(aEvent->position().toPoint().x());
        // Places are counted by visual position, so the logical column under the pointer is
        // converted. If the user dragged column 4 to second position, a drop on it goes to place
        // 2. A drop on the name column or right of the columns passes 0, meaning no particular
        // column.
        fFrame.DropFonts(ids, logical > 0 ? header()->visualIndex(logical) : 0);
    }

private:
    TFontInfoFrame& fFrame;
};

// ---- cells

class TInfoDelegate : public QStyledItemDelegate {
public:
    TInfoDelegate(TFontInfoFrame& aFrame, QObject* aParent) : QStyledItemDelegate(aParent), fFrame(aFrame) {}

    void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override {
        const auto* model = static_cast<const TInfoModel*>(aIndex.model());
        const TSummaryNode* node = model->NodeOf(aIndex);
        if (!node) return;
        const QWidget* view = aOption.widget;
        const bool selected = aOption.state & QStyle::State_Selected;
        const bool focused = view && view->hasFocus();
        // The colour group follows keyboard focus, so a selection in an unfocused tree is drawn in
        // the inactive colours.
        const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
        aPainter->save();
        if (selected) aPainter->fillRect(aOption.rect, aOption.palette.color(group, QPalette::Highlight));
        aPainter->setPen(aOption.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        QFont font = aOption.font;
        const QRect rect = aOption.rect.adjusted(TFontInfoFrame::kTextMargin, 1, -TFontInfoFrame::kTextMargin, -1);
        if (aIndex.column() == 0) {
            font.setBold(node->NodeType == ntSection);
            aPainter->setFont(font);
            // A tall row keeps its label on its first line, beside the first line of its values.
            const QFontMetrics metrics(font);
            // The cell rectangle has lost one pixel at the top and one at the bottom, so 2 is
            // taken from the default height to match it. In a row of default height the label is
            // therefore centred as usual.
            const QRect line(rect.left(), rect.top(), rect.width(),
                             std::max(metrics.height(), fFrame.DefaultRowHeight() - 2));
            const QString label = metrics.elidedText(Q(fFrame.Label(*node)), Qt::ElideRight, rect.width());
            aPainter->drawText(node->NodeType == ntSection ? rect : line, kDrawFlags, label);
            aPainter->restore();
            return;
        }
        aPainter->setFont(font);
        if (node->NodeType == ntProperty) {
            TFontComparison& comparison = fFrame.Comparison();
            const int place = comparison.PlaceOf(aIndex.column());
            service::TFontSummary* summary = comparison.ItemAt(place).Summary();
            const QFontMetrics metrics(font);
            if (IsListField(node->Field)) {
                int y = rect.top();
                for (const std::string& line : GetSummaryFieldLines(summary, node->Field)) {
                    const QRect lineRect(rect.left(), y, rect.width(), metrics.height());
                    aPainter->drawText(lineRect, kDrawFlags,
                                       metrics.elidedText(Q(line), Qt::ElideRight, rect.width()));
                    y += metrics.height();
                }
            } else if (node->Field == sfRating) {
                if (summary) DrawRatingImages(*aPainter, rect, int(summary->FontStatus.Rating), selected);
            } else {
                const QString text = Q(comparison.FieldText(place, node->Field));
                if (IsMultiLineField(node->Field)) {
                    // Wrapped text is not elided, so clipping keeps a long value out of the
                    // neighbouring cells and rows. The restore() at the end removes the clip.
                    aPainter->setClipRect(rect);
                    aPainter->drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
                } else {
                    aPainter->drawText(rect, kDrawFlags, metrics.elidedText(text, Qt::ElideRight, rect.width()));
                }
            }
        }
        aPainter->restore();
    }
    // The width comes from the first line of the text and is capped at 600, so that one long value
    // cannot ask for a huge column. The height is that of the whole row and so is the same for its
    // cells.
    QSize sizeHint(const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override {
        const auto* model = static_cast<const TInfoModel*>(aIndex.model());
        const int node = model->Node(aIndex);
        if (node < 0) return {};
        QFont font = aOption.font;
        const TSummaryNode& row = fFrame.Comparison().Rows()[size_t(node)];
        font.setBold(aIndex.column() == 0 && row.NodeType == ntSection);
        const QString text = aIndex.column() == 0 ? Q(fFrame.Label(row)) : aIndex.data().toString();
        const int width = QFontMetrics(font).horizontalAdvance(text.section('\n', 0, 0)) + 2 * TFontInfoFrame::kTextMargin;
        return {std::min(width, 600), fFrame.RowHeight(node)};
    }

private:
    void DrawRatingImages(QPainter& aPainter, const QRect& aRect, int aRating, bool aSelected) const {
        const TImageList* images = fFrame.RatingImages();
        // Without images the rating is written as a number.
        if (!images) {
            aPainter.drawText(aRect, kDrawFlags, QString::number(aRating));
            return;
        }
        TSharedModule::DrawRating(aPainter, images, aRect, Qt::AlignLeft, aRating, aSelected);
    }

    TFontInfoFrame& fFrame;
};

// ---- the frame

TFontInfoFrame::TFontInfoFrame(TFontInfoContext aContext, QWidget* aParent)
    : QFrame(aParent), fContext(aContext), fComparison(aContext.Summaries) {
    setObjectName("FontInfoFrame");
    fComparison.TextContext().LocalTimeOffset = LocalTimeOffset();
    const QString decimal = QLocale::system().decimalPoint();
    // The text context holds the separator as a single char, so it is replaced only by one ASCII
    // character. A comma (44) is taken, while the Arabic decimal separator (1643) leaves the
    // context's own value in place.
    if (decimal.size() == 1 && decimal[0].unicode() < 128) fComparison.TextContext().DecimalSeparator = char(decimal[0].unicode());
    if (TLettrixTagManager* tags = fContext.TagManager)
        fComparison.TextContext().IdsToStrings = [tags](std::string& aText, foundation::TCardinalList& aIds) {
            return tags->IdsToStrings(aText, aIds);
        };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    vdtInformation = new TInfoTree(*this, this);
    vdtInformation->setObjectName("vdtInformation");
    fModel = new TInfoModel(*this, vdtInformation);
    fHeader = new TInfoHeader(*this, vdtInformation);
    vdtInformation->setHeader(fHeader);
    // The header has no sections until a model is set, so the widths and hidden states below must
    // come after this call. They also come before the resize signal is connected, so they do not
    // start a save.
    vdtInformation->setModel(fModel);
    vdtInformation->setItemDelegate(new TInfoDelegate(*this, vdtInformation));
    // Lists and wrapped texts make rows of different heights; with uniform heights the tree would
    // apply one row's height to the rest.
    vdtInformation->setUniformRowHeights(false);
    vdtInformation->setSelectionBehavior(QAbstractItemView::SelectRows);
    vdtInformation->setSelectionMode(QAbstractItemView::SingleSelection);
    vdtInformation->setAllColumnsShowFocus(true);
    vdtInformation->setRootIsDecorated(true);
    vdtInformation->setAcceptDrops(true);
    vdtInformation->viewport()->setAcceptDrops(true);
    vdtInformation->setDropIndicatorShown(false);
    vdtInformation->setDragDropMode(QAbstractItemView::DropOnly);
    vdtInformation->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    vdtInformation->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    vdtInformation->setContextMenuPolicy(Qt::CustomContextMenu);
    vdtInformation->setTextElideMode(Qt::ElideRight);
    layout->addWidget(vdtInformation);

    fHeader->resizeSection(0, kPropertyWidth);
    for (int c = 1; c < kColumns; ++c) {
        fHeader->resizeSection(c, kFontWidth);
        fHeader->setSectionHidden(c, true);
    }
    vdtInformation->expandAll();

    acCopyToClipboard = new QAction("&Copy to Clipboard", this);
    acCopyToClipboard->setObjectName("acCopyToClipboard");
    acCopyToClipboard->setToolTip("Copy text to the clipboard");
    acCopyToClipboard->setStatusTip("Copy text to the clipboard");
    acCopyToClipboard->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to focus inside the tree, so the usual copy key keeps working in other
    // widgets of the window.
    acCopyToClipboard->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    vdtInformation->addAction(acCopyToClipboard);
    connect(acCopyToClipboard, &QAction::triggered, this, [this] { CopyToClipboard(); });
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(acCopyToClipboard);
    connect(vdtInformation, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& aPos) { PopupMenu1->popup(vdtInformation->viewport()->mapToGlobal(aPos)); });

    fComparison.OnChanged = [this] { ComparisonChanged(); };
    // The comparison has already changed its own order when it reports a column as moved to the
    // end. The flag keeps sectionMoved from reading the header back into the comparison and from
    // starting a save.
    fComparison.OnColumnMoved = [this](int aColumn) {
        fMovingColumns = true;
        fHeader->moveSection(fHeader->visualIndex(aColumn), kColumns - 1);
        fMovingColumns = false;
    };
    connect(fHeader, &QHeaderView::sectionResized, this, [this](int, int, int) {
        // Width changes made by code skip this handler, so whoever sets the flag must see to the
        // row heights itself.
        if (fLoadingLayout) return;
        RecalcNodeHeights();
        fSaveTimer.start();
    });
    connect(fHeader, &QHeaderView::sectionMoved, this, [this](int, int, int) {
        if (fMovingColumns) return;
        SyncOrderFromHeader();
        fSaveTimer.start();
    });
    // Dragging a divider emits a stream of resize signals. Each one restarts the timer, so the
    // widths are written once, 300 ms after the last change.
    fSaveTimer.setSingleShot(true);
    fSaveTimer.setInterval(300);
    connect(&fSaveTimer, &QTimer::timeout, this, [this] { SaveColumns(); });

    if (fContext.ChangeNotifier) {
        fUserDataId = fContext.ChangeNotifier->UserDataChanged().Add(
            [this](const std::string& aChanges) { UserDataChanged(aChanges); });
        fGroupChangeId = fContext.ChangeNotifier->GroupChange().Add([this](uint32_t, uint32_t) { Refresh(); });
    }
    if (fContext.Settings) fSettingsId = fContext.Settings->RegisterNotifier([this] { LoadInformationLayout(); });
    if (fContext.TagManager) {
        fContext.TagManager->AddChangeNotifier(TTagManagerChangedEvent::Of<&TFontInfoFrame::TagsChanged>(this));
        fTagsRegistered = true;
    }
    ReinitDPIAwareness();
    RecalcNodeHeights();
}

// Stop may already have run at shutdown, in which case it returns at once. The callbacks capture
// this frame and are cleared before its members go.
TFontInfoFrame::~TFontInfoFrame() {
    Stop();
    fComparison.OnChanged = nullptr;
    fComparison.OnColumnMoved = nullptr;
}

// Ends the subscriptions and detaches the comparison; a second call does nothing. The order
// matters: unregistering and SaveCollapse need the pointers in fContext, which is emptied last.
// After that the null checks in the load and save methods turn them into no-ops.
void TFontInfoFrame::Stop() {
    if (fStopped) return;
    fStopped = true;
    fSaveTimer.stop();
    if (fContext.ChangeNotifier) {
        fContext.ChangeNotifier->UserDataChanged().Remove(fUserDataId);
        fContext.ChangeNotifier->GroupChange().Remove(fGroupChangeId);
    }
    if (fContext.Settings && fSettingsId) fContext.Settings->UnRegisterNotifier(fSettingsId);
    if (fTagsRegistered)
        fContext.TagManager->RemoveChangeNotifier(TTagManagerChangedEvent::Of<&TFontInfoFrame::TagsChanged>(this));
    fTagsRegistered = false;
    SaveCollapse();
    // No reply may reach the columns once the client modules are going.
    fComparison.Detach();
    fContext = {};
}

QTreeView* TFontInfoFrame::Tree() const {
    return vdtInformation;
}

void TFontInfoFrame::Loaded() {
    LoadInformationLayout();
    ReinitDPIAwareness();
}

// The names of the fields sfPanose2 to sfPanose10 depend on the family kind of the selected font.
// Entry 0 of fPanoseNames belongs to sfPanose2. When the list is empty or too short, the row's
// fixed text is used.
std::string TFontInfoFrame::Label(const TSummaryNode& aNode) const {
    if (aNode.NodeType == ntProperty && aNode.Field >= sfPanose2 && aNode.Field <= sfPanose10) {
        const size_t entry = size_t(aNode.Field - sfPanose2);
        if (entry < fPanoseNames.size()) return fPanoseNames[entry];
    }
    return aNode.Value;
}

void TFontInfoFrame::SetPanoseLabels(int aFamilyKind) {
    fPanoseNames = PanoseLabels(aFamilyKind);
}

void TFontInfoFrame::SetSelectedSummary(const service::TFontSummary* aSummary) {
    // Updates are off so that the new labels and the new values appear in one repaint. The labels
    // are set first, so a change callback from the comparison already finds them.
    vdtInformation->setUpdatesEnabled(false);
    if (aSummary && aSummary->FontInfo())
        SetPanoseLabels(aSummary->FontInfo()->fPanose.FamilyType);
    else
        fPanoseNames.clear();
    fComparison.SetSelectedSummary(aSummary);
    vdtInformation->setUpdatesEnabled(true);
}

void TFontInfoFrame::DropFonts(const foundation::TCardinalList& aFontIds, int aPlace) {
    fComparison.DropFonts(aFontIds, aPlace);
}

void TFontInfoFrame::Refresh() {
    if (!fStopped) fComparison.Refresh();
}

void TFontInfoFrame::TagsChanged(TLettrixTagManager*) {
    Refresh();
}

void TFontInfoFrame::UserDataChanged(const std::string& aChanges) {
    service::TChangeNotificationList changes;
    // A message that cannot be decoded is dropped and the columns stay as they are.
    try {
        changes.DeSerialize(aChanges);
    } catch (const foundation::Exception&) {
        return;
    }
    fComparison.UserDataChanged(changes);
}

// Columns come first because wrapped text is measured against their widths, and UpdateColumns
// changes widths with the resize handler switched off. ReCompare then measures the rows again.
void TFontInfoFrame::ComparisonChanged() {
    UpdateColumns();
    ReCompare();
}

void TFontInfoFrame::UpdateColumns() {
    // Hiding or showing a section emits sectionResized, which would otherwise lay out the rows
    // again for each column and save the widths.
    fLoadingLayout = true;
    for (int c = 1; c < kColumns; ++c)
        fHeader->setSectionHidden(c, !fComparison.Shown(c));
    fLoadingLayout = false;
    fModel->Changed();
    FitSingleColumn();
    fHeader->viewport()->update();
}

// When exactly one font column is shown, narrows the name column to its longest text and gives the
// font the rest of the width. With none or several shown, the widths stay as the user or the
// settings left them.
void TFontInfoFrame::FitSingleColumn() {
    if (!vdtInformation || !fHeader) return;
    int shown = -1, count = 0;
    for (int c = 1; c < kColumns; ++c)
        if (!fHeader->isSectionHidden(c)) {
            shown = c;
            ++count;
        }
    const int available = vdtInformation->viewport()->width();
    if (count != 1 || available <= 0) return;
    // The widest property name at its depth in the tree.
    const QFontMetrics metrics(vdtInformation->font());
    const QAbstractItemModel* model = vdtInformation->model();
    int names = 0;
    // A std::function, so that the lambda can call itself. With an indentation of 20, a section
    // name counts 20 extra pixels and a property name 40.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& aParent, int aDepth) {
        for (int r = 0; model && r < model->rowCount(aParent); ++r) {
            const QModelIndex index = model->index(r, 0, aParent);
            names = std::max(names, metrics.horizontalAdvance(index.data().toString()) +
                                        (aDepth + 1) * vdtInformation->indentation());
            walk(index, aDepth + 1);
        }
    };
    walk({}, 0);
    names += 2 * kTextMargin;
    // std::clamp requires its lower bound not to exceed the upper one; the inner min ensures that
    // even for a kPropertyWidth below 60.
    const int property = std::clamp(names, std::min(60, kPropertyWidth), kPropertyWidth);
    // These widths are computed, not chosen by the user, so they must not start a save.
    fLoadingLayout = true;
    fHeader->resizeSection(0, property);
    // In a narrow window the font column keeps at least half its normal width, and the tree
    // scrolls sideways instead.
    fHeader->resizeSection(shown, std::max(available - property, kFontWidth / 2));
    // The columns fill the width now: nothing is left scrolled out of sight.
    vdtInformation->horizontalScrollBar()->setValue(0);
    fLoadingLayout = false;
}

void TFontInfoFrame::ReCompare() {
    RecalcNodeHeights();
    fComparison.UpdateCompareStates();
    vdtInformation->viewport()->update();
}

// Scales with the screen but does not shrink below 96 dpi: at 144 dpi the base height grows by
// half, at 72 dpi it stays. A large font can still raise it, with 2 pixels for the cell's inset.
int TFontInfoFrame::DefaultRowHeight() const {
    const int scaled = kDefaultRowHeight * std::max(96, logicalDpiY()) / 96;
    return std::max(scaled, QFontMetrics(vdtInformation->font()).height() + 2);
}

// Returns the height the delegate needs for one font cell, without the inset. An empty column
// returns 0 and so does not affect the row.
int TFontInfoFrame::MeasureCell(int aColumn, const TSummaryNode& aNode) {
    const QFontMetrics metrics(vdtInformation->font());
    const int place = fComparison.PlaceOf(aColumn);
    service::TFontSummary* summary = fComparison.ItemAt(place).Summary();
    if (!summary) return 0;
    const int width = std::max(1, fHeader->sectionSize(aColumn) - 2 * kTextMargin);
    if (IsListField(aNode.Field)) return int(GetSummaryFieldLines(summary, aNode.Field).size()) * metrics.height();
    if (aNode.Field == sfRating) return fRatingImages ? fRatingImages->Size() : metrics.height();
    const QString text = Q(fComparison.FieldText(place, aNode.Field));
    // The rectangle is as wide as the cell's text area and practically unbounded in height, so the
    // result is the height of the wrapped text.
    if (IsMultiLineField(aNode.Field))
        return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap | Qt::AlignLeft, text).height();
    return metrics.height();
}

// Measures a row on first request and keeps the result, since the tree asks for sizes often and
// once per column. The tallest font cell decides, but not below the default: three list lines of
// 16 need 48 and, with the inset, 50.
int TFontInfoFrame::RowHeight(int aNode) {
    if (aNode < 0 || size_t(aNode) >= fComparison.Rows().size()) return DefaultRowHeight();
    if (fHeights.size() != fComparison.Rows().size()) fHeights.assign(fComparison.Rows().size(), -1);
    // This refers into fHeights, so nothing called while measuring may resize that vector.
    int& height = fHeights[size_t(aNode)];
    if (height >= 0) return height;
    const TSummaryNode& node = fComparison.Rows()[size_t(aNode)];
    height = DefaultRowHeight();
    if (node.NodeType == ntProperty) {
        int measured = 0;
        for (int c = 1; c < kColumns; ++c)
            measured = std::max(measured, MeasureCell(c, node));
        height = std::max(height, measured + 2);
    }
    return height;
}

// Call this after a change of values, widths, fonts or icon size. The cache is emptied first
// because the new layout asks for heights through sizeHint. The top row and the horizontal
// position are noted before the layout and restored after it; the horizontal one comes last, as
// scrollTo can move it too.
void TFontInfoFrame::RecalcNodeHeights() {
    fHeights.assign(fComparison.Rows().size(), -1);
    const QModelIndex top = vdtInformation->indexAt(QPoint(0, 0));
    const int left = vdtInformation->horizontalScrollBar()->value();
    vdtInformation->doItemsLayout();
    if (top.isValid()) vdtInformation->scrollTo(top, QAbstractItemView::PositionAtTop);
    vdtInformation->horizontalScrollBar()->setValue(left);
}

// Reads the order after the user dragged a column. If the header shows logical columns 0, 3, 1, 2,
// 4, 5, place 1 gets column 3, place 2 column 1, and so on. Slot 0 stays 0, as places start at 1.
// Hidden columns are included, so they keep their places.
void TFontInfoFrame::SyncOrderFromHeader() {
    std::array<int, TFontComparison::kFontColumns + 1> order{};
    int place = 1;
    for (int v = 0; v < kColumns; ++v) {
        const int logical = fHeader->logicalIndex(v);
        if (logical > 0 && place <= TFontComparison::kFontColumns) order[size_t(place++)] = logical;
    }
    fComparison.SetOrder(order);
    ComparisonChanged();
}

void TFontInfoFrame::CopyToClipboard() {
    const QModelIndexList rows = vdtInformation->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const TSummaryNode* node = fModel->NodeOf(rows.first());
    if (!node) return;
    const std::string text = fComparison.CopyText(*node);
    if (QClipboard* clipboard = QApplication::clipboard()) {
        // A row without text empties the clipboard, so a later paste does not bring back something
        // copied earlier.
        if (text.empty())
            clipboard->clear();
        else
            clipboard->setText(Q(text));
    }
}

void TFontInfoFrame::SaveColumns() {
    if (!fContext.Settings) return;
    TLayoutManager layouts(*fContext.Settings, nullptr);
    layouts.SaveColumns(vdtInformation, "fontinfo", cfWidth);
}

void TFontInfoFrame::LoadInformationLayout() {
    if (!fContext.Settings) return;
    // Applying stored widths emits sectionResized, which would save the widths just read. That
    // handler is skipped meanwhile, so the heights are recalculated at the end.
    fLoadingLayout = true;
    TLayoutManager layouts(*fContext.Settings, nullptr);
    layouts.LoadColumns(vdtInformation, "fontinfo", cfWidth);
    fLoadingLayout = false;
    LoadCollapse();
    RecalcNodeHeights();
}

// Writes the collapsed sections by their text, one per line, so the setting does not depend on row
// numbers. With nothing collapsed it writes an empty string, which LoadCollapse reads as an empty
// list.
void TFontInfoFrame::SaveCollapse() {
    if (!fContext.Settings) return;
    std::string text;
    for (int section : fModel->Sections())
        if (!vdtInformation->isExpanded(fModel->IndexOf(section)))
            text += fComparison.Rows()[size_t(section)].Value + "\r\n";
    fContext.Settings->WriteString("fontinfo", "sections.collapsed", text);
}

void TFontInfoFrame::LoadCollapse() {
    if (!fContext.Settings) return;
    std::string text;
    if (!fContext.Settings->ReadStringEx("fontinfo", "sections.collapsed", text)) return;
    // The text ends with a line break, so a plain split would give an empty last label;
    // SkipEmptyParts drops it. Sections not listed are left as they are, which is expanded after
    // construction.
    const QStringList labels = Q(text).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    for (int section : fModel->Sections())
        if (labels.contains(Q(fComparison.Rows()[size_t(section)].Value)))
            vdtInformation->collapse(fModel->IndexOf(section));
}

void TFontInfoFrame::ReinitDPIAwareness() {
    // Percent of 96 dpi, at least 100: 120 dpi gives 125, while 72 dpi gives 75 and is raised to
    // 100.
    const int scale = std::max(100, logicalDpiX() * 100 / 96);
    // The icon set belongs to the resource module and is only pointed to here. Rating cells and
    // header pins take their size from it, so the rows are measured and the header repainted
    // afterwards.
    fRatingImages = ResourceModule ? &ResourceModule->GetScaledIcons(scale, true) : nullptr;
    RecalcNodeHeights();
    fHeader->viewport()->update();
}

// A new style can bring another font, which makes the cached row heights stale.
void TFontInfoFrame::StyleChanged() {
    RecalcNodeHeights();
    update();
}

} // namespace app
