/*
 * Checks how the confirm dialog sizes itself: a message that fits gets a panel exactly as tall as
 * its content and no scroll bar, and a longer one is capped by the window and scrolls down to its
 * buttons. Each test opens a dialog at a chosen window width through open, then compares the
 * panel, the content and the scroll area's viewport.
 */
#include "app/views/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/tests/views/stack_fixture.h"

namespace korvalt {
namespace {

class DialogsTest : public StackFixture {
  protected:
    // The window is resized and settled first, so the dialog is laid out for the new width from
    // the start. The answer is ignored; only geometry matters here.
    void open(int windowWidth, const QString& title, const QString& message) {
        stack_.resize(windowWidth, 800);
        ui_test::settle();
        showConfirmDialog(*home_, title, message, QStringLiteral("Да"), QStringLiteral("Нет"),
                          [](bool) {});
        ui_test::settle();
    }

    // Null when no overlay is open or its panel has no scroll area, so tests assert on it before
    // using inViewport.
    QScrollArea* scroll() const {
        auto* route = stack_.overlays().top();
        return route != nullptr ? route->panel()->findChild<QScrollArea*>() : nullptr;
    }

    // The button's rectangle in the scroll area's viewport.
    QRect inViewport(const char* name) const {
        auto* button = ui_test::findByName<QPushButton>(&stack_, QLatin1String(name));
        // The result moves with the scroll position, so it has to be taken again after scrolling.
        return QRect(button->mapTo(scroll()->viewport(), QPoint(0, 0)), button->size());
    }
};

TEST_F(DialogsTest, AMessageThatFitsShowsWholeWithoutAScrollBar) {
    // The first message is two lines at the panel's width but three once a scroll bar narrows
    // it: the width at which a bar used to stay for good.
    struct Case {
        int windowWidth;
        QString title;
        QString message;
    };
    const Case cases[] = {
        {384, QStringLiteral("Отправить в спринт"),
         QStringLiteral("Активный спринт: Карта.\nЗасчитать эту сессию (.kvt) в homework?")},
        {360, QStringLiteral("Delete the track?"),
         QStringLiteral("The current GPS track will be removed from this course, and the legs "
                        "measured on it go with it.")},
        {640, QStringLiteral("Отправить в спринт"),
         QStringLiteral("Активный спринт: Карта.\nЗасчитать эту сессию (.kvt) в homework?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        open(c.windowWidth, c.title, c.message);
        ASSERT_NE(scroll(), nullptr);
        EXPECT_FALSE(scroll()->verticalScrollBar()->isVisible());
        QWidget* content = stack_.overlays().top()->content();
        // Equal widths show that no scroll bar has taken a strip from the content; the equal
        // heights below show that nothing is left to scroll.
        EXPECT_EQ(content->width(), panelRect().width());
        EXPECT_EQ(content->height(), scroll()->viewport()->height());
        EXPECT_EQ(panelRect().height(), content->heightForWidth(panelRect().width()));
        auto* label = ui_test::findByName<QLabel>(content, QStringLiteral("dialogMessage"));
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));  // no line cut off
        EXPECT_TRUE(scroll()->viewport()->rect().contains(inViewport("okButton")));
        if (c.windowWidth == 384) {
            ui_test::screenshot(&stack_, "confirm_dialog_narrow");
        }
        // Closes this dialog, so that the next case finds its own on top.
        QTest::keyClick(stack_.overlays().top(), Qt::Key_Escape);
        ui_test::settle();
    }
}

TEST_F(DialogsTest, AMessageTallerThanTheWindowScrollsToItsButtons) {
    QStringList lines;
    for (int i = 1; i <= 60; ++i) {
        lines << QStringLiteral("Line %1 of a message far too long to fit the window.").arg(i);
    }
    open(384, QStringLiteral("Session log"), lines.join(QLatin1Char('\n')));
    ASSERT_NE(scroll(), nullptr);
    // The panel stops 24 px short of the window at the top and at the bottom: 800 - 48 = 752.
    EXPECT_EQ(panelRect().height(), 800 - 2 * 24);
    QScrollBar* bar = scroll()->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    // QRect::contains needs the whole button inside, so a button cut by the edge counts as out of
    // view too.
    EXPECT_FALSE(scroll()->viewport()->rect().contains(inViewport("okButton")));
    ui_test::screenshot(&stack_, "confirm_dialog_long");

    bar->setValue(bar->maximum());
    ui_test::settle();
    EXPECT_TRUE(scroll()->viewport()->rect().contains(inViewport("okButton")));
}

}  // namespace
}  // namespace korvalt
