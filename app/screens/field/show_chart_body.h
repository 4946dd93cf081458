#pragma once

#include <QWidget>

#include "app/field/show_chart_view.h"
#include "app/texts/ui_copy.h"

class QVBoxLayout;

namespace korvalt {

// The play stage's body while a Show chart is on, in place of the map: the view's charts in a
// column sharing the height, the hunt summary (140 px high) under them, or the view's message
// centred. The charts carry their own titles, so neither the Show banner nor the playback bar
// of the map stage comes along. Built anew from the view at each rebuild of the screen.
class ShowChartBody : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kBackground = 0xFF121212;

    explicit ShowChartBody(QWidget* parent = nullptr);

    void setView(const ShowChartView& view, const UiCopy& copy);

  private:
    QWidget* content_ = nullptr;
    QVBoxLayout* column_;
};

}  // namespace korvalt
