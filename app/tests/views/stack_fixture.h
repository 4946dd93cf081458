#pragma once

#include <gtest/gtest.h>

#include <QPalette>
#include <QTest>

#include "app/tests/support/ui_test_harness.h"
#include "app/views/message_bar.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/seams/clock.h"
#include "base/seams/timers.h"

namespace korvalt {

// A screen stack of 384 × 800 over a white home screen, on fake time: the narrow window the
// field sheets are measured in (the main window itself is at least 640 × 480).
class StackFixture : public ::testing::Test {
  protected:
    StackFixture() : home_(new Screen), stack_(timers_, home_) {
        home_->setObjectName(QStringLiteral("home"));
        home_->setAutoFillBackground(true);
        QPalette white = home_->palette();
        white.setColor(QPalette::Window, Qt::white);
        home_->setPalette(white);
        stack_.resize(384, 800);
        stack_.show();
        ui_test::settle();
    }

    // The widget a real click at `at` (in stack coordinates) lands on, clicked.
    void clickAt(QPoint at) {
        QWidget* target = stack_.childAt(at);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&stack_, at));
        ui_test::settle();
    }

    QImage picture() { return stack_.grab().toImage(); }

    QRect panelRect() const {
        auto* route = stack_.overlays().top();
        return route != nullptr ? route->panel()->geometry() : QRect();
    }

    FakeClock clock_;
    FakeTimers timers_{&clock_};
    Screen* home_;
    ScreenStack stack_;
};

// Each channel of `color` within `tolerance` of (r, g, b).
inline ::testing::AssertionResult near(QColor color, int r, int g, int b, int tolerance = 2) {
    if (std::abs(color.red() - r) <= tolerance && std::abs(color.green() - g) <= tolerance &&
        std::abs(color.blue() - b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << color.red() << ", " << color.green() << ", " << color.blue()
           << ") is not near (" << r << ", " << g << ", " << b << ")";
}

}  // namespace korvalt
