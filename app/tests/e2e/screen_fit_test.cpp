// The window on a 1280 x 720 screen, whose usable area under a title bar is 1280 x 690: the hub,
// the field screen and its sheets fit it, every button of a sheet can be seen whole (scrolled to
// when its sheet scrolls), the field screen's status line stays on the screen, and no command
// label is cut inside a word, in English and in Russian.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "app/screens/field/field_frame_widgets.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;

// The window's own area on a 1280 x 720 screen, below a 30 px title bar.
constexpr QSize kFitRoom(1280, 690);

struct FitLanguage {
    const char* name;
    const char* langCode;
};

void PrintTo(const FitLanguage& l, std::ostream* os) {
    *os << l.name;
}

// Whether the lines a cell shows are its label cut only between words: the words shown are the
// label's first words, whole, the last of them followed by "…" when the label goes on.
::testing::AssertionResult fitCutAtWords(const QString& label, const QString& shown) {
    const QString ellipsis = QStringLiteral("\u2026");
    const QStringList full = label.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString text = shown;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const bool cut = text.endsWith(ellipsis);
    if (cut) {
        text.chop(ellipsis.size());
    }
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool whole =
        words.size() <= full.size() && words == full.mid(0, words.size()) &&
        (cut ? words.size() < full.size() && !words.isEmpty() : words.size() == full.size());
    if (whole) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "\"" << label.toStdString() << "\" shown as \""
           << QString(shown).replace(QLatin1Char('\n'), QLatin1Char('|')).toStdString() << "\"";
}

// A sheet to open from the field screen: the cube it opens on and how the user opens it.
struct FitSheet {
    const char* name;    // also the screenshot's name
    const char* cube;    // started from its tile in the cube constructor
    const char* opener;  // a tool cell's label, or a bar cell's role ("settings")
    bool fromTool;
};

const FitSheet kFitSheets[] = {
    {"server_sheet", "CP01", "Server", true},
    {"settings_sheet", "CP01", "settings", false},
    {"help_sheet", "CP01", "help", false},
    {"course_settings_sheet", "CP02", "settings", false},
    {"track_settings_sheet", "CP04", "settings", false},
};

// The cubes whose command rows are read for cut labels: every stage's commands with the long
// and the Russian labels among them.
const char* const kFitLabelCubes[] = {"CP01", "CP02", "CP03", "CP04", "CP09",
                                      "CP10", "CP11", "CP12", "CP16", "CF41"};

class ScreenFitTest : public E2eWindow, public ::testing::WithParamInterface<FitLanguage> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(preferences().setString("scenario_help_lang", GetParam().langCode));
        ASSERT_NO_FATAL_FAILURE(openWindow());
        window().resize(kFitRoom);
        ui_test::settle();
    }

    void TearDown() override { EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{}); }

    QString lang() const { return QString::fromUtf8(GetParam().langCode); }

    void fitShot(const QString& what) {
        ui_test::settle();
        ui_test::screenshot(&window(), QStringLiteral("fit_1280x720_%1_%2").arg(what, lang()));
    }

    // The window keeps the size of the room: nothing in it asks for more.
    void expectWindowFits(const QString& where) {
        ui_test::settle();
        const QSize least = window().minimumSizeHint().expandedTo(window().minimumSize());
        EXPECT_TRUE(least.width() <= kFitRoom.width() && least.height() <= kFitRoom.height())
            << where.toStdString() << ": the window needs at least " << least.width() << " x "
            << least.height();
        EXPECT_EQ(window().size(), kFitRoom) << where.toStdString();
    }

    // `widget` as much of it as the window shows: its rectangle in the window, cut by every
    // widget it lies in and by the window.
    QRect shownPart(const QWidget* widget) const {
        QRect shown(widget->mapTo(&window(), QPoint(0, 0)), widget->size());
        for (const QWidget* w = widget->parentWidget(); w != nullptr && w != &window();
             w = w->parentWidget()) {
            shown &= QRect(w->mapTo(&window(), QPoint(0, 0)), w->size());
        }
        return shown & window().rect();
    }

    // `widget` lies whole inside the window and inside everything it lies in.
    void expectWhole(const QWidget* widget, const QString& where) {
        const QRect full(widget->mapTo(&window(), QPoint(0, 0)), widget->size());
        EXPECT_EQ(shownPart(widget), full)
            << where.toStdString() << ": " << widget->metaObject()->className() << " \""
            << widget->objectName().toStdString() << "\" "
            << (qobject_cast<const QAbstractButton*>(widget) != nullptr
                    ? qobject_cast<const QAbstractButton*>(widget)->text().toStdString()
                    : std::string())
            << " is cut: it spans y " << full.top() << ".." << full.bottom()
            << ", the window shows " << shownPart(widget).height() << " px of it";
    }

    // Every button of the top sheet can be seen whole: one in a part that shows a scroll bar is
    // scrolled to first, as a user would. A sheet whose panel need not scroll as a whole (a form
    // with its buttons, which the room holds) shows them without scrolling the panel; only a
    // body that scrolls between its title and its buttons may be scrolled.
    void expectSheetButtonsWhole(const QString& where, bool panelMayScroll) {
        OverlayRoute* route = window().screens().overlays().top();
        ASSERT_NE(route, nullptr) << where.toStdString() << ": no sheet open";
        expectWhole(route->panel(), where + QStringLiteral(" panel"));
        int checked = 0;
        for (QAbstractButton* button : route->panel()->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(route->panel()) || button->width() == 0) {
                continue;
            }
            for (QWidget* w = button->parentWidget(); w != nullptr && w != route;
                 w = w->parentWidget()) {
                auto* scroll = qobject_cast<QScrollArea*>(w);
                if (scroll != nullptr && scroll->parentWidget() == route->panel() &&
                    !panelMayScroll) {
                    continue;
                }
                if (scroll != nullptr && (scroll->verticalScrollBar()->isVisible() ||
                                          scroll->horizontalScrollBar()->isVisible())) {
                    scroll->ensureWidgetVisible(button, 0, 0);
                }
            }
            ui_test::settle(1);
            expectWhole(button, where);
            ++checked;
        }
        EXPECT_GT(checked, 0) << where.toStdString() << ": a sheet without a button";
    }

    // The field screen's status line and every cell of its top bar on the screen.
    void expectFieldFits(const QString& where) {
        ASSERT_NE(fieldScreen(), nullptr);
        expectWindowFits(where);
        int footers = 0;
        for (ScenarioFooterBar* footer : fieldScreen()->findChildren<ScenarioFooterBar*>()) {
            if (footer->isVisible()) {
                expectWhole(footer, where + QStringLiteral(" status line"));
                ++footers;
            }
        }
        EXPECT_EQ(footers, 1) << where.toStdString() << ": the status line is not shown";
        for (const char* role : {"exit", "back", "next", "settings", "help"}) {
            QWidget* cell = barCell(QString::fromLatin1(role));
            ASSERT_NE(cell, nullptr) << role;
            expectWhole(cell, where + QStringLiteral(" bar"));
        }
    }

    // Every command cell of the bar shows its label cut only between words.
    int expectLabelsCutAtWords(const QString& where) {
        static const QRegularExpression toolName(QStringLiteral("^tool\\d+$"));
        int labels = 0;
        for (QWidget* cell : fieldScreen()->findChildren<QWidget*>(toolName)) {
            const QString label = cell->accessibleName();
            if (!cell->isVisible() || label.isEmpty()) {
                continue;
            }
            EXPECT_TRUE(fitCutAtWords(label, cell->property("shownLabel").toString()))
                << where.toStdString();
            ++labels;
        }
        return labels;
    }

    // The field screen speaks the system's language until the user picks another in its
    // settings sheet, which the map and course cubes offer; the Russian run picks Russian there.
    // Returns whether the field screen speaks the run's language now.
    bool pickFieldLanguage() {
        if (lang() != QLatin1String("ru")) {
            return true;
        }
        click(barCell(QStringLiteral("settings")));
        QAbstractButton* russian = nullptr;
        waitFor([&] { return (russian = find<QAbstractButton>(QStringLiteral("lang.ru"))); }, 500);
        if (russian == nullptr) {
            window().screens().overlays().top()->dismiss();
            ui_test::settle();
            return false;
        }
        click(russian);
        click(find<QPushButton>(QStringLiteral("okButton")));
        EXPECT_TRUE(waitFor([&] { return window().screens().overlays().top() == nullptr; }));
        return true;
    }

    // A cube started from its tile in the constructor.
    void startCube(const QString& cube) {
        click(find<QPushButton>(QStringLiteral("intent_constructor")));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_") + cube)); }))
            << cube.toStdString();
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << cube.toStdString();
        ASSERT_TRUE(waitFor([&] { return cubeShown().contains(cube); }))
            << cubeShown().toStdString();
        // A cube that asks for its parameters first: not now.
        if (auto* cancel = find<QPushButton>(QStringLiteral("cancelButton"))) {
            click(cancel);
        }
        ui_test::settle();
    }

    void backToHub() {
        while (window().screens().overlays().top() != nullptr) {
            window().screens().overlays().top()->dismiss();
            ui_test::settle();
        }
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); }));
    }
};

TEST_P(ScreenFitTest, TheHubTheFieldScreenAndItsSheetsFitA1280x720Screen) {
    expectWindowFits(QStringLiteral("hub"));
    fitShot(QStringLiteral("hub"));
    click(find(QStringLiteral("hubSettingsButton")));
    ASSERT_NE(window().screens().overlays().top(), nullptr);
    fitShot(QStringLiteral("hub_settings_sheet"));
    // The hub's settings are a long list: the panel scrolls.
    expectSheetButtonsWhole(QStringLiteral("hub settings"), true);
    window().screens().overlays().top()->dismiss();
    ui_test::settle();

    QString lastCube;
    for (const FitSheet& sheet : kFitSheets) {
        const QString name = QString::fromLatin1(sheet.name);
        SCOPED_TRACE(sheet.name);
        if (lastCube != QLatin1String(sheet.cube)) {
            if (!lastCube.isEmpty()) {
                ASSERT_NO_FATAL_FAILURE(backToHub());
            }
            ASSERT_NO_FATAL_FAILURE(startCube(QString::fromLatin1(sheet.cube)));
            pickFieldLanguage();
            lastCube = QString::fromLatin1(sheet.cube);
            expectFieldFits(QStringLiteral("field ") + lastCube);
            fitShot(QStringLiteral("field_") + lastCube);
        }
        QWidget* opener = sheet.fromTool ? toolCell(QString::fromLatin1(sheet.opener))
                                         : barCell(QString::fromLatin1(sheet.opener));
        ASSERT_NE(opener, nullptr) << sheet.opener;
        click(opener);
        ASSERT_TRUE(waitFor([&] { return window().screens().overlays().top() != nullptr; }))
            << name.toStdString() << " did not open";
        ui_test::settle();
        fitShot(name);
        expectFieldFits(name);
        expectSheetButtonsWhole(name, false);
        window().screens().overlays().top()->dismiss();
        ui_test::settle();
    }
    backToHub();
}

TEST_P(ScreenFitTest, NoCommandLabelIsCutInsideAWord) {
    int labels = 0;
    int inLanguage = 0;
    for (const char* cube : kFitLabelCubes) {
        SCOPED_TRACE(cube);
        ASSERT_NO_FATAL_FAILURE(startCube(QString::fromLatin1(cube)));
        inLanguage += pickFieldLanguage() ? 1 : 0;
        labels += expectLabelsCutAtWords(QString::fromLatin1(cube));
        if (QLatin1String(cube) == QLatin1String("CP11")) {
            fitShot(QStringLiteral("field_CP11"));
        }
        ASSERT_NO_FATAL_FAILURE(backToHub());
    }
    EXPECT_GT(labels, 20) << "too few command cells to judge";
    EXPECT_GE(inLanguage, 6) << "too few cubes in the run's language";
}

INSTANTIATE_TEST_SUITE_P(Languages, ScreenFitTest,
                         ::testing::Values(FitLanguage{"English", "en"},
                                           FitLanguage{"Russian", "ru"}),
                         [](const ::testing::TestParamInfo<FitLanguage>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace korvalt
