#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/view_models/busy_cover_model.h"

class QFrame;
class QLabel;
class QProgressBar;

namespace korvalt {

// Lies over a widget while its screen works aside: it dims the widget, says on a card in its
// middle what is happening, with a bar of the steps done when they are known (else a bar
// without an end), and takes the pointer and the keys, so nothing beneath can be used. It
// follows the widget's size and stays above the widget's other children.
//
// The cover is translucent, so a repaint of the cover repaints everything beneath it (a map
// frame among them). A step therefore repaints the bar alone, which is opaque, and at most once
// a frame: the steps of a long work come far faster than that.
class BusyCover : public QWidget {
    Q_OBJECT

  public:
    // Black at 55 %: the screen beneath stays recognisable, the card stands out on any of them.
    static constexpr QRgb kDim = 0x8C000000;
    static constexpr QRgb kCard = 0xFF1E2A24;

    // Hidden until it shows work; `covered` owns it.
    explicit BusyCover(QWidget* covered);
    ~BusyCover() override;

    // The least time between two repaints of the bar for its steps: one frame.
    static constexpr int kStepFrameMs = 16;
    // The longest a bar of steps stands still: a step that takes longer (a long write in one
    // piece) runs the bar without an end until the next step comes, so that no bar looks stuck.
    static constexpr int kStepWaitMs = 1000;

    // Says `text` with the bar of `steps`, which runs without an end until a step is done. A
    // cover that was down comes up over its widget and takes the keyboard. The bar shows a
    // step at once when it has shown none in the last frame, else with the next frame (the
    // latest step asked by then).
    void showWork(const QString& text, const std::optional<BusySteps>& steps);
    // Takes the cover down. The keyboard goes back to whoever had it before, when still shown,
    // else to `fallback`.
    void release(QWidget* fallback = nullptr);

    // A place on the covered widget that stays in the user's hands while the cover stands (the
    // field screen's Exit, which waits for the work): it is not dimmed, and a click on it goes
    // to `taken`. `where` says where it lies now, in the covered widget's coordinates (empty:
    // nowhere).
    void keepOpen(std::function<QRect()> where, std::function<void()> taken);

    QString text() const;
    // The steps the bar shows, or shows with the next frame; none while it runs without an end.
    std::optional<BusySteps> shownSteps() const;
    // A step was shown less than a frame ago: the steps asked meanwhile wait for the frame's end.
    bool holdingSteps() const { return stepFrame_.isActive(); }
    // The bar runs without an end: no step is known yet, or the last one came longer ago than
    // the longest standstill (kStepWaitMs unless set).
    bool barRuns() const;
    // Tests that count the bar's paints step by step set a standstill longer than they run.
    void setLongestStandstill(int ms) { stepWait_.setInterval(ms); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // Puts the steps asked last on the bar and holds the next ones for a frame.
    void showSteps();
    // Where the place kept open lies now; empty when there is none.
    QRect opening() const;

    QWidget* covered_;
    QFrame* card_;
    QLabel* text_;
    QProgressBar* bar_;
    QPointer<QWidget> focusBefore_;
    std::optional<BusySteps> steps_;
    bool stepsPending_ = false;
    // Runs for a frame after the bar shows steps; steps asked meanwhile wait for it.
    QTimer stepFrame_;
    // Since the bar last showed steps.
    QElapsedTimer stepShown_;
    // Runs while the bar shows steps; at its end the bar runs without an end.
    QTimer stepWait_;
    std::function<QRect()> openingAt_;
    std::function<void()> openingTaken_;
    // The pointer went down in the opening: its release there is a click on it.
    bool pressedInOpening_ = false;
};

}  // namespace korvalt
