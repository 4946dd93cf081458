#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "app/view_models/show_time_chart_layout.h"

class QPainter;

namespace korvalt {

// The whole Show time chart on `size`: the dark panel with its title and caption, and the plot
// under them. A pure function of its input.
void paintShowTimeChart(QPainter& painter, const ShowTimeChartInput& input, const QSizeF& size);

// Where the plot canvas sits in a chart of `size`: under the title and caption, inside the
// panel's padding. The plot layout's coordinates are relative to its top-left corner.
QRectF showTimeChartPlotArea(const ShowTimeChartInput& input, const QSizeF& size);

// The Show time chart as a widget that fills the space it is given and paints its input anew on
// every update.
class ShowTimeChart : public QWidget {
  public:
    explicit ShowTimeChart(ShowTimeChartInput input, QWidget* parent = nullptr);

    const ShowTimeChartInput& input() const { return input_; }
    void setInput(ShowTimeChartInput input);

    QSize sizeHint() const override { return {400, 300}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void describe();
    ShowTimeChartInput input_;
};

}  // namespace korvalt
