#include "app/views/landmark_hunt_summary_table.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/view_models/landmark_hunt_summary_cells.h"
#include "app/views/qt_text.h"
#include "app/views/show_chart_painting.h"

namespace korvalt {

namespace {

constexpr int kTextSize = 12;

// Counts and measures line up on the right, names and states on the left; headings follow
// their cells.
Qt::Alignment alignmentOf(int column) {
    return Qt::AlignVCenter | (column >= 2 ? Qt::AlignRight : Qt::AlignLeft);
}

QTableWidget* buildTable(const HuntSummaryCells& cells, QWidget* parent) {
    const int columns = static_cast<int>(cells.headings.size());
    auto* table = new QTableWidget(static_cast<int>(cells.rows.size()), columns, parent);
    table->setObjectName(QStringLiteral("huntSummaryTable"));
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->setStyleSheet(QStringLiteral(
        "QTableWidget { background-color: #121212; color: #FFFFFF; gridline-color: #2C2C2C;"
        " border: none; }"
        "QHeaderView { background-color: #1A1A1A; border: none; }"
        "QHeaderView::section { background-color: #1A1A1A; color: #FFFFFF; border: none;"
        " border-bottom: 1px solid #3A3A3A; padding: 6px 12px; font-weight: 700; }"
        "QTableWidget::item { padding: 0 12px; }"
        "QTableCornerButton::section { background-color: #1A1A1A; border: none; }"
        "QScrollBar { background: #121212; border: none; }"
        "QScrollBar:horizontal { height: 8px; } QScrollBar:vertical { width: 8px; }"
        "QScrollBar::handle { background: #5E6B64; border-radius: 4px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"));
    QFont font = table->font();
    font.setPixelSize(kTextSize);
    table->setFont(font);
    table->horizontalHeader()->setFont(font);

    QStringList headings;
    for (const std::string& h : cells.headings) {
        headings << qs(h);
    }
    table->setHorizontalHeaderLabels(headings);
    for (int c = 0; c < columns; ++c) {
        table->horizontalHeaderItem(c)->setTextAlignment(alignmentOf(c));
    }
    for (int r = 0; r < static_cast<int>(cells.rows.size()); ++r) {
        const auto& row = cells.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c) {
            const HuntSummaryCell& cell = row[static_cast<std::size_t>(c)];
            auto* item = new QTableWidgetItem(qs(cell.text));
            item->setTextAlignment(alignmentOf(c));
            if (cell.color) {
                item->setForeground(chartColor(*cell.color));
            }
            table->setItem(r, c, item);
        }
    }
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setDefaultSectionSize(32);
    return table;
}

}  // namespace

LandmarkHuntSummaryTable::LandmarkHuntSummaryTable(const std::vector<LandmarkHuntSummaryRow>& rows,
                                                   const UiCopy& copy, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("landmarkHuntSummaryTable"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const HuntSummaryCells cells = landmarkHuntSummaryCells(rows, copy);
    if (cells.rows.empty()) {
        auto* empty = new QLabel(qs(cells.empty), this);
        empty->setObjectName(QStringLiteral("huntSummaryEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        QFont font = empty->font();
        font.setPixelSize(kTextSize);
        empty->setFont(font);
        empty->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 138);"));
        layout->addWidget(empty);
        return;
    }
    layout->addWidget(buildTable(cells, this));
}

}  // namespace korvalt
