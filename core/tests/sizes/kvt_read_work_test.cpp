#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/work_meter.h"
#include "core/kvt/kvt_read_schema.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/models/scenario_progress.h"
#include "core/tests/support/full_kvt_session.h"

// The work of reading a session and writing it back grows with each of its collections no faster
// than n log n, whatever the collection holds: every list and every object of any members that a
// reader of the session reads, found by walking the readers' member schema from the fullest
// session of the fixtures, so that a collection a reader starts to read is covered by its entry
// there. The work is counted, never timed: the parser's steps and the work meter's (each key
// compared or index probed by the searches that take names from a file).

namespace korvalt {
namespace {

using Node = KvtReadSchema::Node;

const FixedOffsetZone kZone{std::chrono::hours(2)};

constexpr std::size_t kFew = 1000;
constexpr std::size_t kMany = 8 * kFew;
// n log n from 1,000 to 8,000 grows about 10.4 times; one search through the members for each
// member added grows 64 times.
constexpr double kMostGrowth = 16.0;

// A place in the session where a reader meets a collection of any length.
struct Collection {
    std::string path;  // a JSON pointer
    // An object of members (named by `nameOf`); else a list.
    bool members = false;
    std::function<std::string(std::size_t)> nameOf;
};

std::string decimalName(std::size_t i) {
    return std::to_string(i);
}

std::string letteredName(std::size_t i) {
    return "k" + std::to_string(i);
}

bool isScalarRule(const Node* node) {
    return node != nullptr && !KvtReadSchema::element(*node).reads &&
           !KvtReadSchema::readsMembersByRule(*node) && KvtReadSchema::memberNames(*node).empty();
}

// Every collection at or under `value` (at `path`, read by the rules `node`; nullptr where it is
// kept whole), and in `missing` each path the schema reads a collection at that the fixture
// leaves empty or out.
void walk(const Node* node, const Json& value, const std::string& path,
          std::vector<Collection>& out, std::vector<std::string>& missing) {
    if (value.is_array()) {
        if (node != nullptr && !KvtReadSchema::element(*node).reads) {
            return;  // a list where an object is read: skipped by its type
        }
        out.push_back({path, false, {}});
        if (value.empty()) {
            missing.push_back(path + " (an empty list)");
            return;
        }
        walk(node != nullptr ? KvtReadSchema::element(*node).node : nullptr, value[0], path + "/0",
             out, missing);
        return;
    }
    if (!value.is_object()) {
        return;
    }
    if (node == nullptr || KvtReadSchema::readsMembersByRule(*node)) {
        // Kept whole, or read as a map: any names, or only names of a fixed few (the metric
        // channels, the work modes).
        std::function<std::string(std::size_t)> nameOf;
        for (const auto& candidate : {decimalName, letteredName}) {
            const auto reads = [&](std::size_t i) {
                return node == nullptr || KvtReadSchema::member(*node, candidate(i)).reads;
            };
            if (!nameOf && reads(kFew) && reads(kMany + 1)) {
                nameOf = candidate;
            }
        }
        if (nameOf) {
            out.push_back({path, true, nameOf});
            if (value.empty()) {
                missing.push_back(path + " (an empty object)");
            }
        }
        for (const auto& [key, member] : value.items()) {
            const KvtReadSchema::Step step =
                node != nullptr ? KvtReadSchema::member(*node, key) : KvtReadSchema::Step{true};
            if (step.reads) {
                walk(step.node, member, path + "/" + key, out, missing);
            }
        }
        return;
    }
    if (KvtReadSchema::element(*node).reads) {
        return;  // an object where a list is read
    }
    for (const std::string_view name : KvtReadSchema::memberNames(*node)) {
        const KvtReadSchema::Step step = KvtReadSchema::member(*node, name);
        if (isScalarRule(step.node)) {
            continue;
        }
        const std::string key(name);
        const auto it = value.find(key);
        if (it == value.end()) {
            missing.push_back(path + "/" + key);
            continue;
        }
        walk(step.node, *it, path + "/" + key, out, missing);
    }
}

// `seed` made the `i`th of many distinct ones: texts with a number added (times a number of
// seconds later), whole numbers `i` more, everything inside an object or list likewise.
Json varied(const Json& seed, std::size_t i) {
    if (seed.is_string()) {
        const std::string& text = seed.get_ref<const std::string&>();
        if (const auto t = tryParseIsoInstant(text, kZone)) {
            return formatIsoUtc(*t + std::chrono::seconds(i));
        }
        return text + "-" + std::to_string(i);
    }
    if (seed.is_number_integer()) {
        return seed.get<std::int64_t>() + static_cast<std::int64_t>(i);
    }
    if (seed.is_structured()) {
        Json out = seed;
        for (auto it = out.begin(); it != out.end(); ++it) {
            it.value() = varied(it.value(), i);
        }
        return out;
    }
    return seed;
}

struct Outcome {
    std::uint64_t work = 0;
    std::size_t writtenBytes = 0;
};

// The program's read of a session's text and its write of what it read, with the work both took.
Outcome readAndWrite(const std::string& text) {
    const std::uint64_t before = work_meter::steps();
    KvtSnapshotLists lists;
    const Json json = parseKvtSnapshotJson(text, kZone, lists);
    const KvtSnapshot snapshot = KvtSnapshot::fromJson(json, kZone, &lists);
    Outcome out;
    snapshot.writeJson(-1, [&](std::string_view piece) { out.writtenBytes += piece.size(); });
    out.work = lists.parseSteps + (work_meter::steps() - before);
    return out;
}

// The scenario progress as the preferences and "set_progress.json" hold it, read and written.
Outcome readAndWriteProgress(const std::string& text) {
    const std::uint64_t before = work_meter::steps();
    const ScenarioProgress progress = ScenarioProgress::fromJson(parseJson(text));
    Outcome out;
    out.writtenBytes = dumpJsonLine(progress.toJson()).size();
    out.work = work_meter::steps() - before;
    return out;
}

class SessionTexts {
  public:
    SessionTexts(Json base, Collection collection)
        : base_(std::move(base)), collection_(std::move(collection)) {
        const Json& here = base_.at(Json::json_pointer(collection_.path));
        seed_ = here.empty() ? Json(1) : here.begin().value();
    }

    // The session with `n` distinct elements or members at the collection's place; with the
    // seed copied unchanged when distinct ones do not read.
    std::string text(std::size_t n, bool distinct) const { return wrap(filled(n, distinct)); }
    // The same place's value alone.
    std::string filled(std::size_t n, bool distinct) const {
        std::string out(1, collection_.members ? '{' : '[');
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                out += ',';
            }
            if (collection_.members) {
                out += dumpJsonLine(Json(collection_.nameOf(i)));
                out += ':';
            }
            out += dumpJsonLine(distinct ? varied(seed_, i) : seed_);
        }
        out += collection_.members ? '}' : ']';
        return out;
    }

  private:
    // The base session's text with `value` at the collection's place. Built as text: filling a
    // JSON object member by member would itself take the time this test is about.
    std::string wrap(const std::string& value) const {
        static const std::string kMark = "\x01filled\x01";
        Json doc = base_;
        doc.at(Json::json_pointer(collection_.path)) = kMark;
        std::string text = dumpJsonLine(doc);
        const std::string quoted = dumpJsonLine(Json(kMark));
        return text.replace(text.find(quoted), quoted.size(), value);
    }

    Json base_;
    Collection collection_;
    Json seed_;
};

std::vector<Collection> sessionCollections(const Json& session, std::vector<std::string>& missing) {
    std::vector<Collection> out;
    walk(&KvtReadSchema::root(), session, "", out, missing);
    return out;
}

bool reads(const std::function<Outcome(const std::string&)>& run, const std::string& text) {
    try {
        run(text);
        return true;
    } catch (const KorvaltError&) {
        return false;
    }
}

// Every collection the readers read is in the full session, with an element or member to copy.
TEST(KvtReadWorkTest, TheFullSessionHoldsEveryCollectionTheReadersRead) {
    std::vector<std::string> missing;
    const auto collections =
        sessionCollections(testing::maximalSession(testing::SessionForm::current), missing);
    EXPECT_TRUE(missing.empty()) << "the full session holds nothing at "
                                 << ::testing::PrintToString(missing)
                                 << ": no case covers what is read there";
    // The scenario progress, the fit's locks, the leg comments, the tests' payloads, the long
    // lists and the rest.
    EXPECT_GT(collections.size(), 30u);
}

// Read and written back, a session with 8,000 elements or members in any one of its collections
// costs at most 16 times the work of one with 1,000: a reader or writer that searched what it has
// for each one it adds would cost 64 times.
TEST(KvtReadWorkTest, EveryCollectionReadsAndWritesInNLogN) {
    std::vector<std::string> missing;
    const Json base = testing::maximalSession(testing::SessionForm::current);
    const auto collections = sessionCollections(base, missing);
    ASSERT_FALSE(collections.empty());
    for (const Collection& collection : collections) {
        SCOPED_TRACE("at \"" + collection.path + "\"");
        const SessionTexts texts(base, collection);
        const bool progress = collection.path.starts_with("/scenario/progress/");
        struct Reader {
            std::string name;
            std::function<Outcome(const std::string&)> run;
            std::function<std::string(std::size_t, bool)> textOf;
        };
        std::vector<Reader> readers{
            {"the session", readAndWrite,
             [&](std::size_t n, bool distinct) { return texts.text(n, distinct); }}};
        if (progress) {
            const std::string key = collection.path.substr(collection.path.rfind('/') + 1);
            Json stored = base.at(Json::json_pointer("/scenario/progress"));
            readers.push_back({"the stored scenario progress", readAndWriteProgress,
                               [&, key, stored](std::size_t n, bool distinct) {
                                   Json doc = stored;
                                   doc[key] = parseJson(texts.filled(n, distinct));
                                   return dumpJsonLine(doc);
                               }});
        }
        for (const Reader& reader : readers) {
            bool distinct = true;
            if (!reads(reader.run, reader.textOf(3, true))) {
                distinct = false;
                if (!reads(reader.run, reader.textOf(3, false))) {
                    ADD_FAILURE() << reader.name << " does not read with copies of its element";
                    continue;
                }
            }
            const Outcome few = reader.run(reader.textOf(kFew, distinct));
            const Outcome many = reader.run(reader.textOf(kMany, distinct));
            const double growth = static_cast<double>(many.work) / static_cast<double>(few.work);
            EXPECT_LE(growth, kMostGrowth)
                << "reading and writing " << reader.name << " took " << growth
                << " times the work for 8 times the "
                << (collection.members ? "members" : "elements") << " (" << few.work
                << " steps, then " << many.work << "): something searches what it holds as it adds";
        }
    }
}

}  // namespace
}  // namespace korvalt
