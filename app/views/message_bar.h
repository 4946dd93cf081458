#pragma once

#include <QLabel>

#include <chrono>

#include "base/seams/timers.h"

namespace korvalt {

// The one message line at the bottom of the window, above every open sheet. A new message
// replaces the one shown; each stays 4 seconds. Texts show as plain text, whatever they hold.
class MessageBar : public QLabel {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kShowTime{4};

    MessageBar(Timers& timers, QWidget* parent);
    ~MessageBar() override;

    void showMessage(const QString& message);
    void dismiss();
    // The message shown; empty when none is.
    QString message() const { return isVisible() ? text() : QString(); }

    // Places the bar at the bottom centre of its parent.
    void reposition();

  Q_SIGNALS:
    // Every message as it is shown, also one that a later message replaces at once.
    void messageShown(const QString& message);

  private:
    Timers& timers_;
    TimerId hideTimer_ = 0;
};

}  // namespace korvalt
