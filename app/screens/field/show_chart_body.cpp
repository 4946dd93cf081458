/*
 * Shows a view handed in whole as one dark column: a centred message, charts and a hunt summary.
 * The constructor makes the lasting frame, that is the background and the outer layout, and
 * setView() then replaces the single child inside it, so nothing of the previous view stays
 * behind. Message, charts and summary are tested separately, and whatever the view holds is
 * stacked in that order.
 */
#include "app/screens/field/show_chart_body.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/views/landmark_hunt_summary_table.h"
#include "app/views/show_step_chart.h"
#include "app/views/show_time_chart.h"

namespace korvalt {

ShowChartBody::ShowChartBody(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("showChartBody"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    // fromRgba keeps the alpha byte, 0xFF here, so the fill is opaque. It shows only because
    // autoFillBackground is on.
    dark.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(dark);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(8, 8, 8, 8);
    column_->setSpacing(8);
}

void ShowChartBody::setView(const ShowChartView& view, const UiCopy& copy) {
    // The charts are cheap to make and the view changes as a whole, so the column is replaced.
    delete content_;
    // On the first call content_ is null, which delete accepts; on later calls the deletion also
    // takes the old widget out of column_.
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("showChartColumn"));
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (view.message) {
        auto* message = new QLabel(QString::fromStdString(*view.message), content_);
        message->setObjectName(QStringLiteral("showChartMessage"));
        message->setTextFormat(Qt::PlainText);
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 15px; padding: 24px;"));
        layout->addWidget(message, 1);
    }
    for (const ShowChartView::Chart& chart : view.charts) {
        QWidget* widget = std::visit(
            [&](const auto& input) -> QWidget* {
                using In = std::decay_t<decltype(input)>;
                // The branch is chosen at compile time for each alternative of Chart; a type added
                // to the variant would fall to ShowStepChart.
                if constexpr (std::is_same_v<In, ShowTimeChartInput>) {
                    return new ShowTimeChart(input, content_);
                } else {
                    return new ShowStepChart(input, content_);
                }
            },
            chart);
        widget->setObjectName(QStringLiteral("showChart"));
        layout->addWidget(widget, 1);
    }
    if (view.huntTitle) {
        auto* title = new QLabel(QString::fromStdString(*view.huntTitle), content_);
        title->setObjectName(QStringLiteral("huntSummaryTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
        layout->addWidget(title);
        auto* table = new LandmarkHuntSummaryTable(view.huntRows, copy, content_);
        // Fixed height and no stretch: the charts, each with stretch 1, divide equally what the
        // title and table leave.
        table->setFixedHeight(static_cast<int>(ShowChartView::kHuntTableHeight));
        layout->addWidget(table);
    }
    column_->addWidget(content_, 1);
}

}  // namespace korvalt
