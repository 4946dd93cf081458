#include "app/scenario/scenario_step_lines.h"

#include <gtest/gtest.h>

#include "app/tests/scenario/scenario_fixture.h"

namespace korvalt {

void PrintTo(const ScenarioStepLine& line, std::ostream* os) {
    *os << "{\"" << line.text << "\", " << enumStoredName(line.kind) << "}";
}

namespace {

using namespace fixture;
using Kind = ScenarioStepLineKind;

std::vector<CubeSpec> displayCubes() {
    return {{"CP02"}, {"CP10"}, {"CP11"}, {"CP12"}, {"CP13"}, {"CP05", std::nullopt, {"android"}}};
}

std::vector<ScenarioStepLine> linesOf(const Json& route) {
    const auto reg = registry(displayCubes(), {scenario("S", route)});
    return buildScenarioStepLines(*copyFor(*reg), *reg, *reg->scenario("S"));
}

TEST(ScenarioStepLinesTest, RoutesRenderAsNumberedBranchAndMergeLines) {
    struct Case {
        const char* name;
        Json route;
        std::vector<ScenarioStepLine> expected;
    };
    const std::vector<Case> cases{
        {"sequence with a cube that is not required",
         sequence({cube("CP02"), cube("CP10", false)}),
         {{"tCP02 · CP02", Kind::numbered},
          {"→", Kind::merge},
          {"? tCP10 · CP10", Kind::numbered}}},
        {"parallel over a cube and a sequence",
         parallel({cube("CP11"), sequence({cube("CP12"), cube("CP13")})}),
         {{"In any order:", Kind::numbered},
          {"├ tCP11 · CP11", Kind::branch},
          {"└ tCP12 · CP12 → tCP13 · CP13", Kind::branch},
          {"Together again", Kind::merge}}},
        {"branch of unknown cubes",
         parallel({cube("CP11"), sequence({cube("CX01"), cube("CX02")})}),
         {{"In any order:", Kind::numbered},
          {"├ tCP11 · CP11", Kind::branch},
          {"└ →", Kind::branch},
          {"Together again", Kind::merge}}},
        {"unknown cube alone in a branch",
         parallel({cube("CX01"), cube("CP11")}),
         {{"In any order:", Kind::numbered},
          {"├ —", Kind::branch},
          {"└ tCP11 · CP11", Kind::branch},
          {"Together again", Kind::merge}}},
        {"optional node adds no line, an unknown cube none but its arrow",
         sequence({optional(cube("CP02")), cube("CX01"), cube("CP13")}),
         {{"tCP02 · CP02", Kind::numbered},
          {"→", Kind::merge},
          {"→", Kind::merge},
          {"tCP13 · CP13", Kind::numbered}}},
        {"empty route", sequence({}), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(c.route), c.expected) << c.name;
    }
}

TEST(ScenarioStepLinesTest, StepTotalCountsEveryRouteCube) {
    const auto reg =
        registry(displayCubes(),
                 {scenario("S", sequence({cube("CP02"), parallel({cube("CP10"), cube("CP02")}),
                                          optional(cube("CX01"))}))});
    const ScenarioDef& s = *reg->scenario("S");
    EXPECT_EQ(scenarioCubeIds(s), (std::vector<std::string>{"CP02", "CP10", "CP02", "CX01"}));
    EXPECT_EQ(scenarioStepTotal(s), 4);
}

TEST(ScenarioStepLinesTest, AndroidOnlyCubeAddsTheHandOverSuffix) {
    const auto reg =
        registry({{"CP02"},
                  {"CP05", std::nullopt, {"android"}},
                  {"CP06", std::nullopt, {"android", "windows"}}},
                 {scenario("hands-over", sequence({cube("CP02"), optional(cube("CP05"))})),
                  scenario("both-systems", sequence({cube("CP02"), cube("CP06")})),
                  scenario("unknown", sequence({cube("CX05")}))});
    const auto copy = copyFor(*reg);
    EXPECT_EQ(scenarioCrossOsExportSuffix(*reg->scenario("hands-over"), *reg, *copy),
              " (continues on Android)");
    EXPECT_FALSE(scenarioCrossOsExportSuffix(*reg->scenario("both-systems"), *reg, *copy));
    EXPECT_FALSE(scenarioCrossOsExportSuffix(*reg->scenario("unknown"), *reg, *copy));
}

}  // namespace
}  // namespace korvalt
