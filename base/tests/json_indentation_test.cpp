#include "base/json_indentation.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvalt {
namespace {

// The indentation worked out from the shape is what the indented writer adds, for every kind of
// nesting, empty lists and objects included, and for other steps than two.
TEST(JsonIndentationTest, IndentationBytesAreWhatTheIndentedWriterAdds) {
    const std::vector<Json> shapes{
        Json(7),
        Json::array(),
        Json::object(),
        parseJson(R"([1, "two", null])"),
        parseJson(R"({"a": {}, "b": [], "c": [[], [1, {"d": [true]}]], "é": "x"})"),
        parseJson(R"([{"x": 1.5, "y": 2}, {"x": 3, "y": [4, 5]}])"),
    };
    for (const Json& shape : shapes) {
        SCOPED_TRACE(dumpJsonLine(shape));
        for (int indent : {2, 4}) {
            EXPECT_EQ(dumpJsonLine(shape).size() + jsonIndentationBytes(shape, indent),
                      dumpJson(shape, indent).size());
        }
    }
}

}  // namespace
}  // namespace korvalt
