// A FIT file is imported in one pass straight into the sample columns, without the point and
// sample lists the reader would build. It must import exactly as reading the whole activity and
// converting it does: every committed FIT file, the fuzz corpora (damaged files among them), and
// small files for each case where the columns must hand over to the whole read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "activity_files/tests/fit_test_builder.h"
#include "base/atomic_file_writer.h"
#include "base/errors.h"
#include "core/import/activity_import.h"

namespace korvalt {
namespace {

namespace fs = std::filesystem;
using testing::FitPayload;
using testing::FitTestBuilder;
using namespace testing::fitbase;

// What an import gave: the activity, or the failure's message and details.
struct FitColumnOutcome {
    std::optional<ImportedActivity> activity;
    std::string failure;

    friend bool operator==(const FitColumnOutcome&, const FitColumnOutcome&) = default;
};

std::string fitColumnFailureText(const ActivityImportException& e) {
    std::string text = e.message();
    for (const auto& d : e.details()) {
        text += " | " + d;
    }
    return text;
}

// The import as the application calls it.
FitColumnOutcome fitColumnImport(std::span<const std::uint8_t> bytes) {
    try {
        return {importGpxOrFit(bytes, ActivityImportFormat::fit), {}};
    } catch (const ActivityImportException& e) {
        return {std::nullopt, fitColumnFailureText(e)};
    } catch (const FormatError& e) {
        return {std::nullopt, std::string("FormatError ") + e.what()};
    }
}

// The whole activity read, then converted.
FitColumnOutcome fitWholeImport(std::span<const std::uint8_t> bytes) {
    try {
        const ActivityLoadResult loaded = ActivityFiles::load(bytes, ActivityFileFormat::fit);
        std::vector<std::string> errors;
        for (const ParseDiagnostic& d : loaded.diagnostics) {
            if (d.severity == ParseSeverity::error) {
                errors.push_back(d.message);
            }
        }
        if (!errors.empty()) {
            throw ActivityImportException("Failed to parse FIT", errors);
        }
        return {importedActivityFromRaw(loaded.activity, ActivityImportFormat::fit), {}};
    } catch (const ActivityImportException& e) {
        return {std::nullopt, fitColumnFailureText(e)};
    } catch (const FormatError& e) {
        return {std::nullopt, std::string("FormatError ") + e.what()};
    }
}

std::span<const std::uint8_t> fitColumnBytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

TEST(FitColumnImportTest, ImportsEveryCommittedFitFileAsTheWholeReadDoes) {
    const fs::path source(KORVALT_SOURCE_DIR);
    std::vector<fs::path> files;
    for (const fs::path& dir :
         {source / "testdata/activity/fit", source / "testdata/e2e",
          source / "fuzz/corpus/activity_fit", source / "fuzz/corpus/activity_import"}) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            // The import corpus holds GPX files too; the column path is only asked for FIT.
            const auto bytes = readFileBytes(entry.path());
            if (entry.is_regular_file() && bytes &&
                detectActivityImportFormat(fitColumnBytes(*bytes)) == ActivityImportFormat::fit) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_GT(files.size(), 100u);
    std::size_t imported = 0;
    std::size_t byColumns = 0;
    for (const fs::path& file : files) {
        const auto bytes = readFileBytes(file);
        ASSERT_TRUE(bytes.has_value());
        const FitColumnOutcome columns = fitColumnImport(fitColumnBytes(*bytes));
        const FitColumnOutcome whole = fitWholeImport(fitColumnBytes(*bytes));
        EXPECT_TRUE(columns == whole)
            << file << ": [" << columns.failure << "] vs [" << whole.failure << "]";
        imported += columns.activity ? 1 : 0;
        byColumns +=
            ActivityFiles::loadFitRecordColumns(fitColumnBytes(*bytes)).needsFullRead ? 0 : 1;
    }
    // Nearly all of the corpora are damaged files; the few whole ones must take the columns.
    EXPECT_GE(imported, 3u);
    EXPECT_EQ(byColumns, imported);
}

constexpr int kFitColumnRecord = 20;
constexpr std::uint32_t kFitColumnStart = 1'000'000'000;  // 2021-09-09 in FIT time

std::int32_t fitColumnSemicircles(double degrees) {
    return static_cast<std::int32_t>(degrees * 2147483648.0 / 180.0);
}

// One record: time offset in seconds, latitude (none: no position), heart rate (255: none).
struct FitColumnRecord {
    std::uint32_t second;
    std::optional<double> lat;
    std::uint32_t heartRate = 255;
    std::uint32_t speedMm = 0xFFFF;
};

std::string fitColumnFile(const std::vector<FitColumnRecord>& records,
                          const std::string& developerName = "",
                          FitTestBuilder::Crc trailer = FitTestBuilder::Crc::right) {
    FitTestBuilder b;
    std::vector<FitTestBuilder::DeveloperField> developer;
    if (!developerName.empty()) {
        b.define(1, 206, {{0, 1, kUint8}, {1, 1, kUint8}, {2, 1, kUint8}, {3, 16, kString}});
        b.data(1, FitPayload().u8(0).u8(1).u8(kUint8).text(developerName, 16));
        developer.push_back({1, 1, 0});
    }
    b.define(0, kFitColumnRecord,
             {{253, 4, kUint32},
              {0, 4, kSint32},
              {1, 4, kSint32},
              {2, 2, kUint16},
              {3, 1, kUint8},
              {6, 2, kUint16}},
             developer);
    for (const FitColumnRecord& r : records) {
        FitPayload p;
        p.u32(kFitColumnStart + r.second)
            .s32(r.lat ? fitColumnSemicircles(*r.lat) : 0x7FFFFFFF)
            .s32(fitColumnSemicircles(24.9))
            .u16(r.second % 7 == 0 ? 0xFFFF : 2600 + r.second)
            .u8(r.heartRate)
            .u16(r.speedMm);
        if (!developerName.empty()) {
            p.u8(140);
        }
        b.data(0, p);
    }
    b.trailer(trailer);
    const auto bytes = b.build();
    return std::string(bytes.begin(), bytes.end());
}

// Twenty records a second apart, every third without heart rate, at 60.1 N.
std::vector<FitColumnRecord> fitColumnRun() {
    std::vector<FitColumnRecord> records;
    for (std::uint32_t s = 0; s < 20; ++s) {
        records.push_back({s, 60.1 + s * 1e-4, s % 3 == 0 ? 255U : 100 + s, 3000 + s});
    }
    return records;
}

TEST(FitColumnImportTest, HandsOverToTheWholeReadWhereTheColumnsCannotAnswer) {
    const auto run = fitColumnRun();
    auto unpositionedSample = run;
    unpositionedSample[5].lat.reset();
    auto unpositionedEmpty = run;
    unpositionedEmpty[5] = {5, std::nullopt, 255, 0xFFFF};
    auto goingBack = run;
    std::swap(goingBack[3], goingBack[4]);
    auto dayGap = run;
    for (std::size_t i = 12; i < dayGap.size(); ++i) {
        dayGap[i].second += 26 * 3600;
    }
    auto farStart = run;
    farStart[0].lat = 58.0;
    auto sparse = run;
    for (std::size_t i = 2; i < 18; ++i) {
        sparse[i].heartRate = i % 8 == 0 ? 130 : 255;
    }
    const struct {
        const char* name;
        std::string file;
        bool handsOver;
    } cases[] = {
        {"plain run, heart rate filled from neighbours", fitColumnFile(run), false},
        {"sparse heart rate, near and beyond 5 s", fitColumnFile(sparse), false},
        {"extra developer channel", fitColumnFile(run, "Form Power"), false},
        {"record without position but no sample", fitColumnFile(unpositionedEmpty), false},
        {"sample on a record without position", fitColumnFile(unpositionedSample), true},
        {"times going back", fitColumnFile(goingBack), true},
        {"a gap of 26 hours", fitColumnFile(dayGap), true},
        {"a first point 230 km off", fitColumnFile(farStart), true},
        {"developer field named as heart rate", fitColumnFile(run, "Heart Rate"), true},
        {"wrong trailer CRC", fitColumnFile(run, "", FitTestBuilder::Crc::wrong), true},
        {"no positioned record", fitColumnFile({{0, std::nullopt, 120}, {1, std::nullopt}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = fitColumnBytes(c.file);
        EXPECT_EQ(ActivityFiles::loadFitRecordColumns(bytes).needsFullRead, c.handsOver);
        const FitColumnOutcome columns = fitColumnImport(bytes);
        const FitColumnOutcome whole = fitWholeImport(bytes);
        EXPECT_TRUE(columns == whole) << "[" << columns.failure << "] vs [" << whole.failure << "]";
    }
}

// Heart rate and cadence that a FIT file starts to record partway through, each with a new
// definition of its record message: heart rate on record 100 (inside the second 64-point block of
// the reader's bitset of missing values), cadence on record 128 (at the start of the third). Every
// seventh heart rate after the first is missing.
TEST(FitColumnImportTest, AChannelThatStartsPartwayIsReadWholeFromItsFirstValue) {
    constexpr std::uint32_t kPoints = 300;
    constexpr std::uint32_t kHeartFrom = 100;
    constexpr std::uint32_t kCadenceFrom = 128;
    const auto heartRate = [](std::uint32_t i) {
        return i < kHeartFrom || (i - kHeartFrom) % 7 == 3 ? 255U : 90 + i % 60;
    };
    const auto cadence = [](std::uint32_t i) { return 70 + i % 20; };
    FitTestBuilder b;
    for (std::uint32_t i = 0; i < kPoints; ++i) {
        if (i == 0 || i == kHeartFrom || i == kCadenceFrom) {
            std::vector<FitTestBuilder::Field> fields = {
                {253, 4, kUint32}, {0, 4, kSint32}, {1, 4, kSint32}};
            if (i >= kHeartFrom) {
                fields.push_back({3, 1, kUint8});
            }
            if (i >= kCadenceFrom) {
                fields.push_back({4, 1, kUint8});
            }
            b.define(0, kFitColumnRecord, fields);
        }
        FitPayload p;
        p.u32(kFitColumnStart + i)
            .s32(fitColumnSemicircles(60.1 + i * 1e-5))
            .s32(fitColumnSemicircles(24.9));
        if (i >= kHeartFrom) {
            p.u8(heartRate(i));
        }
        if (i >= kCadenceFrom) {
            p.u8(cadence(i));
        }
        b.data(0, p);
    }
    const auto built = b.build();
    const std::span<const std::uint8_t> bytes(built);

    // The reader's columns: no value before the first, then each one where it stands.
    const FitRecordColumns read = ActivityFiles::loadFitRecordColumns(bytes);
    ASSERT_FALSE(read.needsFullRead);
    ASSERT_EQ(read.times.size(), kPoints);
    const auto check = [&](std::size_t channel, std::uint32_t from, const auto& value) {
        const FitRecordColumns::Column& column = read.channels[channel];
        ASSERT_EQ(column.values.size(), kPoints) << "channel " << channel;
        for (std::uint32_t i = 0; i < kPoints; ++i) {
            const std::size_t word = i / 64;
            const bool missing =
                word < column.missing.size() && ((column.missing[word] >> (i % 64)) & 1U) != 0;
            const std::uint32_t expected = i < from ? 255U : value(i);
            EXPECT_EQ(missing, expected == 255U) << "channel " << channel << ", point " << i;
            if (expected != 255U) {
                EXPECT_EQ(column.values[i], expected) << "channel " << channel << ", point " << i;
            }
        }
    };
    check(0, kHeartFrom, heartRate);
    check(1, kCadenceFrom, cadence);

    // The import: as the whole read gives it, every point from the first value on with its own
    // value.
    const FitColumnOutcome columns = fitColumnImport(bytes);
    EXPECT_TRUE(columns == fitWholeImport(bytes));
    ASSERT_TRUE(columns.activity.has_value()) << columns.failure;
    const ImportedSampleList& samples = columns.activity->samples;
    ASSERT_EQ(samples.size(), kPoints);
    for (std::uint32_t i = 0; i < kPoints; ++i) {
        if (heartRate(i) != 255U) {
            EXPECT_EQ(samples[i].hr, heartRate(i)) << "point " << i;
        }
        if (i >= kCadenceFrom) {
            EXPECT_EQ(samples[i].cad, cadence(i)) << "point " << i;
        }
    }
}

}  // namespace
}  // namespace korvalt
