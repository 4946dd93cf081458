#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/services/exchange_folder_prefs.h"
#include "app/view_models/field_settings_draft.h"
#include "app/view_models/play_show_settings_model.h"
#include "base/seams/folders.h"
#include "base/seams/preferences_store.h"

namespace korvalt {
namespace {

using F = SettingsTextField;
using namespace std::chrono_literals;

MapSettingsRecord startValues() {
    MapSettingsRecord r;
    r.baselinePaceMinPerKm = 6;
    r.compassThresholdDeg = 3;
    r.georefMaxOrder = 4;
    r.memoryRecallRadiusPx = 2;
    r.trackTailSec = 30;
    return r;
}

TEST(FieldSettingsDraftTest, EachFieldAcceptsWhatItMayHoldAndKeepsItsText) {
    struct Case {
        F field;
        const char* text;
        double expected;  // the value afterwards; the starting values are those of startValues
    };
    const std::string digits400(400, '7');
    const Case cases[]{
        {F::georefMaxOrder, "7", 5},
        {F::georefMaxOrder, "1", 2},
        {F::georefMaxOrder, " 3 ", 3},
        {F::georefMaxOrder, "3.5", 4},
        {F::memoryRecallRadius, "0,5", 1},
        {F::memoryRecallRadius, "80", 50},
        {F::memoryRecallRadius, "2,5", 2.5},
        {F::compassThreshold, "-1", 3},
        {F::compassThreshold, "0", 0},
        {F::compassThreshold, "4,5", 4.5},
        {F::trackTail, "-1", -1},
        {F::trackTail, "0", 0},
        {F::baselinePace, "0", 6},
        {F::baselinePace, "", 6},
        {F::baselinePace, "-3", 6},
        {F::baselinePace, "5,5", 5.5},
        {F::stretchLp, "-15", -15},
    };
    const auto valueOf = [](const FieldSettingsDraft& d, F field) -> double {
        switch (field) {
            case F::baselinePace:
                return d.baselinePaceMinPerKm;
            case F::stretchLp:
                return d.stretchLp;
            case F::compassThreshold:
                return d.compassThresholdDeg;
            case F::trackTail:
                return d.trackTailSec;
            case F::georefMaxOrder:
                return d.georefMaxOrder;
            case F::memoryRecallRadius:
                return d.memoryRecallRadiusPx;
        }
        return 0;
    };
    for (const Case& c : cases) {
        FieldSettingsDraft d = FieldSettingsDraft::from(startValues());
        d.editText(c.field, c.text);
        EXPECT_EQ(valueOf(d, c.field), c.expected) << static_cast<int>(c.field) << " " << c.text;
        EXPECT_EQ(d.text(c.field), c.text);  // the field keeps showing what was typed
    }
    // Text that a lax reader would take as a number keeps the previous value in every field.
    for (const std::string& bad : {std::string("nan"), std::string("inf"), std::string("1e5"),
                                   std::string("-Infinity"), digits400}) {
        for (const F field : {F::baselinePace, F::stretchLp, F::compassThreshold, F::trackTail,
                              F::georefMaxOrder, F::memoryRecallRadius}) {
            FieldSettingsDraft d = FieldSettingsDraft::from(startValues());
            const FieldSettingsDraft before = d;
            d.editText(field, bad);
            EXPECT_EQ(valueOf(d, field), valueOf(before, field))
                << static_cast<int>(field) << " " << bad.substr(0, 10);
        }
    }
}

TEST(FieldSettingsDraftTest, InitialTextsAndTheRecordsAtOk) {
    MapSettingsRecord given = startValues();
    given.baselinePaceMinPerKm = 0;  // only a caller can pass one that is not above 0
    given.memoryRecallRadiusPx = 2.5;
    given.lang = HelpLang::ru;
    FieldSettingsDraft d = FieldSettingsDraft::from(given);
    EXPECT_EQ(d.text(F::compassThreshold), "3");
    EXPECT_EQ(d.text(F::baselinePace), "0.0");
    EXPECT_EQ(d.text(F::georefMaxOrder), "4");
    EXPECT_EQ(d.text(F::trackTail), "30");
    EXPECT_EQ(d.text(F::memoryRecallRadius), "3");
    MapSettingsRecord expected = given;
    expected.baselinePaceMinPerKm = 6;
    EXPECT_EQ(d.mapSettings(), expected);
    EXPECT_EQ(FieldSettingsDraft::from(startValues()).text(F::baselinePace), "6.0");

    d.editText(F::georefMaxOrder, "7");
    d.lang = HelpLang::en;
    d.huntOrder = LandmarkHuntOrder::any;
    d.useTrueNorth = true;
    const MapSettingsRecord ok = d.mapSettings();
    EXPECT_EQ(ok.georefMaxOrder, 5);
    EXPECT_EQ(ok.lang, HelpLang::en);
    EXPECT_EQ(ok.huntOrder, LandmarkHuntOrder::any);
    EXPECT_TRUE(ok.useTrueNorth);
    EXPECT_EQ(ok.memoryRecallRadiusPx, 2.5);  // untouched fields keep their exact values

    HelpAndStretchRecord stretch;
    stretch.stretchLp = 12.5;
    FieldSettingsDraft s = FieldSettingsDraft::from(stretch);
    EXPECT_EQ(s.text(F::stretchLp), "13");
    EXPECT_EQ(s.helpAndStretch(), stretch);
    s.editText(F::stretchLp, "40");
    EXPECT_EQ(s.helpAndStretch().stretchLp, 40);

    EXPECT_EQ(baselinePaceLabel(HelpLang::en), "Baseline pace (min/km)");
    EXPECT_EQ(baselinePaceLabel(HelpLang::ru), "Средняя скорость (мин/км)");
}

TEST(ExchangeFolderViewTest, LinesFollowTheStoredFolder) {
    MemoryPreferencesStore store;
    TempFolders folders;
    const UiCopy en = UiCopy::of(HelpLang::en);
    EXPECT_EQ(ExchangeFolderView{}.mainLine(en), "\u2026");
    EXPECT_FALSE(ExchangeFolderView{}.canReset());

    ExchangeFolderView none = loadExchangeFolderView(store, folders);
    EXPECT_EQ(none.mainLine(en), "Downloads (default)");
    EXPECT_EQ(none.mainLine(UiCopy::of(HelpLang::ru)), "Загрузки (по умолчанию)");
    EXPECT_FALSE(none.canReset());
    EXPECT_EQ(none.detailLine(), folders.downloads()->string());

    const auto chosen = folders.root() / "exchange" / "club";
    ASSERT_TRUE(saveExchangeFolderPath(store, chosen.string() + "/"));
    ExchangeFolderView stored = loadExchangeFolderView(store, folders);
    EXPECT_EQ(stored.mainLine(en), "club");
    EXPECT_TRUE(stored.canReset());
    EXPECT_EQ(stored.chooserStart(), stored.resolved);
    EXPECT_TRUE(std::filesystem::is_directory(chosen));  // resolving creates it
}

TEST(PlayShowSettingsDraftTest, DurationFromMinutesAndSeconds) {
    struct Case {
        const char* minutes;
        const char* seconds;
        std::optional<long long> expected;
    };
    const Case cases[]{
        {"0", "0", std::nullopt},
        {"0", "90", 90},
        {"2", "-30", 90},
        {"-1", "30", std::nullopt},
        {"", "30", 30},
        {"1.5", "30", 30},
        {"99999999999999999999", "30", 30},  // too long to read: 0 minutes
        {"35791394", "0", 2147483640},       // beyond 32 bits of seconds, still exact
        {"3", "", 180},
    };
    for (const Case& c : cases) {
        PlayShowSettingsDraft d = PlayShowSettingsDraft::from(60s, RgVizPrefs{});
        d.minutes = c.minutes;
        d.seconds = c.seconds;
        const auto r = d.read();
        ASSERT_EQ(r.has_value(), c.expected.has_value()) << c.minutes << ":" << c.seconds;
        if (r) {
            EXPECT_EQ(r->duration.count(), *c.expected) << c.minutes << ":" << c.seconds;
        }
    }
}

TEST(PlayShowSettingsDraftTest, PacesAndTickFallBackAndClamp) {
    struct Case {
        const char* green;
        const char* red;
        const char* tick;
        double greenOut;
        double redOut;
        double tickOut;
    };
    const Case cases[]{
        {"0,5", "55", "-5", 1, 40, 0},   {"", "", "", 4, 8, 10},
        {"nan", "inf", "1e5", 4, 8, 10}, {"4,5", "9", "500", 4.5, 9, 120},
        {"31", "0", "7.5", 30, 1, 7.5},
    };
    for (const Case& c : cases) {
        PlayShowSettingsDraft d = PlayShowSettingsDraft::from(90s, RgVizPrefs{});
        d.greenPace = c.green;
        d.redPace = c.red;
        d.tickSec = c.tick;
        const auto r = d.read();
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->viz.greenPace, c.greenOut) << c.green;
        EXPECT_EQ(r->viz.redPace, c.redOut) << c.red;
        EXPECT_EQ(r->viz.tickSec, c.tickOut) << c.tick;
    }

    RgVizPrefs given;
    given.greenPace = 4.26;
    given.redPace = 8;
    given.tickSec = 10.4;
    given.speedColors = false;
    PlayShowSettingsDraft d = PlayShowSettingsDraft::from(150s, given);
    EXPECT_EQ(d.minutes, "2");
    EXPECT_EQ(d.seconds, "30");
    EXPECT_EQ(d.greenPace, "4.3");
    EXPECT_EQ(d.redPace, "8.0");
    EXPECT_EQ(d.tickSec, "10");
    // OK untouched: the values as the fields show them.
    const auto r = d.read();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->duration, 150s);
    EXPECT_EQ(r->viz, (RgVizPrefs{false, 4.3, 8, 10, true}));
}

TEST(TrackColorPaletteTest, OnlyPaletteColoursMarkASwatch) {
    EXPECT_EQ(trackColorSwatch(0xFF1565C0), 0u);
    EXPECT_EQ(trackColorSwatch(0xFF6A1B9A), 1u);
    EXPECT_EQ(trackColorSwatch(0xFF37474F), 7u);
    EXPECT_EQ(trackColorSwatch(0xFF123456), std::nullopt);
    EXPECT_EQ(trackColorSwatch(0x006A1B9A), std::nullopt);  // the alpha counts too
}

}  // namespace
}  // namespace korvalt
