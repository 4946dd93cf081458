#pragma once

#include <QLabel>

#include <chrono>

#include "base/seams/timers.h"

namespace korvalt {

// The one message line at the bottom of the window, above every open sheet. A new message
// replaces the one shown; each stays 4 seconds. Texts show as plain text, whatever they hold.
//
// A failure (showFailure) is not replaced by the ordinary messages that follow it: for its 4
// seconds it stays on the first line and the latest of them shows on the line below, so a
// failure is never lost behind a message that a step after it shows at once. A newer failure
// replaces it.
class MessageBar : public QLabel {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kShowTime{4};

    MessageBar(Timers& timers, QWidget* parent);
    ~MessageBar() override;

    void showMessage(const QString& message);
    void showFailure(const QString& message);
    void dismiss();
    // The message shown, a failure and the message after it on two lines; empty when none is.
    QString message() const { return isVisible() ? text() : QString(); }

    // Places the bar at the bottom centre of its parent.
    void reposition();

  Q_SIGNALS:
    // Every message as it is shown, also one that a later message replaces at once.
    void messageShown(const QString& message);

  private:
    void showLines();

    Timers& timers_;
    // The failure still within its time, and the latest ordinary message within its own.
    QString failure_;
    QString latest_;
    TimerId failureTimer_ = 0;
    TimerId latestTimer_ = 0;
};

}  // namespace korvalt
