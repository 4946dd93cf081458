#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

const char* const kHubIntentKeys[] = {
    "tests",       "homeMaps",        "fieldWithMap",       "navNoMap",
    "constructor", "showPlayCurrent", "showPlayCompetition"};

class HubFaultsTest : public E2eWindow {
  protected:
    void exitField() {
        click(find(QStringLiteral("exitCell")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }

    // The Continue card's text, empty while none shows.
    QString continueCard() const {
        auto* card = find<QPushButton>(QStringLiteral("continueCard"));
        return card != nullptr ? card->text() : QString();
    }

    // The scenario ids of the tiles the list shows.
    QStringList listedScenarios() const {
        QStringList ids;
        static const QRegularExpression tileName(QStringLiteral("^scenarioTile_(.+)$"));
        for (QWidget* tile : window().findChildren<QWidget*>(tileName)) {
            if (tile->isVisible()) {
                ids << tileName.match(tile->objectName()).captured(1);
            }
        }
        return ids;
    }

    // The heading of the details panel, empty while it shows its prompt.
    QString panelHeading() const {
        auto* heading = find<QLabel>(QStringLiteral("panelHeading"));
        return heading != nullptr ? heading->text() : QString();
    }

    // The step lines of the details panel, each with whether it reads as done.
    std::vector<std::pair<QString, bool>> panelSteps() const {
        std::vector<std::pair<QString, bool>> steps;
        QWidget* panel = find(QStringLiteral("hubPanelBody"));
        if (panel == nullptr) {
            return steps;
        }
        for (QLabel* line : panel->findChildren<QLabel*>()) {
            if (line->isVisible() && line->objectName().startsWith(QStringLiteral("panelStep")) &&
                line->objectName() != QStringLiteral("panelStepsHeading")) {
                steps.emplace_back(line->text(), line->property("done").toBool());
            }
        }
        return steps;
    }

    // Escape as the keyboard gives it: to the widget that has the focus.
    void pressEscape() {
        window().activateWindow();
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : &window(), Qt::Key_Escape);
        ui_test::settle();
    }
};

// A cube started alone from the cube browser that works on a map offers the way to load one,
// and the map it loads is shown.
TEST_F(HubFaultsTest, CorridorFromTheCubeBrowserLoadsAMap) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CP14"), QStringLiteral("CP14"));
    EXPECT_EQ(mapStage(), nullptr);
    shot(QStringLiteral("hub_cp14_without_map"));

    const qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << shown();
    EXPECT_TRUE(cubeShown().contains(QStringLiteral("CP14"))) << cubeShown().toStdString();
    // Once the map is there the load commands give the row back to the cube.
    EXPECT_TRUE(waitFor([&] { return toolCell(QStringLiteral("File")) == nullptr; }));
    shot(QStringLiteral("hub_cp14_with_map"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

// Every cube started alone from the cube browser that works on a map, whatever its stage and
// work mode, names the way to a map on its empty stage and offers it; its own commands stay.
class HubMapCubeTest : public HubFaultsTest,
                       public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(HubMapCubeTest, OffersTheWayToAMap) {
    const QString cube = QString::fromLatin1(GetParam().first);
    const QString own = QString::fromLatin1(GetParam().second);
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("constructor");
    startTile(QStringLiteral("cubeTile_") + cube, cube);
    QLabel* hint = nullptr;
    ASSERT_TRUE(waitFor([&] { return (hint = find<QLabel>(QStringLiteral("emptyStageHint"))); }));
    EXPECT_EQ(hint->text(), QStringLiteral("Map \u2192 File or skarbo to load a map"));
    EXPECT_NE(toolCell(QStringLiteral("skarbo")), nullptr) << shown();
    EXPECT_NE(toolCell(own), nullptr) << shown();
    shot(QStringLiteral("hub_map_cube_") + cube + QStringLiteral("_without_map"));

    const qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << shown();
    EXPECT_TRUE(waitFor([&] { return toolCell(QStringLiteral("File")) == nullptr; }));
    EXPECT_NE(toolCell(own), nullptr) << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(Cubes, HubMapCubeTest,
                         ::testing::Values(std::pair{"CP11", "Rotate left"},
                                           std::pair{"CF04", "Start"},
                                           std::pair{"CF05", "Finish search"},
                                           std::pair{"CP14", "Tap"}),
                         [](const auto& info) { return std::string(info.param.first); });

// The corridor started alone gets the course it runs along: Start and Finish on the loaded map,
// then its parameters sheet, after which the row is the corridor's own.
TEST_F(HubFaultsTest, CorridorFromTheCubeBrowserPlacesItsCourse) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CP14"), QStringLiteral("CP14"));
    qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << shown();
    shot(QStringLiteral("hub_cp14_course_offered"));

    const std::pair<Pixel, QString> marks[] = {{{150, 450}, QStringLiteral("Start")},
                                               {{650, 450}, QStringLiteral("Finish")}};
    const QString said[] = {QStringLiteral("Start fixed"), QStringLiteral("Finish marked")};
    for (std::size_t i = 0; i < 2; ++i) {
        from = messages().size();
        clickMap(marks[i].first);
        tool(marks[i].second);
        ASSERT_TRUE(waitForMessage(said[i], from)) << shown();
    }
    QLabel* title = nullptr;
    ASSERT_TRUE(waitFor([&] { return (title = find<QLabel>(QStringLiteral("sheetTitle"))); }))
        << "no corridor sheet; messages: " << shown();
    EXPECT_EQ(title->text(), QStringLiteral("Corridor parameters"));
    shot(QStringLiteral("hub_cp14_corridor_sheet"));
    click(find(QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("sheetTitle")) == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return toolCell(QStringLiteral("Start")) == nullptr; })) << shown();
    EXPECT_EQ(toolCell(QStringLiteral("Finish")), nullptr);
    EXPECT_NE(toolCell(QStringLiteral("Tap")), nullptr) << shown();
    EXPECT_NE(fieldScreen()->controller().session().modes.corridor, nullptr);
    shot(QStringLiteral("hub_cp14_corridor_running"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

// Under every intent the details panel describes only a scenario that the list shows.
TEST_F(HubFaultsTest, TheDetailsPanelFollowsTheIntentsList) {
    openWindow();
    intent("fieldWithMap");
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S04"))); }));
    click(tile);
    ASSERT_TRUE(waitFor([&] { return panelHeading().startsWith(QStringLiteral("S04")); }));

    for (const char* key : kHubIntentKeys) {
        if (std::string_view(key) == "showPlayCurrent") {
            continue;  // continues the saved progress instead of listing
        }
        intent(key);
        ui_test::settle();
        const QString heading = panelHeading();
        const QStringList listed = listedScenarios();
        if (!heading.isEmpty() && find(QStringLiteral("cubeTile_CP01")) == nullptr) {
            EXPECT_TRUE(listed.contains(heading.section(QStringLiteral(" \u00B7 "), 0, 0)))
                << key << ": the panel shows " << heading.toStdString() << ", the list "
                << listed.join(QLatin1Char(',')).toStdString();
        }
        if (heading.isEmpty() && find(QStringLiteral("cubeTile_CP01")) == nullptr) {
            EXPECT_NE(find(QStringLiteral("hubPanelPrompt")), nullptr) << key;
        }
        shot(QStringLiteral("hub_panel_") + QLatin1String(key));
    }
    // Back on an intent that lists it, the selection shows again.
    intent("fieldWithMap");
    EXPECT_TRUE(waitFor([&] { return panelHeading().startsWith(QStringLiteral("S04")); }));
}

// The sprint card counts the progress's slots when the server gives no counts, as the
// homework sheet lists them.
TEST_F(HubFaultsTest, TheSprintCardCountsTheSlotsTheSheetLists) {
    signIn();
    openWindow();
    QLabel* line = nullptr;
    ASSERT_TRUE(waitFor([&] { return (line = find<QLabel>(QStringLiteral("sprintCardLine"))); }));
    EXPECT_EQ(line->toolTip(), QStringLiteral("Спринт · 1/3 · overdue 1 · Map reading every day"));
    shot(QStringLiteral("hub_sprint_card"));

    click(find(QStringLiteral("hubSprintCard")));
    QLabel* progress = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (progress = find<QLabel>(QStringLiteral("sprintProgress"))); }));
    EXPECT_EQ(progress->text(), QStringLiteral("done 1 · skipped 0 · pending 2 · overdue 1"));
    shot(QStringLiteral("hub_sprint_sheet"));
}

// A single cube run leaves the saved scenario progress as it was: no Continue for a scenario
// never started, and the one that was started stays offered.
TEST_F(HubFaultsTest, ASingleCubeRunLeavesTheContinueCardAlone) {
    openWindow();
    intent("constructor");
    startTile(QStringLiteral("cubeTile_CP02"), QStringLiteral("CP02"));
    exitField();
    intent("homeMaps");
    ui_test::settle();
    EXPECT_EQ(continueCard(), QString()) << "after a single cube on a fresh root";

    intent("fieldWithMap");
    startTile(QStringLiteral("scenarioTile_S04"), QStringLiteral("CF01"));
    exitField();
    ASSERT_TRUE(waitFor([&] { return continueCard().contains(QStringLiteral("S04")); }))
        << continueCard().toStdString();

    intent("constructor");
    startTile(QStringLiteral("cubeTile_CQ02"), QStringLiteral("CQ02"));
    exitField();
    intent("fieldWithMap");
    ASSERT_TRUE(waitFor([&] { return !continueCard().isEmpty(); }));
    EXPECT_TRUE(continueCard().contains(QStringLiteral("S04"))) << continueCard().toStdString();
    shot(QStringLiteral("hub_continue_after_single_cube"));
}

// A package made elsewhere may name a scenario this catalogue lacks; the hub restores it all the
// same. Show/Play current then opens that saved session under S01 and keeps its files: the map,
// session.json and the track stay the user's.
TEST_F(HubFaultsTest, ASessionOfAScenarioTheCatalogueLacksIsKeptAndOpenedUnderS01) {
    openWindow();
    Json json = Json::parse(
        readFileBytes(fs::path(KORVALT_TESTDATA_DIR) / "kvt" / "session_snapshot_full.json")
            .value_or("null"));
    json["scenario"]["id"] = "X9";
    const fs::path picture = root() / "pictures" / "map.jpg";
    drawMapJpeg(picture);
    const fs::path package = root() / "exchange" / "elsewhere.kvt";
    writeFileAtomically(package,
                        KvtExchange::pack(readFileBytes(picture), KvtSnapshot::fromJson(json)));
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(package);
    ASSERT_TRUE(waitForMessage(QString::fromUtf8("Imported .kvt \u00B7 X9"))) << shown();
    const fs::path session = localMapFolder() / "session.json";
    const fs::path map = localMapFolder() / "map_image.jpg";
    ASSERT_TRUE(fs::exists(session) && fs::exists(map));
    const std::optional<std::string> mapBytes = readFileBytes(map);
    const fs::path track = *folders().downloads() / "current.jsonl";
    ASSERT_TRUE(fs::exists(track) && fs::file_size(track) > 0) << "the package brought no track";

    const qsizetype from = messages().size();
    intent("showPlayCurrent");
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; })) << shown();
    EXPECT_TRUE(waitForMessage(
        QStringLiteral("Scenario X9 is not in the catalogue; the saved session opens under S01"),
        from))
        << shown();
    // The saved map is what the field screen shows.
    EXPECT_TRUE(waitFor([&] { return mapStage() != nullptr; })) << shown();
    shot(QStringLiteral("hub_unknown_scenario_opened"));
    EXPECT_TRUE(fs::exists(session));
    EXPECT_EQ(readFileBytes(map), mapBytes);
    exitField();
    EXPECT_TRUE(fs::exists(session)) << "the saved session was deleted";
    EXPECT_EQ(readFileBytes(map), mapBytes) << "the saved map was deleted";
    EXPECT_TRUE(fs::exists(track) && fs::file_size(track) > 0) << "the saved track was emptied";
    EXPECT_TRUE(warnings().unexpected().empty());
}

// The upload dialog is never narrower than what it holds: both fields and both buttons lie
// whole inside its frame.
TEST_F(HubFaultsTest, TheUploadDialogShowsItsFieldsAndButtonsWhole) {
    openWindow();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("uploadRow")));
    QWidget* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] { return (dialog = find(QStringLiteral("uploadTitleDialog"))); }));
    ui_test::settle();
    QWidget* panel = dialog->parentWidget();
    while (panel != nullptr && panel->objectName() != QStringLiteral("sheetPanel")) {
        panel = panel->parentWidget();
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_GE(dialog->width(), std::max(dialog->minimumWidth(), dialog->minimumSizeHint().width()));
    const QRect inside = panel->contentsRect();
    for (const char* name :
         {"uploadTitleField", "uploadNoteField", "cancelButton", "uploadButton"}) {
        QWidget* w = ui_test::findByName<QWidget>(dialog, QString::fromUtf8(name));
        ASSERT_NE(w, nullptr) << name;
        const QRect at(w->mapTo(panel, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(at)) << name << " cut: " << at.x() << "+" << at.width()
                                         << " in a frame " << inside.width() << " wide";
    }
    shot(QStringLiteral("hub_upload_dialog"));
}

// Choosing an intent changes its button's colours only: no button moves or changes size.
TEST_F(HubFaultsTest, ChoosingAnIntentMovesNoButton) {
    openWindow();
    auto geometries = [&] {
        // Each button as "left+width", readable in a failure.
        std::vector<std::string> out;
        for (const char* key : kHubIntentKeys) {
            QWidget* b = find(QStringLiteral("intent_") + QString::fromUtf8(key));
            out.push_back(b == nullptr ? std::string("none")
                                       : std::to_string(b->mapTo(&window(), QPoint(0, 0)).x()) +
                                             "+" + std::to_string(b->width()));
        }
        return out;
    };
    ui_test::settle();
    const std::vector<std::string> first = geometries();
    // On a fresh root there is no run to continue: every intent only shows its list.
    for (const char* key : kHubIntentKeys) {
        click(find(QStringLiteral("intent_") + QString::fromUtf8(key)));
        ui_test::settle();
        EXPECT_EQ(geometries(), first) << "after choosing " << key;
    }
    shot(QStringLiteral("hub_intent_selected"));
}

// The details panel marks the steps the saved progress has done.
TEST_F(HubFaultsTest, DoneStepsShowAsDone) {
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("homeMaps");
    startTile(QStringLiteral("scenarioTile_S01"), QStringLiteral("CP01"));
    const qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP02"); })) << shown();
    exitField();

    ASSERT_TRUE(waitFor([&] { return panelHeading().startsWith(QStringLiteral("S01")); }))
        << panelHeading().toStdString();
    std::vector<std::pair<QString, bool>> steps;
    ASSERT_TRUE(waitFor([&] { return (steps = panelSteps()).size() >= 3; }));
    const auto line = [&](const QString& cube) {
        for (const auto& step : steps) {
            if (step.first.contains(QStringLiteral(" \u00B7 ") + cube)) {
                return step;
            }
        }
        return std::pair<QString, bool>();
    };
    EXPECT_TRUE(line(QStringLiteral("CP01")).second)
        << line(QStringLiteral("CP01")).first.toStdString();
    EXPECT_TRUE(line(QStringLiteral("CP01")).first.endsWith(QStringLiteral("\u2713")));
    EXPECT_FALSE(line(QStringLiteral("CP02")).second);
    EXPECT_FALSE(line(QStringLiteral("CP02")).first.contains(QStringLiteral("\u2713")));
    shot(QStringLiteral("hub_steps_done"));
}

// Escape closes every sheet the hub opens, and the hub is the one to take the next keys.
TEST_F(HubFaultsTest, EscapeClosesEveryHubSheet) {
    signIn();
    openWindow();
    struct Case {
        const char* sheet;
        std::vector<const char*> clicks;
    };
    const std::vector<Case> cases{
        {"hubSettingsSheet", {"hubSettingsButton"}},
        // The language switch draws the sheet anew under the keyboard's focus.
        {"hubSettingsSheet", {"hubSettingsButton", "langRu"}},
        {"hubCurrentDataSheet", {"currentDataButton"}},
        {"hubExchangeSheet", {"exchangeButton"}},
        {"sessionLogSheet", {"hubSettingsButton", "rowSessionLog"}},
        {"assignmentInbox", {"hubSettingsButton", "rowAssignments"}},
        {"sprintHomeworkSheet", {"hubSettingsButton", "rowSprint"}},
    };
    for (const Case& c : cases) {
        const QString sheet = QLatin1String(c.sheet);
        for (const char* name : c.clicks) {
            QWidget* target = nullptr;
            ASSERT_TRUE(waitFor([&] { return (target = find(QLatin1String(name))) != nullptr; }))
                << c.sheet << ": no " << name;
            click(target);
        }
        ASSERT_TRUE(waitFor([&] { return find(sheet) != nullptr; })) << c.sheet;
        // A language switch has ended once its buttons take clicks again.
        ASSERT_TRUE(waitFor([&] {
            auto* lang = find<QPushButton>(QStringLiteral("langEn"));
            return lang == nullptr || lang->isEnabled();
        }));
        ui_test::settle();
        pressEscape();
        EXPECT_TRUE(waitFor([&] { return find(sheet) == nullptr; })) << c.sheet << " stays";
        // Whatever stays open is closed before the next case.
        for (int i = 0; i < 3 && window().screens().overlays().top() != nullptr; ++i) {
            window().screens().overlays().top()->dismiss();
            ui_test::settle();
        }
    }
}

// A ticked check box of a dark sheet shows its tick, not just a filled square.
TEST_F(HubFaultsTest, ACheckedBoxShowsATick) {
    openWindow();
    click(find<QPushButton>(QStringLiteral("exchangeButton")));
    click(find<QPushButton>(QStringLiteral("importRow")));
    answerFileDialog(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "tiny.gpx");
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("metricImportSheet"))); }))
        << shown();
    ui_test::settle();
    QCheckBox* box = nullptr;
    for (QCheckBox* b : sheet->findChildren<QCheckBox*>()) {
        if (b->isVisible() && b->isChecked()) {
            box = b;
            break;
        }
    }
    ASSERT_NE(box, nullptr) << "no ticked box in the import sheet";
    QStyleOptionButton option;
    option.initFrom(box);
    option.state |= QStyle::State_On;
    option.text = box->text();
    const QRect indicator = box->style()
                                ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                .adjusted(3, 3, -3, -3);
    const QImage image = box->grab().toImage();
    int fill = 0;
    int tick = 0;
    for (int y = indicator.top(); y <= indicator.bottom(); ++y) {
        for (int x = indicator.left(); x <= indicator.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            fill += c.green() > 180 ? 1 : 0;
            tick += c.lightness() < 90 ? 1 : 0;
        }
    }
    EXPECT_GT(fill, 10) << "no filled box at " << indicator.x() << "," << indicator.y();
    EXPECT_GT(tick, 6) << "no tick inside the filled box";
    shot(QStringLiteral("hub_checked_box"));
}

// The settings sheet lists all nine pages. One with an address opens in the system browser;
// one the texts give no address says so, and the sheet stays open either way.
TEST_F(HubFaultsTest, EverySettingsLinkHasItsRowAndOneWithoutAnAddressSaysSo) {
    ui_test::OpenedUrls opened({QStringLiteral("http"), QStringLiteral("https")});
    openWindow();
    click(find(QStringLiteral("hubSettingsButton")));
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("hubSettingsSheet"))); }));
    QStringList rows;
    QStringList labels;
    for (QAbstractButton* row : sheet->findChildren<QAbstractButton*>()) {
        if (row->objectName().startsWith(QStringLiteral("link_")) && row->isVisible()) {
            rows << row->objectName();
            labels << row->text();
        }
    }
    // Joined, so a failure prints the names.
    EXPECT_EQ(rows.join(QStringLiteral(", ")).toStdString(),
              "link_hub.link.lk, link_hub.link.market, link_hub.link.board, link_hub.link.help, "
              "link_hub.link.faq, link_hub.footer.site, link_hub.link.offer, link_hub.link.terms, "
              "link_hub.link.privacy");
    EXPECT_EQ(labels.join(QStringLiteral(", ")).toStdString(),
              "Personal account, Shop, News, Help, Questions and answers, Website, Offer, "
              "Terms of use, Privacy");

    qsizetype from = messages().size();
    click(find(QStringLiteral("link_hub.link.lk")));
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_EQ(opened.urls().front().scheme(), QStringLiteral("http"));
    EXPECT_FALSE(opened.urls().front().host().isEmpty());
    EXPECT_EQ(messages().size(), from) << shown();

    // The shop has no address in the shipped texts.
    from = messages().size();
    QWidget* shop = find(QStringLiteral("link_hub.link.market"));
    ASSERT_NE(shop, nullptr);
    // The rows lie below the fold: the sheet is scrolled to them, as a user scrolls.
    for (QWidget* w = shop->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(shop);
            break;
        }
    }
    ui_test::settle();
    click(shop);
    EXPECT_TRUE(waitForMessage(QStringLiteral("This page is not available yet"), from)) << shown();
    EXPECT_EQ(opened.urls().size(), 1);
    EXPECT_NE(find(QStringLiteral("hubSettingsSheet")), nullptr);
    shot(QStringLiteral("hub_settings_links"));
}

}  // namespace
}  // namespace korvalt
