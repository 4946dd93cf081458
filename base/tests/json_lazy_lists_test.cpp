#include "base/json_lazy_lists.h"
#include "base/tests/json_value_tally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace korvalt {
namespace {

// A value shaped like a saved session: lists at the top level and deeper down, empty ones, and
// elements that are objects, nested objects, numbers, text that must be escaped and null.
struct Lists {
    std::vector<Json> fixes;
    std::vector<Json> numbers;
    std::vector<Json> nested;

    Lists() {
        for (int i = 0; i < 3; ++i) {
            Json fix = Json::object();
            fix["lat"] = 59.93 + i * 1e-4;
            fix["lon"] = 30.31;
            fix["t"] = "2024-05-01T09:00:0" + std::to_string(i) + ".000Z";
            fixes.push_back(std::move(fix));
        }
        numbers = {Json(0.0), Json(1.5), Json(nullptr), Json(1e300), Json(-7)};
        Json deep = Json::object();
        deep["name"] = "line\nbreak \"quoted\" \u00e9\u2014\t";
        deep["inner"] =
            Json::object({{"list", Json::array({1, 2, Json::array()})}, {"empty", Json::object()}});
        nested = {deep, Json::array({Json::object(), "x"})};
    }

    // The value with the lists in place, and the same value with placeholders of `lazy`; with
    // `counted`, the lists count their elements' text themselves.
    std::pair<Json, Json> value(JsonLazyLists& lazy, bool counted = false) const {
        auto from = [&lazy, counted](const std::vector<Json>& items) {
            JsonLazyLists::ElementCount count;
            if (counted) {
                count = [&items](std::size_t i, JsonTextCount& c) {
                    countJsonText(items[i], c);
                    return true;
                };
            }
            return lazy.add(
                items.size(), [&items](std::size_t i) { return items[i]; }, count);
        };
        Json whole = Json::object();
        Json shell = Json::object();
        whole["kvtVersion"] = shell["kvtVersion"] = 2;
        whole["rawGpsPoints"] = Json(fixes);
        shell["rawGpsPoints"] = from(fixes);
        whole["modes"] = Json::object({{"gpsFact", {{"track", {{"points", Json(nested)}}}}}});
        shell["modes"] = Json::object({{"gpsFact", {{"track", {{"points", from(nested)}}}}}});
        whole["tSec"] = Json(numbers);
        shell["tSec"] = from(numbers);
        whole["none"] = Json::array();
        shell["none"] = lazy.add(0, {});
        whole["after"] = shell["after"] = Json::object({{"k", "v"}});
        return {whole, shell};
    }
};

// Written a piece at a time, the text is the one the whole value gives, indented or on one line.
TEST(JsonLazyListsTest, WritesTheTextOfTheWholeValue) {
    const Lists lists;
    for (const int indent : {2, 4, 0, -1}) {
        JsonLazyLists lazy;
        const auto [whole, shell] = lists.value(lazy);
        const std::string want = indent < 0 ? dumpJsonLine(whole) : dumpJson(whole, indent);
        std::vector<std::string> pieces;
        lazy.write(shell, indent,
                   [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
        std::string got;
        for (const std::string& piece : pieces) {
            got += piece;
        }
        EXPECT_EQ(got, want) << "indent " << indent;
        EXPECT_EQ(lazy.text(shell, indent), want) << "indent " << indent;
        EXPECT_EQ(parseJson(got), whole) << "indent " << indent;
    }
}

// Counted, the one-line text has the bytes and the values of the text written, whether the lists
// count their own elements or have each made and counted.
TEST(JsonLazyListsTest, CountsTheOneLineTextWithoutWritingIt) {
    const Lists lists;
    for (const bool counted : {false, true}) {
        JsonLazyLists lazy;
        const auto [whole, shell] = lists.value(lazy, counted);
        const std::string text = dumpJsonLine(whole);
        testing::JsonValueTally reader;
        ASSERT_TRUE(Json::sax_parse(text, &reader));
        const JsonTextCount count = lazy.count(shell);
        EXPECT_EQ(count.bytes, text.size()) << "counted " << counted;
        EXPECT_EQ(count.values, reader.values) << "counted " << counted;
    }
}

// On one line a list whose elements write their own text has none of them made; indented, they
// are made as before. An element that cannot write its text (a NaN) takes back what it wrote,
// and is made and refused by name.
TEST(JsonLazyListsTest, OnOneLineElementsThatWriteTheirOwnTextAreNotMade) {
    const std::vector<double> values = {0.5, -0.0, 1e21, 59.93, std::nan("")};
    for (const std::size_t size : {values.size() - 1, values.size()}) {
        SCOPED_TRACE(size == values.size() ? "with a NaN" : "all finite");
        Json whole = Json::object();
        whole["tSec"] = Json::array();
        for (std::size_t i = 0; i < size; ++i) {
            whole["tSec"].push_back(values[i]);
        }
        for (const int indent : {-1, 2}) {
            int made = 0;
            JsonLazyLists lazy;
            Json shell = Json::object();
            shell["tSec"] = lazy.add(
                size,
                [&](std::size_t i) {
                    ++made;
                    return Json(values[i]);
                },
                {},
                [&](std::size_t i, std::string& out) {
                    out += "partial";
                    if (!std::isfinite(values[i])) {
                        return false;
                    }
                    out.resize(out.size() - 7);
                    appendJsonNumber(out, values[i]);
                    return true;
                });
            if (size == values.size()) {
                try {
                    (void)lazy.text(shell, indent);
                    ADD_FAILURE() << "a NaN was written";
                } catch (const JsonValueError& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "JSON cannot hold a non-finite number at tSec[4]");
                }
                continue;
            }
            EXPECT_EQ(lazy.text(shell, indent),
                      indent < 0 ? dumpJsonLine(whole) : dumpJson(whole, indent));
            EXPECT_EQ(made, indent < 0 ? 0 : static_cast<int>(size)) << "indent " << indent;
        }
    }
}

// A long list reaches the sink in pieces of about a quarter of a mebibyte, never as one text.
TEST(JsonLazyListsTest, HandsALongListOverInPieces) {
    JsonLazyLists lazy;
    Json shell = Json::object();
    shell["tSec"] = lazy.add(400'000, [](std::size_t i) { return Json(double(i) + 0.25); });
    std::size_t largest = 0;
    std::size_t total = 0;
    lazy.write(shell, -1, [&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        total += piece.size();
    });
    EXPECT_GT(total, std::size_t{3} << 20);
    EXPECT_LT(largest, std::size_t{1} << 19);
}

// A NaN or infinity is refused as dumpJson refuses it, naming where it stands, whether in an
// element made as it is written or in the value around the lists.
TEST(JsonLazyListsTest, RefusesNonFiniteNumbersNamingTheirPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<Json(JsonLazyLists&)> value;
        std::string where;
    };
    const std::vector<Case> cases{
        {"in an element's object",
         [&](JsonLazyLists& lazy) {
             Json v = Json::object();
             v["modes"]["gpsFact"]["points"] = lazy.add(3, [&](std::size_t i) {
                 return Json::object({{"x", i == 2 ? nan : 1.0}, {"y", 0.0}});
             });
             return v;
         },
         "modes.gpsFact.points[2].x"},
        {"an element itself",
         [&](JsonLazyLists& lazy) {
             Json v = Json::object();
             v["tSec"] = lazy.add(2, [&](std::size_t i) { return Json(i == 1 ? inf : 0.0); });
             return v;
         },
         "tSec[1]"},
        {"beside the lists",
         [&](JsonLazyLists& lazy) {
             Json v = Json::object();
             v["tSec"] = lazy.add(1, [](std::size_t) { return Json(1.0); });
             v["distanceKm"] = nan;
             return v;
         },
         "distanceKm"},
    };
    for (const Case& c : cases) {
        JsonLazyLists lazy;
        const Json value = c.value(lazy);
        try {
            (void)lazy.text(value, 2);
            ADD_FAILURE() << c.name << ": written";
        } catch (const JsonValueError& e) {
            EXPECT_EQ(std::string(e.what()), "JSON cannot hold a non-finite number at " + c.where)
                << c.name;
        }
        // The count refuses it alike.
        try {
            (void)lazy.count(value);
            ADD_FAILURE() << c.name << ": counted";
        } catch (const JsonValueError& e) {
            EXPECT_EQ(std::string(e.what()), "JSON cannot hold a non-finite number at " + c.where)
                << c.name;
        }
    }
}

}  // namespace
}  // namespace korvalt
