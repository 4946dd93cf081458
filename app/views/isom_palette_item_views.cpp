/*
 * Turns a palette model into table cells and list rows for Qt's item views and paints them. The
 * item models copy what they need in reset, so a later change to the palette shows only after
 * another reset. The delegate reads their roles, asks the shared pictures for a code's state and
 * paints it, with the name beside it in list rows. A picture still loading repaints the view once
 * it arrives; placeholder drawings come from one cache shared by all delegates.
 */
#include "app/views/isom_palette_item_views.h"

#include <QAbstractItemView>
#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/views/elided_lines.h"
#include "app/views/isom_symbol_placeholder_painter.h"

namespace korvalt {

namespace {

constexpr int kRowHeight = 56;
constexpr int kRowPadding = 6;
constexpr int kRowGap = 12;

// Drawn placeholders, shared by every palette of the run (the GUI thread's only). Bounded, so a
// huge catalogue cannot make it grow without end.
QCache<QString, QImage>& placeholderCache() {
    // Entries are inserted at the default cost of 1, so the limit is 4096 images whatever their
    // size, and the least recently used go first.
    static QCache<QString, QImage> cache(4096);
    return cache;
}

}  // namespace

void IsomPaletteTableModel::reset(const IsomPaletteModel& model) {
    beginResetModel();
    columns_.clear();
    rows_ = 0;
    for (const auto& column : model.columns()) {
        std::vector<Cell> cells;
        cells.reserve(column.symbols.size());
        for (const auto i : column.symbols) {
            cells.push_back({model.symbols()[i].code, model.symbols()[i].hasImage});
        }
        // All columns share one row count, so the longest decides: columns of 3 and 5 symbols give
        // 5 rows, and rows 3 and 4 of the first are empty cells.
        rows_ = std::max(rows_, static_cast<int>(cells.size()));
        columns_.push_back(std::move(cells));
    }
    endResetModel();
}

int IsomPaletteTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int IsomPaletteTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant IsomPaletteTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) {
        return {};
    }
    const auto& column = columns_[static_cast<std::size_t>(index.column())];
    // Inside the table but below the end of a short column: the invalid value marks the cell as
    // empty for flags and for painting.
    if (index.row() >= static_cast<int>(column.size())) {
        return {};
    }
    const Cell& cell = column[static_cast<std::size_t>(index.row())];
    switch (role) {
        case kIsomCodeRole:
            return QString::fromStdString(cell.code);
        case kIsomHasImageRole:
            return cell.hasImage;
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return QString::fromStdString(cell.code);
        default:
            return {};
    }
}

Qt::ItemFlags IsomPaletteTableModel::flags(const QModelIndex& index) const {
    // Filled cells are enabled but not selectable, and empty ones get no flags at all.
    return data(index, kIsomCodeRole).isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void IsomPaletteListModel::reset(const IsomPaletteModel& model) {
    beginResetModel();
    rows_ = model.nameRows();
    endResetModel();
}

int IsomPaletteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant IsomPaletteListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case kIsomCodeRole:
            return QString::fromStdString(row.code);
        case kIsomHasImageRole:
            return row.hasImage;
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(row.label);
        default:
            return {};
    }
}

IsomPaletteDelegate::IsomPaletteDelegate(Kind kind, IsomSymbolPictures& pictures, QWidget* view)
    : QStyledItemDelegate(view), kind_(kind), pictures_(pictures), view_(view) {}

IsomPictureState IsomPaletteDelegate::resolve(const std::string& code, bool hasImage) const {
    std::function<void()> onReady;
    // Only the first paint that finds a code loading leaves a callback; later ones pass an empty
    // function until the answer comes.
    if (!waiting_.contains(code)) {
        QPointer<QWidget> view(view_);
        const auto* self = this;
        onReady = [view, self, code] {
            // The answer can arrive after the palette is closed, so self is used only while the
            // view, this delegate's parent, still exists. Erasing the code lets the next paint
            // wait again if need be.
            if (view) {
                self->waiting_.erase(code);
                if (auto* items = qobject_cast<QAbstractItemView*>(view.data())) {
                    items->viewport()->update();
                }
            }
        };
    }
    IsomPictureState state = pictures_.resolve(code, hasImage, onReady);
    if (state.status == IsomPictureStatus::loading && onReady) {
        waiting_.insert(code);
    }
    return state;
}

void IsomPaletteDelegate::paintPicture(QPainter& painter, const QRectF& box,
                                       const IsomPictureState& state,
                                       const std::string& code) const {
    const bool placeholder = state.status == IsomPictureStatus::mapIcon ||
                             state.status == IsomPictureStatus::brokenImage;
    if (!placeholder) {
        paintIsomSymbolPicture(painter, box, state, code, true);
        return;
    }
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Width and pixel ratio are in the key, so a screen with another scale gets a new image
    // instead of a stretched one. The code goes in last, so a percent sign within it isn't taken
    // for a place marker.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(static_cast<int>(state.status))
                            .arg(box.width())
                            .arg(ratio)
                            .arg(QString::fromStdString(code));
    QImage* cached = placeholderCache().object(key);
    if (cached == nullptr) {
        // Rounded up to whole device pixels so the edge isn't cut off: a box 33 wide at ratio 1.5
        // needs 49.5, so the image is 50 wide.
        const int side = static_cast<int>(std::ceil(box.width() * ratio));
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintIsomSymbolPicture(p, QRectF(0, 0, box.width(), box.width()), state, code, true);
        // The painter must let go of the image before it is moved into the cache.
        p.end();
        cached = new QImage(std::move(image));
        // The cache owns the image from here. An entry of cost 1 fits the limit, so the pointer is
        // still valid for the draw below.
        placeholderCache().insert(key, cached);
    }
    painter.drawImage(box.topLeft(), *cached);
}

void IsomPaletteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QVariant code = index.data(kIsomCodeRole);
    if (!code.isValid()) {
        return;
    }
    const std::string text = code.toString().toStdString();
    const IsomPictureState state = resolve(text, index.data(kIsomHasImageRole).toBool());
    const QRect r = option.rect;
    painter->save();
    if (kind_ == Kind::tableCell) {
        const double picture = IsomPaletteModel::kTablePicture;
        paintPicture(*painter,
                     QRectF(r.x() + (r.width() - picture) / 2, r.y() + (r.height() - picture) / 2,
                            picture, picture),
                     state, text);
    } else {
        const double picture = IsomPaletteModel::kRowPicture;
        if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(r, QColor(255, 255, 255, 18));
        }
        paintPicture(
            *painter,
            QRectF(r.x() + kRowPadding, r.y() + (r.height() - picture) / 2, picture, picture),
            state, text);
        const int textLeft = r.x() + kRowPadding + static_cast<int>(picture) + kRowGap;
        // The right edge of a QRect is its last pixel: a row 300 wide at 0 ends at 299, so with a
        // 40 pixel picture the text starts at 58 and gets 299 - 58 - 6 = 235.
        const QRect textBox(textLeft, r.y(), r.right() - textLeft - kRowPadding, r.height());
        painter->setFont(option.font);
        painter->setPen(QColor(0xFF, 0xFF, 0xFF));
        painter->drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                          elideToLines(index.data(Qt::DisplayRole).toString(), option.font,
                                       textBox.width(), IsomPaletteModel::kNameLines));
    }
    painter->restore();
}

QSize IsomPaletteDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    if (kind_ == Kind::tableCell) {
        return {IsomPaletteModel::kTableCell, IsomPaletteModel::kTableCell};
    }
    return {200, kRowHeight};
}

}  // namespace korvalt
