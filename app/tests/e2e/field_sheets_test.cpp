// The field screen's sheets and bars as a user meets them on two scenarios of the shipped
// catalogue and in the cube browser: the Next and cube pickers, the course-parameters editor and
// the playback bar.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/field/map_view.h"
#include "app/screens/field/field_frame_widgets.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;
namespace fs = std::filesystem;

// The shipped English texts, read as the file lies beside the program.
const nlohmann::json& sheetsShippedTexts() {
    static const nlohmann::json texts = [] {
        std::ifstream in(fs::path(KORVALT_EXECUTABLE_DIR) / "assets" / "scenarios" /
                         "strings_en.json");
        return nlohmann::json::parse(in);
    }();
    return texts;
}

QString sheetsText(const std::string& key) {
    const nlohmann::json& texts = sheetsShippedTexts();
    EXPECT_TRUE(texts.contains(key)) << key;
    return QString::fromStdString(texts.value(key, key));
}

QString sheetsCubeTitle(const std::string& id) {
    return sheetsText("cube." + id + ".title");
}

class FieldSheetsTest : public E2eWindow {
  protected:
    void waitForCube(const QString& cube) {
        ASSERT_TRUE(waitFor([&] { return cubeShown() == cube; }))
            << "cube shown: " << cubeShown().toStdString() << "; messages: " << shown();
    }

    void clickTool(const QString& label) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return (cell = toolCell(label)) != nullptr; }))
            << "no tool " << label.toStdString() << "; messages: " << shown();
        click(cell);
    }

    // A scenario of an intent, started from its tile.
    void startScenario(const QString& intent, const QString& scenario) {
        click(find<QPushButton>(QStringLiteral("intent_") + intent));
        QWidget* tile = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_") + scenario)); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
    }

    // The map cube's File command with a picture picked in the real dialog.
    void loadMapFromFile() {
        const fs::path picture = root() / "pictures" / "forest.jpg";
        drawMapJpeg(picture);
        const qsizetype from = messages().size();
        clickTool(QStringLiteral("File"));
        answerFileDialog(picture);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
    }

    // A click on the map stage where the image pixel lies.
    void clickMapAt(const Pixel& pixel) {
        QWidget* stage = find(QStringLiteral("mapStage"));
        ASSERT_NE(stage, nullptr);
        const FieldController& c = fieldScreen()->controller();
        const StageOffset at =
            imageToStage(c.session().map, pixel, {double(stage->width()), double(stage->height())});
        QTest::mouseClick(stage, Qt::LeftButton, {}, QPoint(int(at.dx), int(at.dy)));
        ui_test::settle();
    }

    // Start, one control and the finish, each by a click on the map and its command.
    void placeCourse() {
        const std::pair<Pixel, QString> marks[] = {{{150, 450}, QStringLiteral("Start")},
                                                   {{400, 200}, QStringLiteral("Control")},
                                                   {{650, 450}, QStringLiteral("Finish")}};
        const QString said[] = {QStringLiteral("Start fixed"), QStringLiteral("Control 1"),
                                QStringLiteral("Finish marked")};
        for (std::size_t i = 0; i < 3; ++i) {
            const qsizetype from = messages().size();
            clickMapAt(marks[i].first);
            clickTool(marks[i].second);
            ASSERT_TRUE(waitForMessage(said[i], from)) << shown();
        }
    }

    // The planned route's first leg in the track stage: the tip on the first control, Tap
    // selects it as the target (a click may already have), and Tap on it again closes the leg.
    // The planned track is the track cube's output, so the route moves on by itself.
    void drawFirstLegByTap() {
        qsizetype from = messages().size();
        clickMapAt({400, 200});
        const auto targeted = [&] {
            for (qsizetype i = from; i < messages().size(); ++i) {
                if (messages()[i].startsWith(QStringLiteral("Target: KP1"))) {
                    return true;
                }
            }
            return false;
        };
        if (!targeted()) {
            clickTool(QStringLiteral("Tap"));
            ASSERT_TRUE(waitFor(targeted)) << shown();
        }
        from = messages().size();
        clickTool(QStringLiteral("Tap"));
        ASSERT_TRUE(waitForMessage(QStringLiteral("Closed leg 1"), from)) << shown();
    }

    // A row's time field of the open editor, typed over from its start.
    void typeTime(QWidget* editor, int row, const QString& digits) {
        auto* field = ui_test::findByName<QLineEdit>(editor, QStringLiteral("time%1").arg(row));
        ASSERT_NE(field, nullptr);
        click(field);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, digits);
        ui_test::settle();
    }

    // Closes an open training-mode parameter sheet with its Cancel.
    void cancelModeParams() {
        QPushButton* cancel = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (cancel = find<QPushButton>(QStringLiteral("cancelButton")));
        })) << shown();
        click(cancel);
        ASSERT_TRUE(
            waitFor([&] { return find<QPushButton>(QStringLiteral("cancelButton")) == nullptr; }));
    }

    void clickNext() {
        QWidget* next = find(QStringLiteral("nextCell"));
        ASSERT_NE(next, nullptr);
        ASSERT_TRUE(waitFor([&] { return next->isEnabled(); })) << shown();
        click(next);
    }

    // An open picker sheet: its heading (empty without one) and its rows, top to bottom.
    struct Picker {
        QWidget* sheet = nullptr;
        QString heading;
        std::vector<QPushButton*> rows;

        QStringList texts() const {
            QStringList out;
            for (const QPushButton* row : rows) {
                out << row->text();
            }
            return out;
        }
        QPushButton* row(const QString& text) const {
            for (QPushButton* r : rows) {
                if (r->text() == text) {
                    return r;
                }
            }
            return nullptr;
        }
    };

    Picker waitForPicker(const QString& name) {
        Picker picker;
        if (!waitFor([&] { return (picker.sheet = find(name)) != nullptr; })) {
            ADD_FAILURE() << "no " << name.toStdString() << "; messages: " << shown();
            return picker;
        }
        ui_test::settle();
        if (const auto* heading =
                ui_test::findByName<QLabel>(picker.sheet, QStringLiteral("pickerHeading"))) {
            picker.heading = heading->text();
        }
        for (int i = 0;; ++i) {
            auto* row = ui_test::findByName<QPushButton>(picker.sheet,
                                                         QStringLiteral("pickerRow%1").arg(i));
            if (row == nullptr) {
                break;
            }
            picker.rows.push_back(row);
        }
        return picker;
    }

    // The map stage's footer line.
    QString footerShown() const {
        const auto* footer = find<ScenarioFooterBar>(QStringLiteral("mapStageFooterBar"));
        return footer != nullptr ? footer->text() : QString();
    }
};

// S02 forks after the course into memory recall and support features: Next asks which branch
// comes first, under the branch heading, by the cubes' titles.
TEST_F(FieldSheetsTest, NextAtAForkAsksForTheBranchByTitleAndGoesThere) {
    openWindow();
    startScenario(QStringLiteral("homeMaps"), QStringLiteral("S02"));
    waitForCube(QStringLiteral("CP01"));
    loadMapFromFile();
    waitForCube(QStringLiteral("CP02"));
    placeCourse();

    clickNext();
    const Picker next = waitForPicker(QStringLiteral("nextPickerSheet"));
    ASSERT_NE(next.sheet, nullptr);
    shot(QStringLiteral("sheets_next_picker"));
    EXPECT_EQ(next.heading, sheetsText("pick.parallel.branch"));
    EXPECT_EQ(next.texts(), (QStringList{sheetsCubeTitle("CP09"), sheetsCubeTitle("CP10")}));
    click(next.row(sheetsCubeTitle("CP10")));
    EXPECT_EQ(find(QStringLiteral("nextPickerSheet")), nullptr);
    waitForCube(QStringLiteral("CP10"));

    // Support features name their current target in the footer, after the cube's title.
    const QString footer = footerShown();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") +
                                   QRegularExpression::escape(sheetsCubeTitle("CP10")) +
                                   QStringLiteral(" · (KP1|F) · "))
                    .match(footer)
                    .hasMatch())
        << footer.toStdString();

    // Support features read the ISOM catalogue, which needs no login; nothing else is asked.
    for (const auto& request : server().requests()) {
        EXPECT_TRUE(request.rawPath.starts_with("/isom/")) << request.rawPath;
    }
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// S06 ends in a fork whose branches stay open together: Paral lists them under the
// open-branches prompt and moves to the one picked.
TEST_F(FieldSheetsTest, ParalListsTheOpenBranchesAndSwitchesToThePickedOne) {
    openWindow();
    startScenario(QStringLiteral("homeMaps"), QStringLiteral("S06"));
    waitForCube(QStringLiteral("CP01"));
    loadMapFromFile();
    waitForCube(QStringLiteral("CP02"));
    placeCourse();
    clickNext();
    waitForCube(QStringLiteral("CP04"));
    drawFirstLegByTap();
    // The fork opens on its first branch, whose marking run asks for its parameters; not now.
    waitForCube(QStringLiteral("CP16"));
    cancelModeParams();

    QWidget* paral = nullptr;
    ASSERT_TRUE(waitFor([&] { return (paral = find(QStringLiteral("paralCell"))) != nullptr; }))
        << shown();
    click(paral);
    const Picker branches = waitForPicker(QStringLiteral("cubePickerSheet"));
    ASSERT_NE(branches.sheet, nullptr);
    shot(QStringLiteral("sheets_paral_picker"));
    EXPECT_EQ(branches.heading, sheetsText("pick.parallel.open"));
    EXPECT_EQ(branches.texts(), (QStringList{sheetsCubeTitle("CP16"), sheetsCubeTitle("CP18")}));
    click(branches.row(sheetsCubeTitle("CP18")));
    waitForCube(QStringLiteral("CP18"));
    cancelModeParams();

    EXPECT_EQ(server().requests().size(), 0u);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// The cube browser asks for the next cube with a sheet of titles.
TEST_F(FieldSheetsTest, TheCubeBrowserPicksTheNextCubeByItsTitle) {
    openWindow();
    click(find<QPushButton>(QStringLiteral("intent_constructor")));
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_CP01"))); }));
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
    waitForCube(QStringLiteral("Browser: CP01 (1)"));
    loadMapFromFile();

    clickNext();
    const Picker picker = waitForPicker(QStringLiteral("cubePickerSheet"));
    ASSERT_NE(picker.sheet, nullptr);
    shot(QStringLiteral("sheets_browser_picker"));
    EXPECT_EQ(picker.heading, sheetsText("pick.browser.next"));
    ASSERT_FALSE(picker.rows.empty());
    EXPECT_TRUE(picker.texts().contains(sheetsCubeTitle("CP02")))
        << picker.texts().join(" | ").toStdString();
    for (const QString& row : picker.texts()) {
        EXPECT_FALSE(row.contains(QStringLiteral(" · "))) << row.toStdString();
    }

    click(picker.row(sheetsCubeTitle("CP02")));
    waitForCube(QStringLiteral("Browser: CP02 (2)"));
    EXPECT_NE(toolCell(QStringLiteral("Start")), nullptr);

    EXPECT_EQ(server().requests().size(), 0u);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

// S01 from the map to the end of the run: the length typed in the course-parameters editor
// takes hold as it is typed and survives Cancel, and the playback bar shows only in the play
// stage, with the replay's length.
TEST_F(FieldSheetsTest, TheEditorKeepsATypedLengthAndThePlayStageShowsItsReplayBar) {
    openWindow();
    startScenario(QStringLiteral("homeMaps"), QStringLiteral("S01"));
    waitForCube(QStringLiteral("CP01"));
    loadMapFromFile();
    waitForCube(QStringLiteral("CP02"));
    placeCourse();
    clickNext();
    waitForCube(QStringLiteral("CP04"));
    drawFirstLegByTap();
    waitForCube(QStringLiteral("CP06"));
    EXPECT_EQ(find(QStringLiteral("playBar")), nullptr) << "no replay bar outside the play stage";

    // The editor: each key of the length shows the length at once.
    clickTool(QStringLiteral("Params"));
    QWidget* editor = nullptr;
    ASSERT_TRUE(waitFor([&] { return (editor = find(QStringLiteral("courseParamsEditor"))); }));
    auto* distance = ui_test::findByName<QLineEdit>(editor, QStringLiteral("distanceField"));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->text(), QStringLiteral("5.000"));
    qsizetype from = messages().size();
    click(distance);
    QTest::keyClick(distance, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(distance, QStringLiteral("7,5"));
    ui_test::settle();
    EXPECT_EQ(messages().mid(from),
              (QStringList{QStringLiteral("L = 7.0 km"), QStringLiteral("L = 7.0 km"),
                           QStringLiteral("L = 7.5 km")}));
    shot(QStringLiteral("sheets_params_editor"));

    // Cancel keeps the length: the editor opens on it again.
    click(ui_test::findByName<QPushButton>(editor, QStringLiteral("cancelButton")));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("courseParamsEditor")) == nullptr; }));
    clickTool(QStringLiteral("Params"));
    ASSERT_TRUE(waitFor([&] { return (editor = find(QStringLiteral("courseParamsEditor"))); }));
    distance = ui_test::findByName<QLineEdit>(editor, QStringLiteral("distanceField"));
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(distance->text(), QStringLiteral("7.500"));
    // The control at five minutes, the finish at ten.
    typeTime(editor, 1, QStringLiteral("0005"));
    typeTime(editor, 2, QStringLiteral("0010"));
    shot(QStringLiteral("sheets_params_editor_timed"));
    from = messages().size();
    click(ui_test::findByName<QPushButton>(editor, QStringLiteral("applyButton")));
    ASSERT_TRUE(waitForMessage(QStringLiteral("Params synced to course"), from)) << shown();

    // The optional last cube is skipped; the run closes in the play stage, where the replay
    // bar shows the head and the replay's length.
    waitForCube(QStringLiteral("CP07"));
    clickNext();
    QWidget* bar = nullptr;
    ASSERT_TRUE(waitFor([&] { return (bar = find(QStringLiteral("playBar"))) != nullptr; }))
        << shown();
    const FieldController& c = fieldScreen()->controller();
    ASSERT_EQ(c.session().scenario.stage, FieldStage::play);
    const auto* head = ui_test::findByName<QLabel>(bar, QStringLiteral("playTime"));
    const auto* length = ui_test::findByName<QLabel>(bar, QStringLiteral("playMaxTime"));
    ASSERT_NE(head, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_TRUE(head->isVisible());
    EXPECT_TRUE(length->isVisible());
    EXPECT_EQ(head->text(), QStringLiteral("0s"));
    // The replay runs to the finish time typed in the editor.
    EXPECT_EQ(length->text(), QStringLiteral("600s"));
    shot(QStringLiteral("sheets_play_bar"));

    // Play moves the head along the bar; the first Play of the finished run also says so.
    clickTool(QStringLiteral("Play:track"));
    QWidget* complete = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (complete = find(QStringLiteral("scenarioCompleteDialog")));
    })) << shown();
    click(ui_test::findByName<QPushButton>(complete, QStringLiteral("okButton")));
    ASSERT_TRUE(waitFor([&] { return head->text() != QStringLiteral("0s"); })) << shown();
    const auto* slider = ui_test::findByName<QSlider>(bar, QStringLiteral("playSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_GT(slider->value(), 0);
    shot(QStringLiteral("sheets_play_bar_running"));

    EXPECT_EQ(server().requests().size(), 0u);
    EXPECT_EQ(warnings().unexpected(), std::vector<std::string>{});
}

}  // namespace
}  // namespace korvalt
