#pragma once

#include <QWidget>

#include "app/field/show_chart_view.h"
#include "app/texts/ui_copy.h"

class QVBoxLayout;

namespace korvalt {

class ShowModeBanner;

// The play stage's body while a Show chart is on: the Show banner, then the view's charts in a
// column sharing the height, the hunt summary (140 px high) under them, or the view's message
// centred. Built anew from the view at each rebuild of the screen.
class ShowChartBody : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kBackground = 0xFF121212;

    explicit ShowChartBody(QWidget* parent = nullptr);

    void setView(const ShowChartView& view, const UiCopy& copy,
                 const std::optional<std::string>& bannerTitle);

  private:
    ShowModeBanner* banner_;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_;
};

}  // namespace korvalt
