#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <cerrno>

#include "app/services/dialog_folders.h"
#include "app/services/exchange_folder_prefs.h"
#include "app/services/fake_app_services.h"
#include "app/tests/views/stack_fixture.h"
#include "app/views/map_settings_sheet.h"
#include "app/views/play_show_settings_sheet.h"
#include "app/views/track_colors_sheet.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// The field screen's side of the settings sheets: services of doubles and the results.
class SettingsSheetsTest : public StackFixture {
  protected:
    template <class T>
    T* find(const QString& name) {
        T* found = ui_test::findByName<T>(&stack_.overlays(), name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    QString labelText(const QString& name) {
        QLabel* label = find<QLabel>(name);
        return label != nullptr ? label->text() : QString();
    }

    void type(const QString& field, const QString& text) {
        QLineEdit* edit = find<QLineEdit>(QStringLiteral("field.") + field);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    void press(const QString& name) {
        QAbstractButton* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        button->click();
        ui_test::settle();
    }

    // The sheet scrolled to its end, for a picture of its lower part.
    void scrollToEnd() {
        if (auto* scroll = ui_test::findByName<QScrollArea>(&stack_.overlays(),
                                                            QStringLiteral("sheetScroll"))) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            ui_test::settle();
        }
    }

    FakeAppServices run_;
    AppServices services_ = run_.services();
};

TEST_F(SettingsSheetsTest, MapSettingsInRussianSwitchOnlyThePaceTextsToEnglish) {
    MapSettingsRecord current;
    current.lang = HelpLang::ru;
    current.baselinePaceMinPerKm = 6;
    current.georefMaxOrder = 4;
    std::vector<std::optional<MapSettingsRecord>> results;
    showMapSettingsSheet(*home_, UiCopy::of(HelpLang::ru), services_, current,
                         [&](std::optional<MapSettingsRecord> r) { results.push_back(r); });
    ui_test::settle();
    EXPECT_EQ(labelText(QStringLiteral("label.baselinePace")),
              QStringLiteral("Средняя скорость (мин/км)"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.baselinePace"))->text(), QStringLiteral("6.0"));
    // Nothing in the sheet is wider than the room it has: long Russian button texts included.
    auto* scroll =
        ui_test::findByName<QScrollArea>(&stack_.overlays(), QStringLiteral("sheetScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    ui_test::screenshot(&stack_, "map_settings_sheet");
    scrollToEnd();
    ui_test::screenshot(&stack_, "map_settings_sheet_end");
    scroll->verticalScrollBar()->setValue(0);

    type(QStringLiteral("georefMaxOrder"), QStringLiteral("7"));
    type(QStringLiteral("memoryRecallRadius"), QStringLiteral("2,5"));
    type(QStringLiteral("compassThreshold"), QStringLiteral("nan"));
    press(QStringLiteral("lang.en"));
    EXPECT_EQ(labelText(QStringLiteral("label.baselinePace")),
              QStringLiteral("Baseline pace (min/km)"));
    EXPECT_EQ(labelText(QStringLiteral("hint.baselinePace")),
              QStringLiteral("Flat forest path; for pace-enabled CP*"));
    EXPECT_EQ(labelText(QStringLiteral("label.compassThreshold")),
              QStringLiteral("Порог отклонения компаса (°)"));
    EXPECT_TRUE(find<QRadioButton>(QStringLiteral("lang.en"))->isChecked());
    EXPECT_FALSE(find<QRadioButton>(QStringLiteral("lang.ru"))->isChecked());
    // The rebuild keeps what was typed, even where it was clamped or refused.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.georefMaxOrder"))->text(), QStringLiteral("7"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.compassThreshold"))->text(),
              QStringLiteral("nan"));

    type(QStringLiteral("baselinePace"), QStringLiteral("5,5"));
    press(QStringLiteral("switch.trueNorth"));
    press(QStringLiteral("hunt.any"));
    press(QStringLiteral("okButton"));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].has_value());
    MapSettingsRecord expected = current;
    expected.lang = HelpLang::en;
    expected.georefMaxOrder = 5;
    expected.memoryRecallRadiusPx = 2.5;
    expected.baselinePaceMinPerKm = 5.5;
    expected.useTrueNorth = true;
    expected.huntOrder = LandmarkHuntOrder::any;
    EXPECT_EQ(*results[0], expected);
}

TEST_F(SettingsSheetsTest, TheExchangeFolderIsStoredWhenChosenAndCancelKeepsIt) {
    std::vector<std::optional<MapSettingsRecord>> results;
    showMapSettingsSheet(*home_, UiCopy::of(HelpLang::en), services_, MapSettingsRecord{},
                         [&](std::optional<MapSettingsRecord> r) { results.push_back(r); });
    ui_test::settle();
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("folder.reset"))->isEnabled());
    EXPECT_EQ(labelText(QStringLiteral("folder.main")), QStringLiteral("Downloads (default)"));

    // A package imported from the documents folder before.
    ASSERT_TRUE(
        rememberDialogFolder(run_.preferences, DialogKind::openFile, run_.folders.documents()));
    press(QStringLiteral("folder.choose"));
    ASSERT_EQ(run_.fileDialogs.requests().size(), 1u);
    // The chooser starts where exports go now: the downloads folder.
    EXPECT_EQ(run_.fileDialogs.requests()[0].startFolder, run_.folders.downloads());
    const auto chosen = run_.folders.root() / "club exchange";
    std::filesystem::create_directories(chosen);
    ASSERT_TRUE(run_.fileDialogs.answerPath(chosen));
    ui_test::settle();
    // Where the import and export dialogs open next, as if answered there, whatever folder
    // they were in last.
    const DialogPlace open =
        dialogPlace(run_.preferences, run_.folders, DialogKind::openFile, std::nullopt);
    EXPECT_EQ(open.folder, chosen);
    EXPECT_EQ(open.history, (std::vector{run_.folders.documents(), chosen}));
    const DialogPlace save =
        dialogPlace(run_.preferences, run_.folders, DialogKind::saveFile, std::nullopt);
    EXPECT_EQ(save.folder, chosen);
    EXPECT_EQ(save.history, std::vector{chosen});
    EXPECT_EQ(labelText(QStringLiteral("folder.main")), QStringLiteral("club exchange"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("folder.reset"))->isEnabled());
    scrollToEnd();
    ui_test::screenshot(&stack_, "map_settings_sheet_folder");

    press(QStringLiteral("cancelButton"));
    EXPECT_EQ(results, (std::vector<std::optional<MapSettingsRecord>>{std::nullopt}));
    EXPECT_EQ(loadExchangeFolderPath(run_.preferences), chosen);

    // Reset clears it at once, as choosing stored it.
    showMapSettingsSheet(*home_, UiCopy::of(HelpLang::en), services_, MapSettingsRecord{},
                         [&](std::optional<MapSettingsRecord> r) { results.push_back(r); });
    ui_test::settle();
    press(QStringLiteral("folder.reset"));
    EXPECT_EQ(loadExchangeFolderPath(run_.preferences), std::nullopt);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("folder.reset"))->isEnabled());
}

// The dialogs open where the store says: a folder the store refuses is told, in the sheet's
// language, and the sheet shows the stored folder again; so does a reset refused.
TEST_F(SettingsSheetsTest, AnExchangeFolderTheStoreRefusesIsToldAndTheStoredOneShown) {
    const auto kept = run_.folders.root() / "kept";
    std::filesystem::create_directories(kept);
    ASSERT_TRUE(saveExchangeFolderPath(run_.preferences, kept));
    showMapSettingsSheet(*home_, UiCopy::of(HelpLang::ru), services_, MapSettingsRecord{},
                         [](std::optional<MapSettingsRecord>) {});
    ui_test::settle();
    run_.preferences.refuseWritesWith(EACCES);
    press(QStringLiteral("folder.choose"));
    const auto chosen = run_.folders.root() / "club exchange";
    std::filesystem::create_directories(chosen);
    ASSERT_TRUE(run_.fileDialogs.answerPath(chosen));
    ui_test::settle();
    EXPECT_EQ(stack_.messages().message().toStdString(),
              "Не сохранено: нет прав на запись в папку программы");
    EXPECT_EQ(labelText(QStringLiteral("folder.main")).toStdString(), "kept");
    EXPECT_EQ(
        dialogPlace(run_.preferences, run_.folders, DialogKind::openFile, std::nullopt).history,
        std::vector<std::filesystem::path>{});

    stack_.messages().dismiss();
    press(QStringLiteral("folder.reset"));
    EXPECT_EQ(stack_.messages().message().toStdString(),
              "Не сохранено: нет прав на запись в папку программы");
    EXPECT_EQ(labelText(QStringLiteral("folder.main")).toStdString(), "kept");
    EXPECT_EQ(loadExchangeFolderPath(run_.preferences), kept);
}

TEST_F(SettingsSheetsTest, HelpAndStretchCarriesTheStretchInPlaceOfThePace) {
    HelpAndStretchRecord current;
    current.stretchLp = 20;
    std::optional<HelpAndStretchRecord> result;
    showHelpAndStretchSheet(*home_, UiCopy::of(HelpLang::en), services_, current,
                            [&](std::optional<HelpAndStretchRecord> r) { result = r; });
    ui_test::settle();
    EXPECT_EQ(
        ui_test::findByName<QLineEdit>(&stack_.overlays(), QStringLiteral("field.baselinePace")),
        nullptr);
    EXPECT_EQ(labelText(QStringLiteral("label.stretchLp")), QStringLiteral("Stretch lp %"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.stretchLp"))->text(), QStringLiteral("20"));
    ui_test::screenshot(&stack_, "help_and_stretch_sheet");
    type(QStringLiteral("stretchLp"), QStringLiteral("-12,5"));
    type(QStringLiteral("trackTail"), QStringLiteral("-1"));
    press(QStringLiteral("okButton"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->stretchLp, -12.5);
    EXPECT_EQ(result->trackTailSec, -1);
}

TEST_F(SettingsSheetsTest, PlayShowReadsItsFieldsAtOk) {
    RgVizPrefs viz;
    viz.tickSec = 10.4;
    std::vector<std::optional<PlayShowSettingsRecord>> results;
    const auto open = [&] {
        showPlayShowMapSettingsSheet(
            *home_, UiCopy::of(HelpLang::en), 150s, viz,
            [&](std::optional<PlayShowSettingsRecord> r) { results.push_back(r); });
        ui_test::settle();
    };
    open();
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.minutes"))->text(), QStringLiteral("2"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.seconds"))->text(), QStringLiteral("30"));
    const QRect minutes = find<QLineEdit>(QStringLiteral("field.minutes"))->geometry();
    const QRect seconds = find<QLineEdit>(QStringLiteral("field.seconds"))->geometry();
    EXPECT_NEAR(minutes.width(), seconds.width(), 1);
    ui_test::screenshot(&stack_, "play_show_settings_sheet");
    press(QStringLiteral("okButton"));  // untouched: the tick as shown, 10

    open();
    type(QStringLiteral("minutes"), QStringLiteral("0"));
    type(QStringLiteral("seconds"), QStringLiteral("90"));
    type(QStringLiteral("greenPace"), QStringLiteral("0,5"));
    type(QStringLiteral("redPace"), QStringLiteral("55"));
    press(QStringLiteral("switch.runnerDisks"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("field.seconds"))->text(), QStringLiteral("90"));
    press(QStringLiteral("okButton"));

    open();
    type(QStringLiteral("minutes"), QStringLiteral("0"));
    type(QStringLiteral("seconds"), QStringLiteral("0"));
    press(QStringLiteral("okButton"));

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], (PlayShowSettingsRecord{150s, RgVizPrefs{true, 4, 8, 10, true}}));
    EXPECT_EQ(results[1], (PlayShowSettingsRecord{90s, RgVizPrefs{true, 1, 40, 10, false}}));
    EXPECT_EQ(results[2], std::nullopt);
}

TEST_F(SettingsSheetsTest, TrackColoursEditACopyAndMarkOnlyPaletteColours) {
    const ModeTrackColors current = ModeTrackColors::fromArgb(0xFFEF6C00, 0xFF1565C0);
    std::vector<std::optional<ModeTrackColors>> results;
    const auto open = [&](const ModeTrackColors& colors) {
        showTrackColorsSheet(*home_, UiCopy::of(HelpLang::ru), colors,
                             [&](std::optional<ModeTrackColors> r) { results.push_back(r); });
        ui_test::settle();
    };
    open(current);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("swatch.gpsFact.0"))->property("marked").toBool());
    press(QStringLiteral("swatch.gpsFact.1"));
    QWidget* purple = find<QWidget>(QStringLiteral("swatch.gpsFact.1"));
    EXPECT_TRUE(purple->property("marked").toBool());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("swatch.gpsFact.0"))->property("marked").toBool());
    // The bold white border: white at its edge, where a plain swatch is only faintly lit.
    const QImage picture = purple->grab().toImage();
    EXPECT_TRUE(near(picture.pixelColor(14, 1), 255, 255, 255, 30));
    EXPECT_TRUE(near(picture.pixelColor(14, 14), 0x6A, 0x1B, 0x9A));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("okButton"))->text(), QStringLiteral("Применить"));
    ui_test::screenshot(&stack_, "track_colors_sheet");
    press(QStringLiteral("okButton"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], ModeTrackColors::fromArgb(0xFFEF6C00, 0xFF6A1B9A));
    EXPECT_EQ(current.of(WorkMode::gpsFact), 0xFF1565C0u);

    const ModeTrackColors odd = ModeTrackColors::fromArgb(0xFF123456, 0xFF1565C0);
    open(odd);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(
            find<QWidget>(QStringLiteral("swatch.mapPlan.%1").arg(i))->property("marked").toBool());
    }
    press(QStringLiteral("okButton"));
    EXPECT_EQ(results.back(), odd);
}

}  // namespace
}  // namespace korvalt
