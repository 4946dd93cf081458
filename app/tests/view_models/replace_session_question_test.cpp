#include "app/view_models/replace_session_question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalt {
namespace {

// Before a download over the loaded map the question says the map stays only when the server's
// list of the package's layers shows it comes without one: a list that names the map, names no
// layer, or names only layers this program does not know may carry a map, and the question then
// says the map goes with the session.
TEST(ReplaceSessionQuestionTest, TheMapStaysOnlyWhenTheListedLayersLeaveItOut) {
    const ReplaceSessionQuestion question{"Replace with its map?",   "Session and map", "Yes", "No",
                                          "Replace, the map stays?", "Session alone"};
    const struct {
        const char* name;
        std::vector<std::string> layers;
        bool mapStays;
    } cases[] = {
        {"the map listed", {"gps", "map", "pixel"}, false},
        {"known layers without the map", {"gps", "course_metrics"}, true},
        {"a layer by its own name", {"courseMetrics"}, true},
        {"no layer listed", {}, false},
        {"one unknown layer", {"layers of tomorrow"}, false},
        {"only unknown layers", {"satellite", "", "MAP"}, false},
        {"unknown layers beside a known one", {"satellite", "georef"}, true},
        {"unknown layers beside the map", {"satellite", "map"}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        LkKvtItem item;
        item.layersIncluded = test.layers;
        EXPECT_EQ(comesWithoutMap(item), test.mapStays);
        const ReplaceSessionQuestion asked = questionBeforeDownload(question, item);
        EXPECT_EQ(asked.title, test.mapStays ? "Replace, the map stays?" : "Replace with its map?");
        EXPECT_EQ(asked.message, test.mapStays ? "Session alone" : "Session and map");
        EXPECT_EQ(asked.replaceLabel, "Yes");
        EXPECT_EQ(asked.keepLabel, "No");
    }
}

}  // namespace
}  // namespace korvalt
