/*
 * Checks how catalogue text becomes a ScenarioRegistry: field rules, route trees, repeated ids,
 * caching and errors. The builders return records the parser accepts, and each test changes only
 * the fields it is about before listFile() dumps them to text. Tests of content call
 * ScenarioRegistry::parse directly. Tests of loading go through Catalogue, which puts the texts
 * behind an asset source that counts reads and a cache. The rule they share is that a successful
 * load is kept, while a failed one leaves the cache empty.
 */
#include "app/scenario/scenario_registry.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace korvalt {
namespace {

// Starts from a complete cube and applies the changes key by key, so a test names only what
// differs.
Json registryCube(std::string id, Json changes = Json::object()) {
    Json c = {{"id", std::move(id)}, {"family", "mapPlan"}, {"actions", {"load", "share"}},
              {"os", {"windows"}},   {"stage", "map"},      {"i18nKey", "cube.x"}};
    for (const auto& [key, value] : changes.items()) {
        // A null under a key with a leading "-" erases the field: {"-actions", nullptr} removes
        // "actions". A null under a plain key is stored as null, which the case with a null mode
        // depends on.
        if (value.is_null() && key.starts_with("-")) {
            c.erase(key.substr(1));
        } else {
            c[key] = value;
        }
    }
    return c;
}

// Here every change sets its key; there is no form for removing a field as in registryCube(). The
// default route is a sequence without steps, which the parser accepts.
Json registryScenario(std::string id, Json changes = Json::object()) {
    Json s = {{"id", std::move(id)},
              {"i18nKey", "scenario.x"},
              {"os", {"windows"}},
              {"route", {{"type", "sequence"}, {"steps", Json::array()}}},
              {"entryModes", {"solo"}}};
    for (const auto& [key, value] : changes.items()) {
        s[key] = value;
    }
    return s;
}

// Lists are passed as vectors: a braced single Json would be taken for a copy, not a list.
std::string listFile(const char* key, const std::vector<Json>& items) {
    Json list = Json::array();
    for (const Json& item : items) {
        list.push_back(item);
    }
    Json root = Json::object();
    root[key] = std::move(list);
    return root.dump();
}
std::string cubesFile(const std::vector<Json>& cubes) {
    return listFile("cubes", cubes);
}
std::string scenariosFile(const std::vector<Json>& scenarios) {
    return listFile("scenarios", scenarios);
}

// Owns its assets and its cache, so nothing kept by one test or case can reach another. The cache
// must outlive single calls of load() for the repeated loads to mean anything.
struct Catalogue {
    MemoryAssetSource assets;
    ScenarioRegistryCache cache;

    Catalogue(const std::string& cubes, const std::string& scenarios) { set(cubes, scenarios); }
    // Replaces both texts but leaves the cache alone, so a registry already kept stays in force
    // after the change.
    void set(const std::string& cubes, const std::string& scenarios) {
        assets.put(std::string(ScenarioRegistry::kCubesAsset), cubes);
        assets.put(std::string(ScenarioRegistry::kScenariosAsset), scenarios);
    }
    std::shared_ptr<const ScenarioRegistry> load() { return ScenarioRegistry::load(assets, cache); }
};

TEST(ScenarioRegistryTest, CubeFieldsReadByTheirRules) {
    struct Case {
        Json changes;
        std::optional<WorkMode> mode;
        FieldStage stage;
        bool requiresOutput;
    };
    // The base cube has stage "map" and no mode, so the columns a row does not touch show the
    // defaults. An unknown mode such as "sprint" is no error and gives no mode, as do null, "any"
    // and "cognitiveTest", while "demo" reads as mapPlan and "gps" as gpsFact. Several stage names
    // share one value: "quiz" and "fragments" both read as track. Stage names are matched in exact
    // case, so "play" is play but "Play" reads as mode.
    const std::vector<Case> cases{
        {{{"mode", "any"}}, std::nullopt, FieldStage::map, true},
        {{{"mode", "cognitiveTest"}}, std::nullopt, FieldStage::map, true},
        {{{"mode", "sprint"}}, std::nullopt, FieldStage::map, true},
        {{{"mode", nullptr}}, std::nullopt, FieldStage::map, true},
        {{{"mode", "demo"}}, WorkMode::mapPlan, FieldStage::map, true},
        {{{"mode", "gps"}}, WorkMode::gpsFact, FieldStage::map, true},
        {{{"stage", "params"}}, std::nullopt, FieldStage::mode, true},
        {{{"stage", "quiz"}}, std::nullopt, FieldStage::track, true},
        {{{"stage", "fragments"}}, std::nullopt, FieldStage::track, true},
        {{{"stage", "Play"}}, std::nullopt, FieldStage::mode, true},
        {{{"stage", "play"}}, std::nullopt, FieldStage::play, true},
        {{{"requiresOutputForNext", false}}, std::nullopt, FieldStage::map, false},
    };
    for (const Case& c : cases) {
        // The rows share their assertions, so the changed fields are put into the failure message
        // to tell which row failed.
        SCOPED_TRACE(c.changes.dump());
        const auto registry = ScenarioRegistry::parse(cubesFile({registryCube("CP01", c.changes)}),
                                                      scenariosFile({}));
        const CubeDef* def = registry.cube("CP01");
        // ASSERT ends the test here; EXPECT would carry on and dereference a null pointer.
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->mode, c.mode);
        EXPECT_EQ(def->stage, c.stage);
        EXPECT_EQ(def->requiresOutputForNext, c.requiresOutput);
    }
}

TEST(ScenarioRegistryTest, ActionsByOsFilterTheActionsOfThisSystem) {
    // "record" is limited to android, "export" allows android and windows, and "share" has no
    // entry and so no limit. For windows the three actions therefore shrink to share and export,
    // in the order of the "actions" list rather than that of "actionsByOs".
    const auto registry = ScenarioRegistry::parse(
        cubesFile({registryCube("CE03",
                                {{"actions", {"share", "export", "record"}},
                                 {"output", "mapImage"},
                                 {"family", "playExport"},
                                 {"actionsByOs",
                                  {{"record", {"android"}}, {"export", {"android", "windows"}}}}}),
                   registryCube("CP02", {{"os", {"android"}}})}),
        scenariosFile({}));
    const CubeDef& ce03 = *registry.cube("CE03");
    EXPECT_EQ(ce03.actionsForOs(), (std::vector<std::string>{"share", "export"}));
    EXPECT_EQ(ce03.output, "mapImage");
    EXPECT_TRUE(ce03.isPlayExport());
    EXPECT_FALSE(ce03.isGpsFact());
    EXPECT_TRUE(ce03.supportsOs());
    // CP02 lists android alone, so it is not supported here, yet it stays in the registry and can
    // be looked up.
    EXPECT_FALSE(registry.cube("CP02")->supportsOs());
    // An id that is not in the catalogue gives a null pointer, not an exception.
    EXPECT_EQ(registry.cube("CP03"), nullptr);
}

TEST(ScenarioRegistryTest, RouteNodesReadIntoTheirKinds) {
    const Json route = parseJson(R"({"type": "sequence", "steps": [
        {"type": "cube", "cube": "CP01", "mode": "own"},
        {"type": "parallel", "pick": "AllRemaining", "options": [
            {"type": "cube", "cube": "CP02", "required": false},
            {"type": "optional", "child": {"type": "cube", "cube": "CP03"}}]},
        {"type": "parallel", "pick": "allRemaining", "minRequired": 2, "options": []}]})");
    const RouteNodePtr root = RouteNode::fromJson(route);
    const auto* seq = root->as<RouteSequenceNode>();
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->steps.size(), 3u);

    const auto* first = seq->steps[0]->as<RouteCubeNode>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cube, "CP01");
    // The mode "own" on a route node reads as mapPlan, the value that "demo" gives for a cube.
    EXPECT_EQ(first->mode, WorkMode::mapPlan);
    // The node has no "required" key; only an explicit false, as on CP02 below, makes it optional.
    EXPECT_TRUE(first->required);

    const auto* pickOne = seq->steps[1]->as<RouteParallelNode>();
    ASSERT_NE(pickOne, nullptr);
    // A pick that is not recognised falls back to one instead of failing the read, unlike an
    // unknown node type.
    EXPECT_EQ(pickOne->pick, RouteParallelPick::one);  // letter case differs
    // The key is absent on this node, so this is the default.
    EXPECT_EQ(pickOne->minRequired, 1);
    ASSERT_EQ(pickOne->options.size(), 2u);
    EXPECT_FALSE(pickOne->options[0]->as<RouteCubeNode>()->required);
    const auto* optional = pickOne->options[1]->as<RouteOptionalNode>();
    ASSERT_NE(optional, nullptr);
    EXPECT_EQ(optional->child->as<RouteCubeNode>()->cube, "CP03");

    const auto* fork = seq->steps[2]->as<RouteParallelNode>();
    EXPECT_EQ(fork->pick, RouteParallelPick::allRemaining);
    // The count is kept as written, even though this node has no options to count.
    EXPECT_EQ(fork->minRequired, 2);
    EXPECT_TRUE(fork->options.empty());
}

TEST(ScenarioRegistryTest, RepeatedIdsKeepTheFirstPlaceOrTheFirstScenario) {
    // Three cube records and two scenario records, each with one id repeated. The differing
    // i18nKey shows which record was used.
    const auto registry = ScenarioRegistry::parse(
        cubesFile({registryCube("CP01", {{"i18nKey", "first"}}), registryCube("CP02"),
                   registryCube("CP01", {{"i18nKey", "second"}})}),
        scenariosFile({registryScenario("S01", {{"i18nKey", "first"},
                                                {"entryCubes", {{"gpsFact", "CF05"}}},
                                                {"huntOrder", "any"},
                                                {"notes", "for authors"}}),
                       registryScenario("S01", {{"i18nKey", "second"}})}));
    // The later CP01 replaces the content but takes over the earlier place, so three records give
    // two cubes, with CP01 still ahead of CP02.
    ASSERT_EQ(registry.cubes().size(), 2u);
    EXPECT_EQ(registry.cubes()[0].id, "CP01");
    EXPECT_EQ(registry.cubes()[0].i18nKey, "second");
    EXPECT_EQ(registry.cubes()[1].id, "CP02");
    EXPECT_EQ(registry.cube("CP01")->i18nKey, "second");

    // Scenarios follow another rule: both records stay in the list, and the lookup by id returns
    // the first.
    EXPECT_EQ(registry.scenarios().size(), 2u);
    const ScenarioDef* s01 = registry.scenario("S01");
    ASSERT_NE(s01, nullptr);
    EXPECT_EQ(s01->i18nKey, "first");
    EXPECT_EQ(s01->entryCubeFor("gpsFact"), "CF05");
    // A family without an entry gives nullopt; there is no fallback to the CF05 of gpsFact.
    EXPECT_EQ(s01->entryCubeFor("mapPlan"), std::nullopt);
    EXPECT_EQ(s01->huntOrder, "any");
    EXPECT_EQ(registry.scenario("S02"), nullptr);
}

TEST(ScenarioRegistryTest, SecondLoadReturnsTheKeptRegistryWithoutReading) {
    Catalogue catalogue(cubesFile({registryCube("CP01")}),
                        scenariosFile({registryScenario("S01")}));
    const auto first = catalogue.load();
    // One read for the cubes and one for the scenarios.
    EXPECT_EQ(catalogue.assets.totalReads(), 2);
    // The new texts hold no cubes, so CP01 would be gone from the second registry if they were
    // read.
    catalogue.set(cubesFile({}), scenariosFile({}));
    const auto second = catalogue.load();
    // Compares addresses: the second load has to return the same object, not an equal copy.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(catalogue.assets.totalReads(), 2);
    EXPECT_NE(second->cube("CP01"), nullptr);
}

TEST(ScenarioRegistryTest, DamagedFilesFailTheWholeLoadAndKeepNothing) {
    const std::string goodCubes = cubesFile({registryCube("CP01")});
    const std::string goodScenarios = scenariosFile({registryScenario("S01")});
    // Parses the route before putting it into the scenario. Passed on as plain text it would be
    // stored as a string, which is the "route not an object" case below.
    const auto withRoute = [](const char* route) {
        return scenariosFile({registryScenario("S01", {{"route", parseJson(route)}})});
    };
    struct Case {
        std::string name;
        std::string cubes;
        std::string scenarios;
        std::string message;  // checked when not empty
    };
    // Node types are matched in exact case, so "Parallel" is unknown, and a missing type appears
    // as null in the message. One bad node deep in a route is enough to fail the load. Numbers are
    // not rounded either: a minRequired of 1.5 is an error, not 1 or 2.
    const std::vector<Case> cases{
        {"unknown node type", goodCubes, withRoute(R"({"type": "Parallel", "options": []})"),
         "Unknown route node: Parallel"},
        {"node without type", goodCubes, withRoute(R"({"steps": []})"), "Unknown route node: null"},
        {"nested unknown node", goodCubes,
         withRoute(R"({"type": "sequence", "steps": [{"type": "loop"}]})"),
         "Unknown route node: loop"},
        {"cube without actions", cubesFile({registryCube("CP01", {{"-actions", nullptr}})}),
         goodScenarios, ""},
        {"os element not text", cubesFile({registryCube("CP01", {{"os", {"windows", 1}}})}),
         goodScenarios, ""},
        {"fractional minRequired", goodCubes,
         withRoute(R"({"type": "parallel", "minRequired": 1.5, "options": []})"), ""},
        {"entry cube not text", goodCubes,
         scenariosFile({registryScenario("S01", {{"entryCubes", {{"gpsFact", 5}}}})}), ""},
        {"notes not text", goodCubes, scenariosFile({registryScenario("S01", {{"notes", 7}})}), ""},
        {"route not an object", goodCubes,
         scenariosFile({registryScenario("S01", {{"route", "r"}})}), ""},
        {"cubes not JSON", "{\"cubes\": [", goodScenarios, "Invalid JSON"},
        {"root an array", goodCubes, "[]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new catalogue for each case, so the cache starts empty and the read count at zero.
        Catalogue catalogue(c.cubes, c.scenarios);
        try {
            catalogue.load();
            // Records the failure without throwing, so by default the handler below does not
            // swallow it. An exception that is not a KorvaltError is not caught there and fails
            // the test.
            ADD_FAILURE() << "the load must fail";
        } catch (const KorvaltError& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
        EXPECT_EQ(catalogue.cache.kept(), nullptr);
        // Taken as a starting point because the number of reads before a failure may differ from
        // case to case.
        const int readsAfterFailure = catalogue.assets.totalReads();
        // Repairs the texts while keeping the same cache. The second load has to read again and
        // succeed, which shows that a failure is not remembered.
        catalogue.set(goodCubes, goodScenarios);
        const auto registry = catalogue.load();
        EXPECT_GT(catalogue.assets.totalReads(), readsAfterFailure);
        EXPECT_NE(registry->scenario("S01"), nullptr);
    }
}

TEST(ScenarioRegistryTest, ErrorKindsTellMissingFilesBrokenTextAndWrongTypesApart) {
    Catalogue missing(cubesFile({}), scenariosFile({}));
    // The texts themselves are valid; only the absent asset makes this load fail, which sets
    // IoError apart from the errors about content.
    missing.assets.remove(ScenarioRegistry::kScenariosAsset);
    EXPECT_THROW(missing.load(), IoError);
    EXPECT_THROW(ScenarioRegistry::parse("not json", scenariosFile({})), FormatError);
    // This text is valid JSON of the wrong shape, hence TypeError, whereas the unparsable text
    // above gives FormatError.
    EXPECT_THROW(ScenarioRegistry::parse(cubesFile({}), "[]"), TypeError);
    EXPECT_THROW(
        ScenarioRegistry::parse(cubesFile({registryCube("CP01", {{"os", {"windows", 1}}})}),
                                scenariosFile({})),
        TypeError);
    // An empty object is not accepted in place of an empty list.
    EXPECT_THROW(ScenarioRegistry::parse(R"({"cubes": {}})", scenariosFile({})), TypeError);
}

}  // namespace
}  // namespace korvalt
