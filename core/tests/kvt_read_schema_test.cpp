#include "core/kvt/kvt_read_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "base/json.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/kvt/zip_archive.h"
#include "core/tests/support/full_kvt_session.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using testing::kSessionForms;
using testing::maximalSession;
using testing::SessionForm;

const FixedOffsetZone kSchemaZone{std::chrono::hours(2)};

// What reading gives: the snapshot as it writes itself, or the error's message.
std::string outcomeOf(const std::function<KvtSnapshot()>& read) {
    try {
        return dumpJsonLine(read().toJson());
    } catch (const KorvaltError& e) {
        return std::string("error: ") + e.what();
    }
}

// The parsed value read whole, every member built.
std::string plainRead(std::string_view text) {
    return outcomeOf([&] { return KvtSnapshot::fromJson(parseJson(text), kSchemaZone); });
}

// The program's reader: the long lists taken and what no reader looks at dropped as it parses.
std::string programRead(std::string_view text) {
    return outcomeOf([&] {
        KvtSnapshotLists lists;
        const Json json = parseKvtSnapshotJson(text, kSchemaZone, lists);
        return KvtSnapshot::fromJson(json, kSchemaZone, &lists);
    });
}

std::size_t peakHeld(const std::string& text) {
    KvtSnapshotLists lists;
    try {
        parseKvtSnapshotJson(text, kSchemaZone, lists);
    } catch (const FormatError&) {
    }
    return lists.peakHeldValues;
}

// The session texts the tests and the replayed fuzz corpora hold: the snapshot corpus as it is,
// each package's session (and a package's bytes that are no archive, as text), every JSON file
// under testdata/.
std::vector<std::pair<std::string, std::string>> storedSessionTexts() {
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path source(KORVALT_SOURCE_DIR);
    const auto filesOf = [](const fs::path& dir, bool recursive) {
        std::vector<fs::path> files;
        if (recursive) {
            for (const auto& entry : fs::recursive_directory_iterator(dir)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        } else {
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
        }
        return files;
    };
    for (const fs::path& file : filesOf(source / "fuzz/corpus/kvt_snapshot", false)) {
        out.emplace_back(file.string(), readFileBytes(file).value_or(""));
    }
    for (const fs::path& file : filesOf(source / "fuzz/corpus/kvt_exchange", false)) {
        const std::string bytes = readFileBytes(file).value_or("");
        std::optional<std::string> session;
        try {
            const ZipReader zip(bytes);
            for (std::size_t i = 0; i < zip.entryCount(); ++i) {
                if (zip.entry(i).name == KvtExchange::kSessionEntryName) {
                    session = zip.read(i, std::uint64_t{64} << 20);
                }
            }
        } catch (const FormatError&) {
            session = bytes;
        }
        if (session) {
            out.emplace_back(file.string(), std::move(*session));
        }
    }
    for (const fs::path& file : filesOf(source / "testdata", true)) {
        if (file.extension() == ".json") {
            out.emplace_back(file.string(), readFileBytes(file).value_or(""));
        }
    }
    return out;
}

// Every stored session the tests and the fuzz corpora hold reads to the very snapshot, or the
// very error, through the program's reader as through the parsed value read whole: a member a
// reader looks at that the reader drops would show here as a snapshot without it.
TEST(KvtReadSchemaTest, EveryStoredSessionReadsAsThePlainParse) {
    const auto texts = storedSessionTexts();
    ASSERT_GT(texts.size(), 1000u);
    std::size_t snapshots = 0;
    for (const auto& [name, text] : texts) {
        const std::string plain = plainRead(text);
        EXPECT_EQ(programRead(text), plain) << name;
        snapshots += plain.starts_with("error: ") ? 0 : 1;
    }
    // Enough of them read to a snapshot for the comparison to say something.
    EXPECT_GT(snapshots, 100u);
}

// A session with every member filled, in both forms, reads alike both ways, and what it writes
// reads back to itself through the program's reader.
TEST(KvtReadSchemaTest, AFullSessionReadsAndWritesBackWhole) {
    for (const SessionForm form : kSessionForms) {
        const std::string text = dumpJsonLine(maximalSession(form));
        const std::string plain = plainRead(text);
        ASSERT_FALSE(plain.starts_with("error: ")) << plain;
        EXPECT_EQ(programRead(text), plain) << "form " << static_cast<int>(form);
        EXPECT_EQ(programRead(plain), plain) << "form " << static_cast<int>(form);
    }
}

// A value nothing reads, anywhere in an object a reader reads (the map, the course and each of
// its controls, the cognitive tests, the scenario, a landmark, ...), costs the reader nothing to
// hold: a list of 2000 empty objects there holds as many values at once as one of 20. So does a
// list where an object or a scalar is expected and an object where a list is, which the readers
// refuse or skip by type alone. What is read stays the same with the junk as without it.
TEST(KvtReadSchemaTest, UnreadValuesInReadObjectsAreNeverHeld) {
    const auto junk = [](std::size_t n) {
        Json list = Json::array();
        for (std::size_t i = 0; i < n; ++i) {
            list.push_back(Json::object());
        }
        return list;
    };
    const auto junkMembers = [](std::size_t n) {
        Json object = Json::object();
        for (std::size_t i = 0; i < n; ++i) {
            object["j" + std::to_string(i)] = Json::object();
        }
        return object;
    };
    // Values kept as they stand: the test scores and answers, the metric scalars, the layers and
    // leg comments, which are written out as text when they are no text, and the scenario's
    // parallel picks, whose every member is read.
    const auto keptWhole = [](const std::string& path) {
        return path.find("/score") != std::string::npos ||
               path.find("/payload") != std::string::npos ||
               path.find("/parallelPicks") != std::string::npos ||
               path.find("/legComments/") != std::string::npos ||
               path.find("/layers/included/") != std::string::npos ||
               path.find("/metricSeries/scalars/") != std::string::npos;
    };
    std::size_t places = 0;
    for (const SessionForm form : kSessionForms) {
        const Json base = maximalSession(form);
        const std::string baseRead = programRead(dumpJsonLine(base));
        const Json flat = base.flatten();
        std::vector<std::string> containers{""};
        for (const auto& [leaf, value] : flat.items()) {
            containers.push_back(leaf);
            for (std::size_t slash = leaf.find('/', 1); slash != std::string::npos;
                 slash = leaf.find('/', slash + 1)) {
                containers.push_back(leaf.substr(0, slash));
            }
        }
        std::sort(containers.begin(), containers.end());
        containers.erase(std::unique(containers.begin(), containers.end()), containers.end());
        for (const std::string& path : containers) {
            if (keptWhole(path)) {
                continue;
            }
            const Json::json_pointer pointer(path);
            const Json& here = base.at(pointer);
            const bool listOfObjects = here.is_array() && !here.empty() && here[0].is_object();
            const bool scalarMember = here.is_primitive() && !here.is_null() &&
                                      base.at(pointer.parent_pointer()).is_object();
            if (!here.is_object() && !listOfObjects && !scalarMember) {
                continue;
            }
            ++places;
            std::vector<std::pair<std::string, std::function<std::string(std::size_t)>>> ways;
            if (here.is_object()) {
                ways.emplace_back("a member nothing reads", [&](std::size_t n) {
                    Json doc = base;
                    doc.at(pointer)["zzUnread"] = junk(n);
                    return dumpJsonLine(doc);
                });
            }
            if (scalarMember) {
                ways.emplace_back("a list where a scalar is read", [&](std::size_t n) {
                    Json doc = base;
                    doc.at(pointer) = junk(n);
                    return dumpJsonLine(doc);
                });
            } else if (!path.empty()) {
                ways.emplace_back("the other kind of value", [&](std::size_t n) {
                    Json doc = base;
                    doc.at(pointer) = here.is_object() ? junk(n) : junkMembers(n);
                    return dumpJsonLine(doc);
                });
            }
            for (const auto& [way, textOf] : ways) {
                const std::size_t few = peakHeld(textOf(20));
                const std::size_t many = peakHeld(textOf(2000));
                EXPECT_EQ(many, few)
                    << way << " at \"" << path << "\" (form " << static_cast<int>(form) << ")";
                const std::string text = textOf(20);
                EXPECT_EQ(programRead(text), plainRead(text)) << way << " at \"" << path << "\"";
                if (way == "a member nothing reads") {
                    EXPECT_EQ(programRead(text), baseRead) << way << " at \"" << path << "\"";
                }
            }
        }
    }
    // The map, the course's sides, controls and marks, the modes' timing and tracks, the
    // cognitive tests, the scenario and its progress, the georeference, landmarks, the long
    // lists' elements and the rest.
    EXPECT_GT(places, 300u);
}

}  // namespace
}  // namespace korvalt
