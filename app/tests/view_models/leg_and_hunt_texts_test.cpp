/*
 * Pins down the exact wording and rounding of three small text builders: the leg comparison, the
 * landmark hunt table and the list of GPS views to choose from. Each is called with plain values
 * and a language, and the finished strings, colours or selections are compared, so a change of
 * copy or rounding shows up here. Several cases feed NaN, infinity, negative or absent numbers,
 * which must come out as ordinary text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "app/view_models/landmark_hunt_summary_cells.h"
#include "app/view_models/leg_analysis_texts.h"
#include "app/view_models/show_choice_rows.h"
#include "base/text.h"

namespace korvalt {
namespace {

// The loss is rounded to whole seconds before the percentage is taken: 65.4 against 60 gives 5 s,
// and 5/60 is 8%, whereas 5.4/60 would be 9%. Being faster than the best shows +0s rather than a
// negative number, and a best time of 0 gives 0% instead of a division by zero.
TEST(LegAnalysisTexts, ComparesMineWithTheBest) {
    struct Case {
        double mine;
        double best;
        bool russian;
        std::string line;
    };
    for (const Case& c : std::vector<Case>{
             {65.4, 60, false, "Mine: 1:05 · best: 1:00 · +5s (8%)"},
             {65.4, 60, true, "Моё: 1:05 · лучший: 1:00 · +5s (8%)"},
             {0, 0, false, "Mine: 0:00 · best: 0:00 · +0s (0%)"},
             {0, 30, false, "Mine: 0:00 · best: 0:30 · +0s (0%)"},
             {50, 60, false, "Mine: 0:50 · best: 1:00 · +0s (0%)"},
             {std::numeric_limits<double>::quiet_NaN(), 60, false,
              "Mine: 0:00 · best: 1:00 · +0s (0%)"},
         }) {
        EXPECT_EQ(legAnalysisTexts({2, c.mine, c.best}, c.russian).comparison, c.line);
    }
    // The leg index counts from 0 and the title from 1, so index 2 reads "Leg 3".
    EXPECT_EQ(legAnalysisTexts({2, 1, 1}, false).title, "Leg 3");
    EXPECT_EQ(legAnalysisTexts({0, 1, 1}, true).title, "Перегон 1");
}

// Rounding comes before the split into minutes and seconds, so 59.6 becomes 60 and then 1:00, not
// 0:60. There is no hours part: 3600 s stays 60:00. Negative and infinite values read 0:00.
TEST(LegAnalysisTexts, MinutesAndSeconds) {
    struct Case {
        double seconds;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{65.4, "1:05"},
                                           {59.6, "1:00"},
                                           {0.4, "0:00"},
                                           {3600, "60:00"},
                                           {-5, "0:00"},
                                           {std::numeric_limits<double>::infinity(), "0:00"}}) {
        EXPECT_EQ(formatLegMinSec(c.seconds), c.text) << c.seconds;
    }
}

TEST(LegAnalysisTexts, CommentsAreCutByCharactersNotBytes) {
    std::string cyrillic;
    for (int i = 0; i < 250; ++i) {
        cyrillic += "ж";
    }
    // The letter takes two bytes in UTF-8, so 250 letters are 500 bytes and the 200 that are kept
    // are 400. Cutting by bytes could split a letter in two.
    const std::string cut = truncateUtf8Chars(cyrillic, kLegCommentMaxChars);
    EXPECT_EQ(utf8Length(cut), 200u);
    EXPECT_EQ(cut.size(), 400u);
    EXPECT_EQ(truncateUtf8Chars("ok", 200), "ok");
    // The emoji is four bytes but counts as one character, so a limit of 2 keeps it whole.
    EXPECT_EQ(truncateUtf8Chars("a😀b", 2), "a😀");
}

TEST(HuntSummaryCells, RowsAndTheEmptyText) {
    LandmarkHuntSummaryRow found;
    found.sequence = 3;
    found.found = true;
    found.attemptCount = 2;
    found.missCount = 1;
    found.orderViolationCount = 0;
    // This row leaves found unset yet has a time and distances: the status follows the flag, while
    // the numbers are printed whenever they are present.
    LandmarkHuntSummaryRow pending;
    pending.sequence = 4;
    pending.foundAtSec = 12.34;
    pending.hitResidualM = 9.96;
    pending.bestMissExcessM = 10.0;

    const HuntSummaryCells en =
        landmarkHuntSummaryCells({found, pending}, UiCopy::of(HelpLang::en));
    EXPECT_THAT(en.headings, ::testing::ElementsAre("LM", "Status", "Att.", "Miss", "Order",
                                                    "Found, s", "Hit, m", "Excess, m"));
    ASSERT_EQ(en.rows.size(), 2u);
    const auto text = [](const std::vector<HuntSummaryCell>& row) {
        std::vector<std::string> out;
        for (const HuntSummaryCell& c : row) {
            out.push_back(c.text);
        }
        return out;
    };
    EXPECT_THAT(text(en.rows[0]),
                ::testing::ElementsAre("L3", "found", "2", "1", "0", "—", "—", "—"));
    // 9.96 and 10.0 sit on either side of the limit where the decimal is dropped, hence "10.0"
    // beside "10".
    EXPECT_THAT(text(en.rows[1]),
                ::testing::ElementsAre("L4", "pending", "0", "0", "0", "12.3", "10.0", "10"));
    EXPECT_EQ(en.rows[0][1].color, 0xFFEF5350u);
    EXPECT_EQ(en.rows[1][1].color, 0xFFFFB300u);
    EXPECT_EQ(en.rows[1][0].color, std::nullopt);

    const HuntSummaryCells ru =
        landmarkHuntSummaryCells({found, pending}, UiCopy::of(HelpLang::ru));
    EXPECT_THAT(ru.headings, ::testing::ElementsAre("LM", "Статус", "Попыт.", "Промах", "Порядок",
                                                    "Found, s", "Hit, m", "Excess, m"));
    EXPECT_EQ(ru.rows[0][1].text, "найден");
    EXPECT_EQ(ru.rows[1][1].text, "pending");

    EXPECT_TRUE(landmarkHuntSummaryCells({}, UiCopy::of(HelpLang::en)).rows.empty());
    EXPECT_EQ(landmarkHuntSummaryCells({}, UiCopy::of(HelpLang::en)).empty,
              "No planned landmarks for summary");
    EXPECT_EQ(landmarkHuntSummaryCells({}, UiCopy::of(HelpLang::ru)).empty,
              "Нет planned LM для сводки");
}

// The choice of format looks at the value before rounding: 9.96 is below ten and keeps its decimal
// even though it prints as 10.0. Halves round up, so 0.25 gives 0.3, where printf's "%.1f" would
// commonly give 0.2. Absent and NaN values share the dash.
TEST(HuntSummaryCells, MetresBelowTenKeepADecimal) {
    EXPECT_EQ(huntMetresText(9.96), "10.0");
    EXPECT_EQ(huntMetresText(10.0), "10");
    EXPECT_EQ(huntMetresText(0.25), "0.3");
    EXPECT_EQ(huntMetresText(123.5), "124");
    EXPECT_EQ(huntMetresText(std::nullopt), "—");
    EXPECT_EQ(huntMetresText(std::numeric_limits<double>::quiet_NaN()), "—");
}

TEST(ShowChoiceRows, OfferedRowsInTheirOrderUnderTheirHeadings) {
    // Headings get a "# " prefix, so one list of strings checks both the order and which rows are
    // headings.
    const auto labels = [](const std::vector<ShowChoiceRow>& rows) {
        std::vector<std::string> out;
        for (const ShowChoiceRow& r : rows) {
            out.push_back((r.isHeading() ? "# " : "") + r.text);
        }
        return out;
    };
    // With no flag set and no metric there are no rows, so no heading stands alone.
    EXPECT_TRUE(showChoiceRows({}, UiCopy::of(HelpLang::en), {}).empty());

    const GpsShowChoiceFlags all{true, true, true, true, true, true};
    const auto& hr = MetricChannelCatalog::of(MetricChannelId::hr);
    const auto& speed = MetricChannelCatalog::of(MetricChannelId::speed);
    const std::vector<ShowChoiceRow> en = showChoiceRows(
        all, UiCopy::of(HelpLang::en), {MetricChannelId::hr, MetricChannelId::speed});
    EXPECT_THAT(labels(en),
                ::testing::ElementsAre(
                    "Track on map", "Distance vs time", "Magnetic vs map north", "# Map georef",
                    "Anchors / transform (T changes)", "Controls / finish (split times)",
                    "Landmark hunt: accuracy / miss", "# Imported metrics",
                    std::string(hr.labelEn) + " (" + std::string(hr.unitLabelEn) + ")",
                    std::string(speed.labelEn) + " (" + std::string(speed.unitLabelEn) + ")"));
    // Indices 3 and 7 are headings and are left out here; the metric rows start at 8, in the order
    // the channels were passed.
    EXPECT_EQ(en[0].selection, GpsShowSelection(GpsShowMap{}));
    EXPECT_EQ(en[1].selection, GpsShowSelection(GpsShowDistance{}));
    EXPECT_EQ(en[2].selection, GpsShowSelection(GpsShowCompass{}));
    EXPECT_EQ(en[4].selection, GpsShowSelection(GpsShowGeorefTransform{}));
    EXPECT_EQ(en[5].selection, GpsShowSelection(GpsShowGeorefKp{}));
    EXPECT_EQ(en[6].selection, GpsShowSelection(GpsShowLandmarkFind{}));
    EXPECT_EQ(en[9].selection, GpsShowSelection(GpsShowMetric{MetricChannelId::speed}));

    // Without metric channels the imported metrics heading goes away together with its rows.
    const std::vector<ShowChoiceRow> ru = showChoiceRows(all, UiCopy::of(HelpLang::ru), {});
    EXPECT_THAT(labels(ru),
                ::testing::ElementsAre("Трек на карте", "Движение по дистанции",
                                       "Отклонения магнитного севера", "# Привязка карты",
                                       "Якоря / transform (смены T)", "КП / финиш (split times)",
                                       "Охота: точность / промах"));

    // Only the hunt flag: the heading comes with it; the flags are not in row order.
    GpsShowChoiceFlags hunt;
    hunt.landmarkFind = true;
    EXPECT_THAT(labels(showChoiceRows(hunt, UiCopy::of(HelpLang::en), {})),
                ::testing::ElementsAre("# Map georef", "Landmark hunt: accuracy / miss"));
}

}  // namespace
}  // namespace korvalt
