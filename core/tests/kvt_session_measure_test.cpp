#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/kvt_session_measure.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/track_point.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// Values as the package reader counts them, from the parsed text: every value but the names of
// members.
class SaxValueCount : public nlohmann::json_sax<Json> {
  public:
    std::size_t values = 0;
    bool null() override { return ++values; }
    bool boolean(bool) override { return ++values; }
    bool number_integer(number_integer_t) override { return ++values; }
    bool number_unsigned(number_unsigned_t) override { return ++values; }
    bool number_float(number_float_t, const string_t&) override { return ++values; }
    bool string(string_t&) override { return ++values; }
    bool binary(binary_t&) override { return ++values; }
    bool start_object(std::size_t) override { return ++values; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return ++values; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

KvtSnapshot measureFixture() {
    const auto text =
        readFileBytes(std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json");
    return KvtSnapshot::fromJson(Json::parse(text.value()), FixedOffsetZone(0s));
}

// The measure is the text the writer writes on one line, counted: its bytes, and its values as
// the reader counts them, whatever the strings hold (quotes, colons, brackets, escapes) and
// however the writer cuts the text into pieces (long lists go element by element).
TEST(KvtSessionMeasureTest, CountsTheOneLineTextAsTheReaderWould) {
    KvtSnapshot plain = measureFixture();
    KvtSnapshot tricky = measureFixture();
    tricky.session.legComments[1] = R"(a "quoted": [leg], {x} \ 1, true, null)";
    tricky.session.legComments[2] = "";
    tricky.session.legComments[3] = "\u041A\u041F 3 \u2014 \t tab\nline";
    for (int i = 0; i < 3000; ++i) {
        tricky.session.rawGpsPoints.push_back(
            {59.9 + i * 1e-6, 30.3, Instant(std::chrono::seconds(1'700'000'000 + i)),
             i % 2 == 0 ? std::optional(GpsTrustLevel::ok) : std::nullopt,
             i % 3 == 0 ? std::optional(4.5) : std::nullopt});
    }
    for (const KvtSnapshot* snapshot : {&plain, &tricky}) {
        const std::string text = snapshot->jsonText(-1);
        SaxValueCount reader;
        ASSERT_TRUE(Json::sax_parse(text, &reader));
        const KvtSessionMeasure measure = measureKvtSessionText(*snapshot);
        EXPECT_EQ(measure.bytes, text.size());
        EXPECT_EQ(measure.values, reader.values);
    }
}

TEST(KvtSessionMeasureTest, NamesTheBoundPassedBytesFirst) {
    using Limits = KvtSessionLimits;
    struct Case {
        std::uint64_t bytes;
        std::size_t values;
        std::optional<KvtSessionBound> passed;
    };
    const std::vector<Case> cases{
        {Limits::kMaxSessionBytes, Limits::kMaxValues, std::nullopt},
        {Limits::kMaxSessionBytes + 1, Limits::kMaxValues, KvtSessionBound::bytes},
        {Limits::kMaxSessionBytes, Limits::kMaxValues + 1, KvtSessionBound::values},
        {Limits::kMaxSessionBytes + 1, Limits::kMaxValues + 1, KvtSessionBound::bytes},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kvtSessionBoundPassed({c.bytes, c.values}), c.passed)
            << c.bytes << " bytes, " << c.values << " values";
    }
}

}  // namespace
}  // namespace korvalt
