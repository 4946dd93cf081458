#include "base/enum_names.h"

#include <gtest/gtest.h>

namespace korvalt {

enum class Colour { red, darkGreen };
enum class Layer { map, courseMetrics };

template <>
struct EnumTraits<Colour> {
    static constexpr std::string_view typeName = "Colour";
    static constexpr std::array<std::string_view, 2> names{"red", "darkGreen"};
};

template <>
struct EnumTraits<Layer> {
    static constexpr std::string_view typeName = "Layer";
    static constexpr std::array<std::string_view, 2> names{"map", "courseMetrics"};
    static constexpr std::array<std::string_view, 2> storedNames{"map", "course_metrics"};
};

namespace {

TEST(EnumNamesTest, StoredNamesPrintableFormsAndCaseSensitiveReading) {
    EXPECT_EQ(enumStoredName(Colour::darkGreen), "darkGreen");
    EXPECT_EQ(enumPrintable(Colour::darkGreen), "Colour.darkGreen");
    EXPECT_EQ(enumFromStoredName<Colour>("red"), Colour::red);
    EXPECT_FALSE(enumFromStoredName<Colour>("RED").has_value());
    EXPECT_FALSE(enumFromStoredName<Colour>("").has_value());

    EXPECT_EQ(enumStoredName(Layer::courseMetrics), "course_metrics");
    EXPECT_EQ(enumPrintable(Layer::courseMetrics), "Layer.courseMetrics");
    EXPECT_EQ(enumFromStoredName<Layer>("course_metrics"), Layer::courseMetrics);
    EXPECT_FALSE(enumFromStoredName<Layer>("courseMetrics").has_value());
    EXPECT_EQ(enumFromName<Layer>("courseMetrics"), Layer::courseMetrics);
    EXPECT_EQ(enumValues<Layer>().size(), 2u);
}

}  // namespace
}  // namespace korvalt
