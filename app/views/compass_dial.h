#pragma once

#include <QColor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "base/seams/timers.h"

class QPainter;

namespace korvalt {

// What the dial shows.
struct CompassDialInputs {
    std::optional<double> headingDeg;  // none: the needle points up
    double size = 0;
    QRgb borderColor = 0xFF43A047;
    std::optional<double> mapNorthDeg;  // none: no map-north arrow

    bool operator==(const CompassDialInputs&) const = default;
};

// Paints the dial into the square (0, 0, size, size): a white disc with a coloured ring, the
// needle turned by the heading, the centre dot and the map-north arrow. A pure function of its
// inputs, so the widget, the benchmarks and the golden pictures draw the same dial.
void paintCompassDial(QPainter& painter, const CompassDialInputs& inputs);

// The compass dial of the top bar: a square that draws paintCompassDial and reports a tap and a
// long press (held 400 ms; on the desktop a right click counts as one too).
class CompassDial : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kLongPress{400};

    CompassDial(Timers& timers, QWidget* parent = nullptr);
    ~CompassDial() override;

    void setInputs(const CompassDialInputs& inputs);
    const CompassDialInputs& inputs() const { return inputs_; }
    void setActions(std::function<void()> onTap, std::function<void()> onLongPress);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void cancelPress();

    Timers& timers_;
    CompassDialInputs inputs_;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    TimerId pressTimer_ = 0;
    bool pressed_ = false;
    bool longPressFired_ = false;
};

}  // namespace korvalt
