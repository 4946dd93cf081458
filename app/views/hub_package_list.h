#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

#include "app/services/account/lk_kvt_item.h"
#include "base/local_zone.h"

namespace korvalt {

// The packages of the personal account as rows of three lines: title; time, kind and scenario;
// the layer line. Text is computed once when the list is set, so scrolling only paints.
class HubPackageModel : public QAbstractListModel {
    Q_OBJECT

  public:
    struct Row {
        QString title;
        QString details;
        QString layers;
    };

    explicit HubPackageModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    void setItems(std::vector<LkKvtItem> items, const LocalZone& zone);
    const LkKvtItem& item(int row) const { return items_[static_cast<std::size_t>(row)]; }
    const Row& rowText(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    std::vector<LkKvtItem> items_;
    std::vector<Row> rows_;
};

// Paints a package row with its text buttons at the right and reports clicks on them.
class HubPackageDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 64;

    HubPackageDelegate(QString continueLabel, QString materialLabel, bool withMaterial,
                       QObject* parent = nullptr);

    // Where the continue (0) and the as-material (1) button of a row sit.
    QRect buttonRect(const QRect& row, int button) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  Q_SIGNALS:
    void continueClicked(int row);
    void materialClicked(int row);

  private:
    int buttonWidth(const QString& label) const;

    QString continueLabel_;
    QString materialLabel_;
    bool withMaterial_;
};

}  // namespace korvalt
