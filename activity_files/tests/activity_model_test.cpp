#include <gtest/gtest.h>

#include "activity_files/geo_math.h"
#include "activity_files/models/raw_activity.h"
#include "activity_files/parse/message_text.h"

namespace korvalt {
namespace {

TEST(ActivityModelTest, ChannelIdsAreTrimmedAndLowerCased) {
    EXPECT_EQ(Channel(" Heart_Rate "), Channel("heart_rate"));
    EXPECT_EQ(std::hash<Channel>{}(Channel(" Heart_Rate ")),
              std::hash<Channel>{}(Channel::heartRate()));
    EXPECT_NE(Channel("HR"), Channel::heartRate());
    EXPECT_EQ(Channel("Power").toString(), "Channel(power)");
}

TEST(ActivityModelTest, ChannelMapKeepsFirstMetOrderAndEmptyChannels) {
    ChannelMap map;
    map.append(Channel("speed"), Sample{});
    map.indexOf(Channel("cadence"));
    map.append(Channel("SPEED"), Sample{});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0].channel, Channel::speed());
    EXPECT_EQ(map.entries()[0].samples.size(), 2u);
    EXPECT_TRUE(map.find(Channel::cadence())->empty());
    EXPECT_EQ(map.find(Channel::power()), nullptr);
}

TEST(ActivityModelTest, DeviceMetadataIsEmptyOnlyWithBlankTextsAndNoNumbers) {
    EXPECT_TRUE(ActivityDeviceMetadata{}.isEmpty());
    EXPECT_TRUE(
        (ActivityDeviceMetadata{.manufacturer = " ", .productName = "", .serialNumber = "\t"}
             .isEmpty()));
    EXPECT_TRUE((ActivityDeviceMetadata{.manufacturerId = 1}.isNotEmpty()));
    EXPECT_TRUE((ActivityDeviceMetadata{.softwareVersion = "3.1"}.isNotEmpty()));
}

TEST(ActivityModelTest, EmptyActivityAndStartTimeOfTheFirstPoint) {
    const RawActivity empty;
    EXPECT_EQ(empty.sport, Sport::unknown);
    EXPECT_FALSE(empty.startTime().has_value());
    EXPECT_TRUE(empty.metadata.is_object() && empty.metadata.empty());

    const Instant later = instantFromEpochMicros(2'000'000);
    const Instant earlier = instantFromEpochMicros(1'000'000);
    const RawActivity activity{.points = {GeoPoint{.time = later}, GeoPoint{.time = earlier}}};
    EXPECT_EQ(activity.startTime(), later);  // the first, not the earliest
    const RawActivity copy = activity.copyWith({RawActivity{}});
    EXPECT_EQ(copy.additionalTracks.size(), 1u);
    EXPECT_EQ(copy.points, activity.points);
    EXPECT_EQ(enumPrintable(Sport::cycling), "Sport.cycling");
    EXPECT_EQ(enumPrintable(SwimStroke::im), "SwimStroke.im");
}

TEST(ActivityModelTest, HaversineUsesTheMeanEarthRadius) {
    const GeoPoint a{.lat = 59.0, .lon = 30.5};
    EXPECT_EQ(haversineMeters(a, a), 0.0);
    EXPECT_NEAR(haversineMeters(GeoPoint{.lat = 0, .lon = 0}, GeoPoint{.lat = 1, .lon = 0}),
                111194.93, 0.01);
}

TEST(ActivityModelTest, GpxDetailsBehaveAsAValue) {
    GeoPoint original{.lat = 59.0, .lon = 30.5};
    original.gpxDetails.edit().attributes = {{"name", "Start"}};
    original.gpxDetails.edit().extensions.push_back(GpxExtensionNode{.name = "power"});

    // Copies are deep and compare by content, not by where the details live.
    GeoPoint copy = original;
    EXPECT_EQ(copy, original);
    copy.gpxDetails.edit().attributes[0].second = "Finish";
    EXPECT_EQ(*findTextAttribute(original.gpxAttributes(), "name"), "Start");
    EXPECT_NE(copy, original);

    // Assigning replaces the details, and assigning a point without details clears them.
    copy = original;
    EXPECT_EQ(copy.gpxAttributes(), original.gpxAttributes());
    copy = GeoPoint{.lat = 59.0, .lon = 30.5};
    EXPECT_TRUE(copy.gpxExtensions().empty());
    EXPECT_TRUE(copy.gpxAttributes().empty());

    // Details made but left empty equal no details at all, also after a copy.
    GeoPoint touched{.lat = 59.0, .lon = 30.5};
    touched.gpxDetails.edit();
    EXPECT_EQ(touched, copy);
    EXPECT_EQ(GeoPoint(touched), copy);
    EXPECT_NE(original, copy);
}

TEST(MessageTextTest, NumbersReadBackAsTheSameDouble) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {59.0, "59.0"},
        {30.5, "30.5"},
        {-0.25, "-0.25"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {1e21, "1e+21"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0, "0.0"},
        {-2.5e300, "-2.5e+300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatMessageNumber(c.value), c.text);
    }
}

TEST(MessageTextTest, ReadsDecimalsButNotWordsOrNonFiniteNumbers) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"12", 12.0},
        {" -3.5 ", -3.5},
        {"+7", 7.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"2.5E-1", 0.25},
        {"1e-400", 0.0},
        {"12a", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"-Infinity", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readDecimal(c.text), c.value) << c.text;
    }
    EXPECT_EQ(formatMessageTime(instantFromEpochMicros(1714557605000000)),
              "2024-05-01 10:00:05.000Z");
    EXPECT_EQ(formatMessageTime(instantFromEpochMicros(1714557605000250)),
              "2024-05-01 10:00:05.000250Z");
}

}  // namespace
}  // namespace korvalt
