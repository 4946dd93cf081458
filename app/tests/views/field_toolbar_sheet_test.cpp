/*
 * Checks sheets that hang under the field toolbar: their size and colours, the barrier around
 * them, the ways they close and how they stack. open shows a sheet whose button closes it with a
 * number, and each completion lands in results_, as that number or as nullopt for a dismissal.
 * Comparing the whole of results_ therefore also shows that a sheet reported once and in the right
 * order.
 */
#include "app/views/field_toolbar_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

class FieldToolbarSheetTest : public StackFixture {
  protected:
    // Opens a sheet whose content has a "close with 7" button; records every completion.
    void open(FieldSheetOptions options, int contentHeight = 120, int value = 7) {
        showFieldToolbarSheet<int>(
            *home_,
            [contentHeight, value](const SheetCloser<int>& closer) {
                // Made without a parent and returned, so the sheet that receives it has to place
                // it in its own widget tree.
                auto* content = new QWidget;
                content->setFixedHeight(contentHeight);
                auto* layout = new QVBoxLayout(content);
                layout->setContentsMargins(16, 12, 16, 16);
                auto* label = new QLabel(QStringLiteral("Sheet content"), content);
                layout->addWidget(label);
                auto* button = new QPushButton(QStringLiteral("Close with %1").arg(value), content);
                // The value is part of the name, so the buttons of two stacked sheets can be told
                // apart.
                button->setObjectName(QStringLiteral("close%1").arg(value));
                // closer is captured by value, because the reference given to the builder need not
                // outlive this call while the click comes later. With content as the context
                // object, the connection ends when the content is destroyed.
                QObject::connect(button, &QPushButton::clicked, content,
                                 [closer, value] { closer.close(value); });
                layout->addWidget(button);
                layout->addStretch(1);
                return content;
            },
            options, [this](std::optional<int> result) { results_.push_back(result); });
        ui_test::settle();
    }

    void clickButton(const QString& name) {
        auto* button = ui_test::findByName<QPushButton>(&stack_, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        ui_test::settle();
    }

    std::vector<std::optional<int>> results_;
};

TEST_F(FieldToolbarSheetTest, HangsUnderTheBarOnItsDarkSurfaceOverTheBarrier) {
    open({.heightFraction = 0.5});
    // The bar takes 88 of the window's 800 px, which leaves 712, and half of that is 356.
    EXPECT_EQ(panelRect(), QRect(0, 88, 384, 356));
    EXPECT_EQ(fieldToolbarBottomInset(home_), 88);
    EXPECT_EQ(fieldSheetMaxHeight(home_), 712);

    const QImage image = picture();
    EXPECT_EQ(image.pixel(370, 88 + 340), 0xFF1E2A24u);  // inside, clear of the content
    EXPECT_EQ(image.pixel(0, 88), 0xFF1E2A24u);          // its first row meets the bar exactly
    // Rows 87 and 40 belong to the bar and the third sample lies below the sheet. All have the
    // same dimmed colour, so the barrier covers the bar as well.
    EXPECT_TRUE(near(image.pixelColor(192, 87), 117, 117, 117));
    EXPECT_TRUE(near(image.pixelColor(192, 40), 117, 117, 117));
    EXPECT_TRUE(near(image.pixelColor(192, 88 + 356 + 40), 117, 117, 117));
    EXPECT_TRUE(ui_test::matchesGolden(image, "field_sheet_frame", {8, 0.002}));
    ui_test::screenshot(&stack_, "field_sheet");
}

TEST_F(FieldToolbarSheetTest, TheBarrierTakesClicksAndDismissesOnceWithNothing) {
    auto* under = new QPushButton(QStringLiteral("Under"), home_);
    // Lies at y 600 to 640, well below the sheet's end at 88 + 356 = 444, so only the barrier is
    // over it.
    under->setGeometry(20, 600, 120, 40);
    under->show();
    int underClicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });

    open({.heightFraction = 0.5});
    clickAt(QPoint(60, 620));
    EXPECT_EQ(underClicks, 0);
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_EQ(results_[0], std::nullopt);
    EXPECT_EQ(stack_.overlays().count(), 0);
    EXPECT_FALSE(stack_.overlays().isVisible());

    clickAt(QPoint(60, 620));  // the sheet has gone: the click reaches the button
    EXPECT_EQ(underClicks, 1);
    EXPECT_EQ(results_.size(), 1u);
}

TEST_F(FieldToolbarSheetTest, WithoutBarrierDismissalOnlyTheContentClosesIt) {
    // Turning barrier dismissal off has to block Escape as well as the click outside.
    open({.barrierDismissible = false, .heightFraction = 0.5});
    clickAt(QPoint(60, 620));
    QTest::keyClick(stack_.overlays().top(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_TRUE(results_.empty());
    EXPECT_EQ(stack_.overlays().count(), 1);

    clickButton(QStringLiteral("close7"));
    EXPECT_EQ(results_, (std::vector<std::optional<int>>{7}));
    EXPECT_EQ(stack_.overlays().count(), 0);
}

TEST_F(FieldToolbarSheetTest, EscapeDismissesADismissibleSheet) {
    open({});
    QTest::keyClick(stack_.overlays().top(), Qt::Key_Escape);
    ui_test::settle();
    EXPECT_EQ(results_, (std::vector<std::optional<int>>{std::nullopt}));
}

TEST_F(FieldToolbarSheetTest, WithoutAFractionThePanelFollowsItsContentUpToTheLimit) {
    open({}, 100);
    // The sheet is exactly as tall as its 100 px content. The second one wants 2000 px, is held to
    // the 712 available and scrolls the rest.
    EXPECT_EQ(panelRect(), QRect(0, 88, 384, 100));
    stack_.overlays().top()->dismiss();

    open({}, 2000);
    EXPECT_EQ(panelRect(), QRect(0, 88, 384, 712));
    auto* scroll = ui_test::findByName<QScrollArea>(stack_.overlays().top(), "sheetScroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(FieldToolbarSheetTest, AResizeLaysThePanelOutAnew) {
    open({.heightFraction = 0.5});
    stack_.resize(600, 500);
    ui_test::settle();
    // 600 px: cells of 61.73 px round to 62, so the bar is 124 high; (500 - 124) / 2 = 188.
    EXPECT_EQ(panelRect(), QRect(0, 124, 600, 188));
    // 60 - 88 would be negative, so the height has to stop at zero.
    stack_.resize(384, 60);  // lower than the bar: no room at all
    ui_test::settle();
    EXPECT_EQ(panelRect().height(), 0);
}

TEST_F(FieldToolbarSheetTest, SheetsStackAndClosingTheSecondLeavesTheFirstWorking) {
    open({.heightFraction = 0.5}, 120, 7);
    // This sheet ends at 88 + 100 = 188, so the click at y 620 meets its barrier. It must close
    // this sheet only and leave the first one open.
    open({}, 100, 8);
    EXPECT_EQ(stack_.overlays().count(), 2);
    clickAt(QPoint(60, 620));  // the second sheet's barrier
    EXPECT_EQ(results_, (std::vector<std::optional<int>>{std::nullopt}));
    EXPECT_EQ(stack_.overlays().count(), 1);

    clickButton(QStringLiteral("close7"));
    EXPECT_EQ(results_, (std::vector<std::optional<int>>{std::nullopt, 7}));
}

TEST_F(FieldToolbarSheetTest, ASheetOfAScreenOffTheStackNeverOpens) {
    // Never put on the stack, so nothing else owns it and the test deletes it itself.
    auto* gone = new Screen;
    showFieldToolbarSheet<int>(
        *gone, [](const SheetCloser<int>&) { return new QWidget; }, {},
        [this](std::optional<int> r) { results_.push_back(r); });
    EXPECT_EQ(stack_.overlays().count(), 0);
    // The completion is not called either: a caller gets no answer, not even nullopt, when the
    // sheet could not open.
    EXPECT_TRUE(results_.empty());
    delete gone;
}

}  // namespace
}  // namespace korvalt
