#include "app/views/overlay_host.h"

#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>

#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

// A dialog's content with a fixed preferred and least size.
class SizedDialogContent : public QWidget {
  public:
    SizedDialogContent(QSize preferred, QSize least) : preferred_(preferred), least_(least) {}
    QSize sizeHint() const override { return preferred_; }
    QSize minimumSizeHint() const override { return least_; }

  private:
    QSize preferred_;
    QSize least_;
};

class CentredDialogTest : public StackFixture {};

// A centred dialog's panel is its content's preferred width with the panel's own edges added
// (within the dialog's least and most width and the window's room), and as tall as the content
// with its edges: the content inside gets just the size it asked for, and no scroll bar.
TEST_F(CentredDialogTest, ACentredDialogFitsItsContentInsideThePanelsEdges) {
    stack_.resize(1000, 700);
    ui_test::settle();
    // Edges of 10 left and right and 6 top and bottom, as a frame or padding would give.
    constexpr int kSide = 10;
    constexpr int kTopBottom = 6;
    struct Case {
        const char* what;
        QSize preferred;
        int leastWidth;
        int contentWidth;  // what the content gets
    };
    const Case cases[] = {
        {"a preferred width between the bounds", {400, 150}, 200, 400},
        {"a narrow content widened to the least dialog", {150, 90}, 100, 280 - 2 * kSide},
        {"a wide content held to the widest dialog", {700, 120}, 300, 560 - 2 * kSide},
        {"a least width above the widest dialog", {620, 110}, 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayOptions options;
        options.placement = OverlayPlacement::centred;
        options.darkSurface = false;
        OverlayRoute* route = stack_.overlays().open(home_, options, [](std::any) {});
        route->panel()->setContentsMargins(kSide, kTopBottom, kSide, kTopBottom);
        auto* content = new SizedDialogContent(c.preferred, {c.leastWidth, 40});
        route->setContent(content);
        ui_test::settle();

        const QRect panel = route->panel()->geometry();
        EXPECT_EQ(content->width(), c.contentWidth);
        EXPECT_EQ(panel.width(), c.contentWidth + 2 * kSide);
        EXPECT_EQ(content->height(), c.preferred.height());
        EXPECT_EQ(panel.height(), c.preferred.height() + 2 * kTopBottom);
        EXPECT_EQ(panel.center(), QRect(0, 0, 1000, 700).center());
        auto* scroll = route->panel()->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        route->dismiss();
        ui_test::settle();
    }
}

}  // namespace
}  // namespace korvalt
