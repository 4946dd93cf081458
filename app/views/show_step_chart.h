#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "app/view_models/show_step_chart_layout.h"

class QPainter;

namespace korvalt {

// The legend's text widths in the charts' font at 10 px, on lines 1.1 times that high.
ChartTextMeasure showStepLegendMeasure();

// The whole Show step chart on `size`: the dark panel with title, caption and legend, and the
// plot under them. A pure function of its input.
void paintShowStepChart(QPainter& painter, const ShowStepChartInput& input, const QSizeF& size);

// Where the plot canvas sits in a chart of `size`: under the title, caption and legend, inside
// the panel's padding. The plot layout's coordinates are relative to its top-left corner.
QRectF showStepChartPlotArea(const ShowStepChartInput& input, const QSizeF& size);

// The Show step chart as a widget that fills the space it is given and paints its input anew on
// every update.
class ShowStepChart : public QWidget {
  public:
    explicit ShowStepChart(ShowStepChartInput input, QWidget* parent = nullptr);

    const ShowStepChartInput& input() const { return input_; }
    void setInput(ShowStepChartInput input);

    QSize sizeHint() const override { return {400, 300}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void describe();
    ShowStepChartInput input_;
};

}  // namespace korvalt
