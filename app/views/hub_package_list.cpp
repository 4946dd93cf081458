/*
 * Turns packages into three-line rows and draws them with one or two text buttons that exist only
 * as painted rectangles. The model builds the row texts when the list is set, and the delegate's
 * paint reads them by row number. Painting and hit testing both ask buttonRect, so a click lands
 * on what was drawn as long as both get the same row rectangle. A hit leaves as a signal with the
 * row number, which the receiver looks up in the model again.
 */
#include "app/views/hub_package_list.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "app/hub/hub_values.h"
#include "app/views/qt_text.h"

namespace korvalt {

namespace {

constexpr int kButtonGap = 8;
constexpr int kPad = 10;

}  // namespace

// Fills rows_ in the order of items_, so one row number fits both; item() and rowText() index them
// without a bounds check and depend on that. The reset pair tells attached views to drop the old
// rows.
void HubPackageModel::setItems(std::vector<LkKvtItem> items, const LocalZone& zone) {
    beginResetModel();
    items_ = std::move(items);
    rows_.clear();
    rows_.reserve(items_.size());
    for (const LkKvtItem& item : items_) {
        std::string details = lkItemTimeText(item.createdAt, zone) + " \u00B7 " + item.packageKind;
        if (item.scenarioId) {
            details += " \u00B7 " + *item.scenarioId;
        }
        rows_.push_back({qs(item.displayTitle()), qs(details), qs(layersSummary(item))});
    }
    endResetModel();
}

int HubPackageModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HubPackageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& r = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return r.title + QLatin1Char('\n') + r.details + QLatin1Char('\n') + r.layers;
    }
    return {};
}

HubPackageDelegate::HubPackageDelegate(QString continueLabel, QString materialLabel,
                                       bool withMaterial, QObject* parent)
    : QStyledItemDelegate(parent),
      continueLabel_(std::move(continueLabel)),
      materialLabel_(std::move(materialLabel)),
      withMaterial_(withMaterial) {}

// The label is measured in bold because paint draws it bold; the extra 16 pixels leave 8 on each
// side of the centred text.
int HubPackageDelegate::buttonWidth(const QString& label) const {
    QFont font;
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(label) + 16;
}

// Places buttons from the right edge inwards. For a row at (0, 0) of 400 by 64, right starts at
// 399 - 10 = 389 and y is 18. A material button 100 wide covers 290 to 389; right then becomes
// 281, so a continue button 80 wide covers 202 to 281, with 8 free pixels between.
QRect HubPackageDelegate::buttonRect(const QRect& row, int button) const {
    const int h = 28;
    const int y = row.top() + (row.height() - h) / 2;
    int right = row.right() - kPad;
    if (withMaterial_) {
        const int w = buttonWidth(materialLabel_);
        if (button == 1) {
            return QRect(right - w + 1, y, w, h);
        }
        right -= w + kButtonGap;
    } else if (button == 1) {
        // An empty rectangle contains no point, so a button that is not offered cannot be hit.
        return {};
    }
    const int w = buttonWidth(continueLabel_);
    return QRect(right - w + 1, y, w, h);
}

void HubPackageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The cast is unchecked: the view must use a HubPackageModel directly, not a proxy over it.
    const auto* model = static_cast<const HubPackageModel*>(index.model());
    const HubPackageModel::Row& row = model->rowText(index.row());
    painter->save();
    const QRect r = option.rect;
    if (index.row() % 2 == 1) {
        painter->fillRect(r, QColor(0xF3, 0xF7, 0xFB));
    }
    const QRect first = buttonRect(r, withMaterial_ ? 1 : 0);
    const QRect cont = buttonRect(r, 0);
    // The text ends 10 pixels before the leftmost button. On a very narrow row the width is held
    // at 0 rather than going negative.
    const int textRight = std::min(first.left(), cont.left()) - kPad;
    const QRect text(r.left() + kPad, r.top() + 6, std::max(0, textRight - r.left() - kPad),
                     r.height() - 12);
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetrics bm(bold);
    const QFontMetrics fm(option.font);
    // A 64-pixel row leaves 52 for text, so each line gets 17 and the last pixel stays unused.
    const int line = text.height() / 3;
    painter->setFont(bold);
    painter->setPen(QColor(0x1A, 0x1C, 0x1A));
    painter->drawText(QRect(text.left(), text.top(), text.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      bm.elidedText(row.title, Qt::ElideRight, text.width()));
    painter->setFont(option.font);
    painter->setPen(QColor(0x55, 0x5F, 0x59));
    painter->drawText(QRect(text.left(), text.top() + line, text.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(row.details, Qt::ElideRight, text.width()));
    painter->drawText(QRect(text.left(), text.top() + 2 * line, text.width(), line),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(row.layers, Qt::ElideRight, text.width()));
    painter->setFont(bold);
    painter->setPen(QColor(0x15, 0x65, 0xC0));
    painter->drawText(cont, Qt::AlignCenter, continueLabel_);
    if (withMaterial_) {
        painter->drawText(buttonRect(r, 1), Qt::AlignCenter, materialLabel_);
    }
    painter->setPen(QColor(0xDD, 0xE3, 0xEA));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

QSize HubPackageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

bool HubPackageDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (buttonRect(option.rect, 0).contains(at)) {
        Q_EMIT continueClicked(index.row());
        return true;
    }
    if (withMaterial_ && buttonRect(option.rect, 1).contains(at)) {
        Q_EMIT materialClicked(index.row());
        return true;
    }
    return false;
}

}  // namespace korvalt
