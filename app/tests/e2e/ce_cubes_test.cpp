// The CE cubes (Show, Play, Share, Export, and Compare beside them) worked through the real
// window at the close of a run, reached from the hub as a user reaches them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "app/tests/e2e/cf_ce_driver.h"
#include "app/tests/e2e/zip_entries.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"

namespace korvalt {
namespace {

using e2e::CfCeDriver;
namespace fs = std::filesystem;

class CeCubesTest : public CfCeDriver {};

// S09 from the hub, navigation without a map: the run, two memorial places made a memorial
// track, and the close of the run.
TEST_F(CeCubesTest, TheCloseOfARunWithoutAMap) {
    writeMemorialCatalogue({{"Old oak", {330, 300}}, {"Spring", {520, 380}}});
    openWindow();
    intent("navNoMap");
    startTile(QStringLiteral("scenarioTile_S09"), QStringLiteral("CF01"));
    exitField();
    importRun(fs::path(KORVALT_TESTDATA_DIR) / "e2e" / "course_run.gpx");
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == "CF01"; }))
        << cubeShown().toStdString() << " | " << shown();
    next(QStringLiteral("CF41"));
    next(QStringLiteral("CF42"));
    for (int i = 0; i < 2; ++i) {
        tool(QStringLiteral("Memorial"));
        QWidget* row = nullptr;
        ASSERT_TRUE(waitFor([&] { return (row = find(QStringLiteral("memorialRow%1").arg(i))); }))
            << shown();
        click(row);
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("memorialRow0")) == nullptr; }));
    }
    next(QStringLiteral("CE01"));

    // Show of the run: without a map, its charts.
    QWidget* show = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (show = ui_test::findToolCell(&window(), QStringLiteral("Show"), true));
    })) << "no Show at the close of the run: "
        << toolLabels().join(QLatin1Char(0x2c)).toStdString();
    click(show);
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("gpsShowChoiceSheet"))); }));
    QStringList choices;
    QAbstractButton* distance = nullptr;
    for (auto* row : sheet->findChildren<QAbstractButton*>()) {
        if (row->objectName().startsWith(QStringLiteral("showChoiceRow"))) {
            choices << row->text();
            if (row->text() == QStringLiteral("Distance vs time")) {
                distance = row;
            }
        }
    }
    EXPECT_FALSE(choices.contains(QStringLiteral("Track on map")))
        << choices.join('|').toStdString();
    ASSERT_NE(distance, nullptr) << choices.join('|').toStdString();
    click(distance);
    QWidget* chart = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chart = find(QStringLiteral("showChart"))); })) << shown();
    // Show closes the route; the close of the run keeps the chart.
    QWidget* complete = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (complete = find(QStringLiteral("scenarioCompleteDialog")));
    })) << shown();
    click(ui_test::findByName<QPushButton>(complete, QStringLiteral("okButton")));
    shot(QStringLiteral("ce_CE01_main"));
    EXPECT_NE(find(QStringLiteral("showChart")), nullptr);

    // The run imported before any map is the saved session: the finished route goes back to it,
    // without a map.
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    ui_test::settle();
    QWidget* resume = nullptr;
    ASSERT_TRUE(waitFor([&] { return (resume = find(QStringLiteral("continueCard"))); }))
        << "no Continue of the run";
    const qsizetype from = messages().size();
    click(resume);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Session restored"), from)) << shown();
    ASSERT_NE(fieldScreen(), nullptr);
    EXPECT_EQ(mapStage(), nullptr);
    EXPECT_EQ(session().tracks.rawGps.size(), 377u);
    EXPECT_TRUE(warnings().unexpected().empty());
}

// S01 from the hub with a competition: the course of the protocol on the map, its results
// taken in the course editor, then at the close of the run the competitors compared with a
// handicap, the replay, Share of the replay page and Export.
TEST_F(CeCubesTest, TheCloseOfARunWithACompetition) {
    signIn();
    const fs::path picture = root() / "pictures" / "forest.jpg";
    drawMapJpeg(picture);
    openWindow();
    intent("homeMaps");
    startTile(QStringLiteral("scenarioTile_S01"), QStringLiteral("CP01"));
    qsizetype from = messages().size();
    tool(QStringLiteral("File"));
    answerFileDialog(picture);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP02"); }));
    const struct {
        Pixel at;
        const char* command;
        const char* said;
    } marks[] = {{{150, 450}, "Start", "Start fixed"},
                 {{300, 250}, "Control", "Control 1"},
                 {{500, 250}, "Control", "Control 2"},
                 {{650, 450}, "Finish", "Finish marked"}};
    for (const auto& mark : marks) {
        from = messages().size();
        clickMap(mark.at);
        toolSays(QLatin1String(mark.command), QLatin1String(mark.said));
    }
    next(QStringLiteral("CP04"));
    from = messages().size();
    clickMap({300, 250});
    if (messages().mid(from).filter(QStringLiteral("Target: KP1")).isEmpty()) {
        toolSays(QStringLiteral("Tap"), QStringLiteral("Target: KP1"));
    }
    toolSays(QStringLiteral("Tap"), QStringLiteral("Closed leg 1"));
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP06"); }))
        << cubeShown().toStdString() << " | " << shown();

    // The protocol of the competition, read by the server.
    tool(QStringLiteral("Params"));
    QWidget* editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = find(QStringLiteral("courseParamsEditor"))); }));
    const std::pair<const char*, const char*> fields[] = {
        {"protocolUrl", "results.example.org/city-sprint"},
        {"protocolAthlete", "Anna Petrova"},
        {"protocolGroup", "W21"}};
    for (const auto& [name, text] : fields) {
        auto* field = ui_test::findByName<QLineEdit>(editor, QLatin1String(name));
        ASSERT_NE(field, nullptr) << name;
        click(field);
        QTest::keyClicks(field, QLatin1String(text));
    }
    click(ui_test::findByName<QPushButton>(editor, QStringLiteral("importButton")));
    auto* status = ui_test::findByName<QLabel>(editor, QStringLiteral("protocolStatus"));
    ASSERT_TRUE(waitFor([&] { return !status->text().isEmpty(); }));
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Protocol W21")))
        << status->text().toStdString();
    from = messages().size();
    click(ui_test::findByName<QPushButton>(editor, QStringLiteral("applyButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Params synced to course"), from)) << shown();
    ASSERT_TRUE(session().course.competitionId.has_value());
    ASSERT_TRUE(waitFor([&] { return cubeShown() == QStringLiteral("CP07"); }));
    // The optional last cube is passed over: the close of the run.
    next(QStringLiteral("CE01"));
    EXPECT_EQ(toolLabels(), (QStringList{QStringLiteral("Show\u2022\nmap"),
                                         QStringLiteral("Play:track"), QStringLiteral("Compare"),
                                         QStringLiteral("Start from"), QStringLiteral("GPS fit"),
                                         QStringLiteral("Share"), QStringLiteral("Export")}));

    // Compare: the competitor with a run is offered; picked with a handicap, her run is drawn
    // over the map with her times scaled.
    const auto runner = [](const char* id, const char* name, bool me, nlohmann::json controls,
                           double finish) {
        return nlohmann::json{{"id", id},        {"athleteName", name},   {"isMe", me},
                              {"groupPlace", 1}, {"finishAtSec", finish}, {"controls", controls}};
    };
    const nlohmann::json splits = nlohmann::json::array(
        {{{"order", 1}, {"fromStartSec", 400}}, {{"order", 2}, {"fromStartSec", 800}}});
    server().inject(
        "GET", "/competitions/{c}/compare-pack",
        FakeLkServer::Reply::json(
            200, {{"participants",
                   {runner("p-me", "Anna Petrova", true, splits, 1190.5),
                    runner("p-2", "Olga Ivanova", false, splits, 1300),
                    runner("p-3", "Boris Smirnov", false, nlohmann::json::array(), 1400)}}}));
    const QImage before = grabMapStage();
    tool(QStringLiteral("Compare"));
    QWidget* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("compareSheet"))); })) << shown();
    auto* olga = ui_test::findByName<QCheckBox>(sheet, QStringLiteral("participant_p-2"));
    ASSERT_NE(olga, nullptr);
    EXPECT_TRUE(olga->text().contains(QStringLiteral("Olga"))) << olga->text().toStdString();
    EXPECT_EQ(ui_test::findByName<QCheckBox>(sheet, QStringLiteral("participant_p-me")), nullptr)
        << "the runner herself is no competitor";
    // A check box takes the click on its box.
    const auto tick = [](QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        ui_test::settle();
    };
    tick(olga);
    ASSERT_TRUE(olga->isChecked());
    auto* equalize = ui_test::findByName<QCheckBox>(sheet, QStringLiteral("equalizeSwitch"));
    if (!equalize->isChecked()) {
        tick(equalize);
    }
    auto* slider = ui_test::findByName<QSlider>(sheet, QStringLiteral("handicapSlider"));
    ASSERT_TRUE(waitFor([&] { return slider->isVisible(); }));
    slider->setFocus();
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(slider, Qt::Key_Right);
    }
    const QString handicap =
        ui_test::findByName<QLabel>(sheet, QStringLiteral("handicapValue"))->text();
    shot(QStringLiteral("ce_compare_sheet"));
    click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("showButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("compareSheet")) == nullptr; }));
    ASSERT_EQ(session().show.compareTracks.size(), 1u) << shown();
    EXPECT_EQ(session().show.compareTracks.front().label, "Olga");
    EXPECT_TRUE(
        handicap.startsWith(QString::number(std::lround(session().show.compareHandicapPercent))))
        << handicap.toStdString() << " vs " << session().show.compareHandicapPercent;
    EXPECT_NE(session().show.compareHandicapPercent, 100.0);
    EXPECT_FALSE(before == grabMapStage()) << "nothing of the competitor drawn";
    shot(QStringLiteral("ce_compare_drawn"));

    // Play, four seconds long: the finished run says so first, then the replay saves its page.
    setReplayLength(0, 4);
    from = messages().size();
    tool(QStringLiteral("Play:track"));
    QWidget* complete = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (complete = find(QStringLiteral("scenarioCompleteDialog")));
    })) << shown();
    click(ui_test::findByName<QPushButton>(complete, QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return session().show.playing; }));
    shot(QStringLiteral("ce_CE02_main"));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Play finished \u2014 saved tracks_play.html"), from))
        << shown();

    // Share: the newest page, copied where the user says.
    const fs::path shared = root() / "outbox" / "replay.html";
    fs::create_directories(shared.parent_path());
    from = messages().size();
    tool(QStringLiteral("Share"));
    answerFileDialog(shared);
    ASSERT_TRUE(waitForMessage(QStringLiteral("Shared tracks_play.html"), from)) << shown();
    EXPECT_NE(readFileBytes(shared).value_or("").find("<canvas"), std::string::npos);
    shot(QStringLiteral("ce_CE03_main"));

    // Export: the package with the competition.
    const fs::path out = root() / "outbox" / "race.kvt";
    from = messages().size();
    tool(QStringLiteral("Export"));
    answerFileDialog(out);
    ASSERT_TRUE(
        waitForMessage(QStringLiteral("Exported ") + QString::fromStdString(out.string()), from))
        << shown();
    const auto entries = e2e::readZipEntries(readFileBytes(out).value_or(""));
    ASSERT_TRUE(entries.contains("session.json"));
    const nlohmann::json json = nlohmann::json::parse(entries.at("session.json"));
    EXPECT_EQ(json.value("competition", nlohmann::json::object()).value("competitionId", ""),
              "comp-42");
    shot(QStringLiteral("ce_CE04_main"));

    // The finished route keeps its map and session, so the hub offers to go back to it. The
    // sprint's offer after the export is declined first.
    for (int i = 0; i < 3 && window().screens().overlays().top() != nullptr; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(),
                        Qt::Key_Escape);
        ui_test::settle();
    }
    click(barCell(QStringLiteral("exit")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    QPushButton* card = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (card = find<QPushButton>(QStringLiteral("continueCard"))) != nullptr;
    })) << "no Continue card after a finished route";
    EXPECT_EQ(card->text(), QStringLiteral("Continue S01"));
    shot(QStringLiteral("ce_hub_after_finished_route"));
    // The hub may have rebuilt its card while the picture was taken.
    click(find<QPushButton>(QStringLiteral("continueCard")));
    EXPECT_TRUE(waitFor([&] { return fieldScreen() != nullptr && mapStage() != nullptr; }))
        << shown();
    EXPECT_TRUE(warnings().unexpected().empty());
}

}  // namespace
}  // namespace korvalt
