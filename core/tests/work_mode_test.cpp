/*
 * Pins down how stored work-mode names map to WorkMode values and how enum values are turned into
 * printable text and read back from their stored names.
 */
#include <gtest/gtest.h>

#include "core/models/field_stage.h"
#include "core/models/gps_trust_level.h"
#include "core/models/work_mode.h"

namespace korvalt {
namespace {

TEST(WorkModeTest, ParseStoredAcceptsTheOldNamesCaseSensitively) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<WorkMode> expected;
    };
    const Case cases[] = {
        {"mapPlan", WorkMode::mapPlan},
        {"gpsFact", WorkMode::gpsFact},
        {"gps", WorkMode::gpsFact},
        {"demo", WorkMode::mapPlan},
        {"own", WorkMode::mapPlan},
        {"GPS", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkModeX::parseStored(c.text), c.expected) << c.text.value_or("<none>");
    }
}

TEST(WorkModeTest, EnumerationsPrintWithTheirTypeName) {
    EXPECT_EQ(enumPrintable(GpsTrustLevel::weak), "GpsTrustLevel.weak");
    EXPECT_EQ(enumPrintable(FieldStage::params), "FieldStage.params");
    // Reading back takes the bare name, without the type prefix that enumPrintable puts in front.
    EXPECT_EQ(enumFromStoredName<FieldStage>("play"), FieldStage::play);
}

}  // namespace
}  // namespace korvalt
