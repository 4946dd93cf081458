#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/hub/hub_tiles.h"
#include "app/tests/screens/hub_screen_fixture.h"

namespace korvalt {
namespace {

using hubtest::HubScreenFixture;

QString labelText(const QWidget* root, const QString& name) {
    const auto* label = root->findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QStringLiteral("-");
}

// What a details panel shows first: the heading, or the prompt without a selection.
QString panelText(const QWidget* panel) {
    if (panel == nullptr) {
        return QStringLiteral("none");
    }
    const QString heading = labelText(panel, QStringLiteral("panelHeading"));
    return heading != QStringLiteral("-") ? heading
                                          : labelText(panel, QStringLiteral("hubPanelPrompt"));
}

// The section as the user reads it, top to bottom: each entry of the list with its texts and
// looks, then the wide panel. Also fails the test when the list holds a widget it does not lay
// out (a row kept from an earlier list).
std::vector<std::string> shownList(const HubMiddleSection& section) {
    std::vector<std::string> out;
    const auto* inner = section.findChild<QWidget*>(QStringLiteral("hubListInner"));
    if (inner == nullptr) {
        ADD_FAILURE() << "no list";
        return out;
    }
    int laidOut = 0;
    for (int i = 0; i < inner->layout()->count(); ++i) {
        QLayoutItem* item = inner->layout()->itemAt(i);
        QWidget* w = item->widget();
        if (w == nullptr) {
            out.push_back("space " + std::to_string(item->sizeHint().height()));
            continue;
        }
        ++laidOut;
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        QString entry = w->objectName();
        if (const auto* tile = qobject_cast<const HubScenarioTile*>(w)) {
            const auto* title = tile->findChild<QWidget*>(QStringLiteral("tileTitle"));
            entry += QStringLiteral(" | %1 | %2 | %3 | start %4 | selected %5 | opacity %6")
                         .arg(labelText(tile, QStringLiteral("tileId")),
                              title != nullptr ? title->toolTip() : QStringLiteral("-"),
                              labelText(tile, QStringLiteral("tileDt")))
                         .arg(tile->startButton()->isEnabled())
                         .arg(tile->isSelected())
                         .arg(tile->opacity());
        } else if (const auto* cube = qobject_cast<const HubCubeTile*>(w)) {
            const auto* title = cube->findChild<QWidget*>(QStringLiteral("tileTitle"));
            entry += QStringLiteral(" | %1 | %2 | selected %3")
                         .arg(labelText(cube, QStringLiteral("tileId")),
                              title != nullptr ? title->toolTip() : QStringLiteral("-"))
                         .arg(cube->isSelected());
        } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
            entry += QStringLiteral(" | ") + button->text();
        } else {
            entry += QStringLiteral(" | ") + panelText(w);
        }
        out.push_back(entry.toStdString());
    }
    const QList<QWidget*> children = inner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    EXPECT_EQ(children.size(), laidOut) << "widgets left in the list beside the laid-out ones";
    if (section.isWide()) {
        const auto* body = section.findChild<QWidget*>(QStringLiteral("hubBody"));
        const QWidget* panel = nullptr;
        for (auto* w : body->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->objectName() == QStringLiteral("hubPanel") ||
                w->objectName() == QStringLiteral("hubPanelBody")) {
                panel = w;
            }
        }
        out.push_back("panel | " + panelText(panel).toStdString());
    }
    return out;
}

// The hub's middle section on its own at the given size (the window has a minimum size), rebuilt
// as the hub asks. The hub keeps using it; the test deletes it before the window goes.
class DetachedSectionFixture : public HubScreenFixture {
  protected:
    HubMiddleSection& detachSection(int width, int height) {
        openHub();
        HubMiddleSection* section = hub_->middleSection();
        section->setParent(nullptr);
        section->resize(width, height);
        section->show();
        section->rebuildNow();
        frames();
        return *section;
    }
};

class HubListReuseTest : public DetachedSectionFixture, public ::testing::WithParamInterface<int> {
  protected:
    // The list a section made from nothing shows for the controller as it is now.
    std::vector<std::string> freshList() {
        HubMiddleSection fresh(hub_->controller(), *hub_, services_->clock.localZone());
        fresh.resize(hub_->middleSection()->size());
        fresh.show();
        fresh.rebuildNow();
        ui_test::settle();
        return shownList(fresh);
    }

    void setFilter(const HubAnalyticsFilterState::Changes& changes) {
        HubController& c = hub_->controller();
        c.setFilter(c.filter().copyWith(changes));
        frames();
    }
};

// Each step changes what the list holds: rows leave and come back, a selected row leaves, the
// list empties, the panel follows the list or stands beside it. After each the kept list must
// read exactly as one made afresh, and at the end as it did before the first change.
TEST_P(HubListReuseTest, AfterEachChangeTheListReadsAsAFreshOne) {
    HubMiddleSection& section = detachSection(GetParam(), 700);
    EXPECT_EQ(section.isWide(), GetParam() >= HubMiddleSection::kWideFrom);
    HubController& c = hub_->controller();
    const std::vector<std::string> ids = c.scenarioList();
    ASSERT_GE(ids.size(), 3u);
    c.selectScenario(ids.back());
    frames();
    const std::vector<std::string> before = shownList(section);
    EXPECT_EQ(before, freshList());

    using Changes = HubAnalyticsFilterState::Changes;
    const std::vector<std::pair<std::string, std::function<void()>>> steps{
        {"filter mode", [&] { setFilter(Changes{.mode = HubAnalyticsListMode::filter}); }},
        {"D<=3", [&] { setFilter(Changes{.maxDifficulty = 3}); }},
        {"T<=2", [&] { setFilter(Changes{.maxTerrain = 2}); }},
        {"select the first",
         [&] {
             c.selectScenario(ids.front());
             frames();
         }},
        {"marked only, none marked", [&] { setFilter(Changes{.markedOnly = true}); }},
        {"all again", [&] { setFilter(Changes{.markedOnly = false}); }},
        {"any limit",
         [&] { setFilter(Changes{.clearMaxDifficulty = true, .clearMaxTerrain = true}); }},
        {"select the last",
         [&] {
             c.selectScenario(ids.back());
             frames();
         }},
        {"highlight mode", [&] { setFilter(Changes{.mode = HubAnalyticsListMode::highlight}); }},
    };
    bool shrank = false;
    for (const auto& [name, step] : steps) {
        step();
        const std::vector<std::string> shown = shownList(section);
        EXPECT_EQ(shown, freshList()) << "after " << name;
        shrank = shrank || shown.size() < before.size();
    }
    EXPECT_TRUE(shrank) << "no step changed the list";
    EXPECT_EQ(shownList(section), before);
    delete &section;
}

INSTANTIATE_TEST_SUITE_P(WideAndNarrow, HubListReuseTest, ::testing::Values(1000, 500),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Width" + std::to_string(info.param);
                         });

class HubListScrollTest : public DetachedSectionFixture {};

// A change that leaves the rows as they are keeps their widgets and where the list was
// scrolled to; another intent is a new list, shown from its top.
TEST_F(HubListScrollTest, AnUnchangedListKeepsItsWidgetsAndScrollAndANewOneStartsAtTheTop) {
    HubMiddleSection& section = detachSection(1000, 260);
    HubController& c = hub_->controller();
    auto list = [&] { return section.findChild<QScrollArea*>(QStringLiteral("hubList")); };
    // The first scenario list too long for the window.
    std::optional<HubIntent> longList;
    for (HubIntent intent : kHubIntents) {
        c.setIntent(intent);
        frames();
        if (!c.isCubeBrowser() && list()->verticalScrollBar()->maximum() > 0) {
            longList = intent;
            break;
        }
    }
    ASSERT_TRUE(longList) << "no scenario list needs scrolling";
    const QList<HubScenarioTile*> tiles = section.findChildren<HubScenarioTile*>();
    QScrollArea* scroll = list();
    const int bottom = scroll->verticalScrollBar()->maximum();
    scroll->verticalScrollBar()->setValue(bottom);

    // Highlight mode lists every scenario whatever the limits.
    ASSERT_EQ(c.filter().mode, HubAnalyticsListMode::highlight);
    c.setFilter(c.filter().copyWith({.maxDifficulty = 2}));
    frames();
    EXPECT_EQ(section.findChildren<HubScenarioTile*>(), tiles);
    EXPECT_EQ(list(), scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), bottom);

    c.setIntent(*longList == HubIntent::tests ? HubIntent::homeMaps : HubIntent::tests);
    frames();
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(list()->verticalScrollBar()->value(), 0);
    delete &section;
}

}  // namespace
}  // namespace korvalt
