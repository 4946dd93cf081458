#include "app/views/busy_cover.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

// A window with a button, and the cover over it.
class BusyCoverTest : public ::testing::Test {
  protected:
    BusyCoverTest() {
        window_.resize(640, 480);
        button_ = new QPushButton(QStringLiteral("Continue"), &window_);
        button_->setGeometry(20, 20, 160, 40);
        cover_ = new BusyCover(&window_);
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        button_->setFocus();
        ui_test::settle();
    }

    // The widget a real press at the button's middle reaches.
    QWidget* underButton() const { return window_.childAt(button_->geometry().center()); }

    QWidget window_;
    QPushButton* button_;
    BusyCover* cover_;
};

TEST_F(BusyCoverTest, ItTakesThePointerAndTheKeysUntilReleased) {
    QSignalSpy clicks(button_, &QPushButton::clicked);
    EXPECT_FALSE(cover_->isVisible());
    cover_->showWork(QStringLiteral("Importing the package…"), std::nullopt);
    ui_test::settle();
    ASSERT_TRUE(cover_->isVisible());
    ASSERT_EQ(underButton(), cover_);
    QTest::mouseClick(cover_, Qt::LeftButton, {}, button_->geometry().center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ui_test::settle();
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(QApplication::focusWidget(), cover_);
    EXPECT_EQ(cover_->cursor().shape(), Qt::BusyCursor);

    // A child made while the cover is up lies beneath it too.
    auto* late = new QPushButton(QStringLiteral("Late"), &window_);
    late->setGeometry(300, 300, 100, 40);
    late->show();
    ui_test::settle();
    EXPECT_EQ(window_.childAt(late->geometry().center()), cover_);

    cover_->release(&window_);
    ui_test::settle();
    EXPECT_FALSE(cover_->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), button_) << "the keyboard went back to its owner";
    QTest::mouseClick(button_, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(BusyCoverTest, ItFollowsItsWidgetsSizeAndKeepsTheCardInTheMiddle) {
    cover_->showWork(QStringLiteral("Opening the session…"), BusySteps{1, 4});
    ui_test::settle();
    for (const QSize size : {QSize(1280, 690), QSize(1400, 900), QSize(360, 300)}) {
        SCOPED_TRACE(size.width());
        window_.resize(size);
        ui_test::settle();
        EXPECT_EQ(cover_->geometry(), window_.rect());
        const auto* card = ui_test::findByName<QWidget>(cover_, QStringLiteral("busyCoverCard"));
        ASSERT_NE(card, nullptr);
        EXPECT_TRUE(cover_->rect().contains(card->geometry()));
        EXPECT_LE(std::abs(card->geometry().center().x() - cover_->rect().center().x()), 1);
        EXPECT_LE(std::abs(card->geometry().center().y() - cover_->rect().center().y()), 1);
    }
}

TEST_F(BusyCoverTest, ItsTextIsWholeAndItsBarCountsKnownSteps) {
    const auto* text = ui_test::findByName<QLabel>(cover_, QStringLiteral("busyCoverText"));
    const auto* bar = ui_test::findByName<QProgressBar>(cover_, QStringLiteral("busyCoverBar"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bar, nullptr);
    cover_->showWork(QStringLiteral("Saving…"), std::nullopt);
    EXPECT_EQ(cover_->text(), QStringLiteral("Saving…"));
    EXPECT_EQ(bar->maximum(), 0) << "no steps known: a bar without an end";
    EXPECT_FALSE(cover_->shownSteps());

    cover_->showWork(QStringLiteral("Saving…"), BusySteps{0, 5});
    EXPECT_EQ(bar->maximum(), 0) << "an empty bar standing still looks stuck";

    cover_->showWork(QString::fromUtf8("Чтение сохранённой сессии…"), BusySteps{2, 5});
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->value(), 2);
    EXPECT_EQ(cover_->shownSteps(), (BusySteps{2, 5}));
    // The longest text at the narrowest window still shows whole, on as many lines as it needs.
    window_.resize(320, 400);
    ui_test::settle();
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_TRUE(cover_->rect().contains(text->parentWidget()->geometry()));
}

}  // namespace
}  // namespace korvalt
