#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <set>
#include <string>
#include <vector>

#include "app/view_models/isom_palette_model.h"
#include "app/view_models/isom_symbol_pictures.h"

namespace korvalt {

// The roles the palette's delegates read.
enum IsomPaletteRole {
    kIsomCodeRole = Qt::UserRole + 1,  // the symbol's code; invalid for an empty cell
    kIsomHasImageRole,
};

// The picture table: one column per category, one symbol per row, empty cells below a short
// column.
class IsomPaletteTableModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    using QAbstractTableModel::QAbstractTableModel;
    void reset(const IsomPaletteModel& model);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    struct Cell {
        std::string code;
        bool hasImage = false;
    };
    std::vector<std::vector<Cell>> columns_;
    int rows_ = 0;
};

// The name list: one row per shown symbol.
class IsomPaletteListModel final : public QAbstractListModel {
    Q_OBJECT

  public:
    using QAbstractListModel::QAbstractListModel;
    void reset(const IsomPaletteModel& model);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<IsomPaletteRow> rows_;
};

// Paints a symbol's picture (and, for the name list, its name) with the run's pictures. A
// picture still loading repaints its view when it arrives.
class IsomPaletteDelegate final : public QStyledItemDelegate {
    Q_OBJECT

  public:
    enum class Kind { tableCell, nameRow };
    IsomPaletteDelegate(Kind kind, IsomSymbolPictures& pictures, QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    IsomPictureState resolve(const std::string& code, bool hasImage) const;
    // Placeholders are the same for every repaint of a code: drawn once per run, then copied.
    void paintPicture(QPainter& painter, const QRectF& box, const IsomPictureState& state,
                      const std::string& code) const;

    Kind kind_;
    IsomSymbolPictures& pictures_;
    QWidget* view_;
    // Codes whose answer this view already waits for, so repaints add no more waiters.
    mutable std::set<std::string> waiting_;
};

}  // namespace korvalt
