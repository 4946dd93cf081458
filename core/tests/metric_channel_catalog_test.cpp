/*
 * Pins the table that describes each metric channel: its id, kind, import policy, names in GPX and
 * FIT files, and texts in two languages. Lookup by id and the table itself must agree, since rows
 * stand in the order of the enumeration. Three views split the table by policy, and a channel that
 * is added or moved has to show up in the matching expectations here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "core/import/metric_channel_catalog.h"

namespace korvalt {
namespace {

// Keeps the row order, so the comparisons below check the order as well as the content.
std::vector<MetricChannelId> idsOf(const std::vector<MetricChannelDef>& rows) {
    std::vector<MetricChannelId> out;
    for (const auto& row : rows) {
        out.push_back(row.id);
    }
    return out;
}

TEST(MetricChannelCatalogTest, EveryIdHasItsOwnRowInDeclarationOrder) {
    // An assertion that stops the test, so a table of the wrong size is not indexed in the loop.
    ASSERT_EQ(MetricChannelCatalog::rows().size(), 14u);
    // Casting the index to an id relies on enumerators that count up from 0 without gaps.
    for (std::size_t i = 0; i < enumCount<MetricChannelId>(); ++i) {
        const auto id = static_cast<MetricChannelId>(i);
        EXPECT_EQ(MetricChannelCatalog::of(id).id, id) << enumName(id);
        EXPECT_EQ(MetricChannelCatalog::rows()[i].id, id);
    }
}

TEST(MetricChannelCatalogTest, AnIdOutsideTheEnumerationIsAStateError) {
    try {
        MetricChannelCatalog::of(static_cast<MetricChannelId>(99));
        FAIL() << "expected a StateError";
    } catch (const StateError& e) {
        // The value 99 has no name, so the message ends right after the dot.
        EXPECT_EQ(std::string(e.what()), "Unknown metric channel: MetricChannelId.");
    }
}

TEST(MetricChannelCatalogTest, PolicyViewsSplitTheRowsWithoutOverlap) {
    using enum MetricChannelId;
    // The three views hold 4, 6 and 4 ids, which adds up to the 14 rows with no id listed twice.
    EXPECT_EQ(idsOf(MetricChannelCatalog::alwaysIfPresent()), (std::vector{time, lat, lon, ele}));
    EXPECT_EQ(idsOf(MetricChannelCatalog::userOptional()),
              (std::vector{hr, cad, power, temp, speed, distance}));
    EXPECT_EQ(idsOf(MetricChannelCatalog::fileHints()),
              (std::vector{sport, activityStart, totalAscent, totalDescent}));
    for (const auto& row : MetricChannelCatalog::fileHints()) {
        EXPECT_EQ(row.kind, MetricChannelKind::scalar) << enumName(row.id);
    }
    for (const auto& row : MetricChannelCatalog::rows()) {
        const bool isScalar = row.kind == MetricChannelKind::scalar;
        // The link holds both ways: a scalar row must be a file hint, and a file hint must be
        // scalar.
        EXPECT_EQ(isScalar, row.policy == MetricImportPolicy::fileHint) << enumName(row.id);
    }
}

TEST(MetricChannelCatalogTest, ReferenceDataOfTheRows) {
    for (const auto& row : MetricChannelCatalog::rows()) {
        // Cadence is the one channel that depends on the sport, which fits its unit text further
        // down: revolutions or steps per minute.
        EXPECT_EQ(row.sportDependent, row.id == MetricChannelId::cad) << enumName(row.id);
    }
    auto* of = &MetricChannelCatalog::of;
    EXPECT_TRUE(of(MetricChannelId::distance).gpxNames.empty());
    EXPECT_TRUE(of(MetricChannelId::totalAscent).gpxNames.empty());
    EXPECT_TRUE(of(MetricChannelId::totalDescent).gpxNames.empty());
    // The lists are compared in order, with the enhanced field ahead of the plain one, for
    // altitude as for speed.
    EXPECT_EQ(of(MetricChannelId::ele).fitNames,
              (std::vector<std::string_view>{"enhanced_altitude", "altitude"}));
    EXPECT_EQ(of(MetricChannelId::speed).fitNames,
              (std::vector<std::string_view>{"enhanced_speed", "speed"}));
    EXPECT_EQ(of(MetricChannelId::hr).gpxNames,
              (std::vector<std::string_view>{"gpxtpx:hr", "hr", "heartrate"}));
    EXPECT_EQ(of(MetricChannelId::activityStart).fitNote, "session.start_time");
    EXPECT_EQ(of(MetricChannelId::temp).gpxNote,
              "gpxtpx:atemp (air); wtemp is water — not mapped in v1.");
    // A missing note is an empty optional, not an empty text.
    EXPECT_FALSE(of(MetricChannelId::cad).fitNote.has_value());
    EXPECT_FALSE(of(MetricChannelId::cad).gpxNote.has_value());
}

TEST(MetricChannelCatalogTest, TextsFollowTheUiLanguage) {
    const auto& hr = MetricChannelCatalog::of(MetricChannelId::hr);
    EXPECT_EQ(hr.label(HelpLang::ru), "Пульс");
    EXPECT_EQ(hr.unitLabel(HelpLang::ru), "уд/мин");
    EXPECT_EQ(hr.description(HelpLang::ru), "Частота сердечных сокращений в момент точки.");
    EXPECT_EQ(hr.label(HelpLang::en), "Heart rate");
    EXPECT_EQ(hr.unitLabel(HelpLang::en), "bpm");
    EXPECT_EQ(hr.description(HelpLang::en), "Heart rate at the track point.");
    const auto& cad = MetricChannelCatalog::of(MetricChannelId::cad);
    EXPECT_EQ(cad.unitLabel(HelpLang::ru), "об/мин или шаг/мин");
    EXPECT_EQ(MetricChannelCatalog::of(MetricChannelId::totalDescent).label(HelpLang::ru),
              "Сброс высоты");
    // Runs over all rows, so a new channel without a Russian label, or with one description used
    // for both languages, fails here.
    for (const auto& row : MetricChannelCatalog::rows()) {
        EXPECT_FALSE(row.label(HelpLang::ru).empty());
        EXPECT_NE(row.description(HelpLang::ru), row.description(HelpLang::en));
    }
}

}  // namespace
}  // namespace korvalt
