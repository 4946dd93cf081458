// Reads every committed GPX and FIT fixture and compares a text dump of everything read (points,
// channel samples, laps, descriptive texts, extension trees, diagnostics) and of the import
// (samples, channels, scalars, series) with a dump committed under testdata/activity/golden/.
// The readers and the import are tuned for speed; this shows that none of that changes what a
// file reads as. After a deliberate change of behaviour, rewrite the dumps with
// KORVALT_UPDATE_GOLDENS=1 and review the difference.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "activity_files/api/activity_files_facade.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "core/import/activity_import.h"

namespace korvalt {
namespace {

// Holds the fixtures in its gpx and fit subfolders and the expected dumps in golden, so all three
// must stay siblings under this folder.
const std::filesystem::path kActivityDir = std::filesystem::path(KORVALT_TESTDATA_DIR) / "activity";

// Builds the dump by appending to text, one method per kind of record, each calling the others for
// what it nests. The exact wording, spacing and order of the output are the contract with the
// committed dumps: changing any of them here alters the expected text just as a change in a reader
// would. A field added to one of the dumped types goes unchecked until it is written out here as
// well.
class Dump {
  public:
    std::string text;

    // Indents by two spaces per level, so depth 2 gives four spaces. The depth must not be
    // negative: the cast to an unsigned type would turn it into a huge count.
    void line(int depth, const std::string& s) {
        text.append(static_cast<std::size_t>(depth) * 2, ' ');
        text += s;
        text += '\n';
    }

    // Seventeen significant digits are enough to tell any two different finite doubles apart, so
    // even a change in the last bit shows up. The price is output such as 0.10000000000000001 for
    // 0.1.
    static std::string num(double v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }
    // An absent value is written as a lone dash, which keeps it distinct from a value that was
    // read as 0.
    static std::string num(std::optional<double> v) { return v ? num(*v) : "-"; }
    static std::string num(std::optional<int> v) { return v ? std::to_string(*v) : "-"; }
    // The brackets separate an empty text, written [], from an absent one, written as a dash, and
    // make leading and trailing blanks visible. The text is not escaped, so a line break inside it
    // also breaks the line in the dump.
    static std::string str(const std::optional<std::string>& v) { return v ? "[" + *v + "]" : "-"; }
    static std::string time(Instant t) { return formatIsoUtc(t); }
    template <class E>
    static std::string name(const std::optional<E>& v) {
        return v ? std::string(enumName(*v)) : "-";
    }

    // Written in the container's own iteration order, so that order is part of what the comparison
    // checks.
    void attributes(int depth, const TextAttributes& attributes) {
        for (const auto& [key, value] : attributes) {
            line(depth, "@" + key + "=[" + value + "]");
        }
    }

    // Recurses through the tree. Attributes and child nodes both sit one level below their node,
    // and the @ in front of an attribute tells them apart. A node with neither prefix nor text
    // starts as "node -:" and ends with "text=-".
    void extension(int depth, const GpxExtensionNode& node) {
        line(depth, "node " + str(node.prefix) + ":" + node.name + " text=" + str(node.text));
        attributes(depth + 1, node.attributes);
        for (const auto& child : node.children) {
            extension(depth + 1, child);
        }
    }

    void point(int depth, const GeoPoint& p) {
        line(depth, "pt " + num(p.lat) + " " + num(p.lon) + " ele=" + num(p.elevation) + " " +
                        time(p.time));
        attributes(depth + 1, p.gpxAttributes());
        for (const auto& node : p.gpxExtensions()) {
            extension(depth + 1, node);
        }
    }

    // Figures that come as a pair are written average/maximum, so "hr=140/-" means that an average
    // was read but no maximum.
    void lap(int depth, const Lap& l) {
        line(depth, "lap [" + l.label + "] " + time(l.startTime) + " " + time(l.endTime) +
                        " dist=" + num(l.distanceMeters) + " kcal=" + num(l.totalCalories) +
                        " speed=" + num(l.avgSpeed) + "/" + num(l.maxSpeed) +
                        " hr=" + num(l.avgHeartRate) + "/" + num(l.maxHeartRate) + " cad=" +
                        num(l.avgCadence) + "/" + num(l.maxCadence) + " power=" + num(l.avgPower) +
                        "/" + num(l.maxPower) + " event=" + num(l.event) + "/" + num(l.eventType) +
                        " lengths=" + num(l.numActiveLengths) + " stroke=" + name(l.swimStroke) +
                        " intensity=" + str(l.intensity) + " trigger=" + str(l.triggerMethod));
        // Extra fields are identified by number alone, which keeps values without a named member
        // in the comparison too.
        for (const auto& [field, value] : l.extraFields) {
            line(depth + 1, "field " + std::to_string(field) + "=" + num(value));
        }
        // Each value is followed by a comma, the last one included, so an empty array ends at the
        // equals sign and differs from an array that is not there.
        for (const auto& [field, values] : l.extraArrays) {
            std::string s = "array " + std::to_string(field) + "=";
            for (double v : values) {
                s += num(v) + ",";
            }
            line(depth + 1, s);
        }
    }

    // Serves both the activity's main summary and each additional session, which therefore share
    // one line format.
    void summary(int depth, const ActivitySummary& s) {
        // Prints the raw tick count without converting it, so the us suffix is right only as long
        // as Duration counts microseconds.
        const auto seconds = [](const std::optional<Duration>& d) {
            return d ? std::to_string(d->count()) + "us" : std::string("-");
        };
        line(depth, "summary elapsed=" + seconds(s.totalElapsedTime) +
                        " timer=" + seconds(s.totalTimerTime) +
                        " dist=" + num(s.totalDistanceMeters) + " speed=" + num(s.avgSpeed) + "/" +
                        num(s.maxSpeed) + " hr=" + num(s.avgHeartRate) + "/" + num(s.maxHeartRate) +
                        " cad=" + num(s.avgCadence) + "/" + num(s.maxCadence) +
                        " power=" + num(s.avgPower) + "/" + num(s.maxPower) +
                        " kcal=" + num(s.totalCalories) + " pool=" + num(s.poolLengthMeters) +
                        " lengths=" + num(s.numActiveLengths) + " stroke=" + name(s.swimStroke) +
                        " strokes=" + num(s.avgStrokeCount) + " subSport=" + num(s.subSport) +
                        " cycles=" + num(s.totalCycles) + " sport=" + name(s.sport));
        for (const auto& [field, value] : s.extraFields) {
            line(depth + 1, "field " + std::to_string(field) + "=" + num(value));
        }
    }

    // Writes one activity with everything nested in it, and calls itself for additional tracks. An
    // absent device or summary leaves no line at all, while the segments and points lines are
    // written even when there is nothing to list.
    void activity(int depth, const RawActivity& a) {
        line(depth, "sport " + std::string(enumName(a.sport)) + " creator=" + str(a.creator));
        line(depth, "gpx name=" + str(a.gpxMetadataName) +
                        " desc=" + str(a.gpxMetadataDescription) + " track=" + str(a.gpxTrackName) +
                        "/" + str(a.gpxTrackDescription) + "/" + str(a.gpxTrackType));
        line(depth, "tcx notes=" + str(a.tcxNotes) + " author=" + str(a.tcxAuthor));
        for (const auto& node : a.gpxMetadataExtensions) {
            line(depth, "metadata extension");
            extension(depth + 1, node);
        }
        for (const auto& node : a.gpxTrackExtensions) {
            line(depth, "track extension");
            extension(depth + 1, node);
        }
        std::string segments = "segments";
        for (int s : a.gpxTrackSegments) {
            segments += " " + std::to_string(s);
        }
        line(depth, segments);
        if (a.device) {
            const ActivityDeviceMetadata& d = *a.device;
            line(depth, "device " + str(d.manufacturer) + " " + str(d.productName) + " " +
                            str(d.product) + " " + str(d.serialNumber) + " " +
                            str(d.softwareVersion) + " " + num(d.manufacturerId) + " " +
                            num(d.productId));
        }
        if (a.summary) {
            summary(depth, *a.summary);
        }
        // One level deeper than the main summary, so a session that moves between the two places
        // changes the dump even if its figures stay the same.
        for (const auto& s : a.additionalSessions) {
            summary(depth + 1, s);
        }
        line(depth, "metadata " + a.metadata.dump());
        // The count comes before the points, so a lost or doubled point already shows in this line
        // and not only as a shift in the long list below.
        line(depth, "points " + std::to_string(a.points.size()));
        for (const auto& p : a.points) {
            point(depth + 1, p);
        }
        for (const auto& entry : a.channels) {
            line(depth,
                 "channel " + entry.channel.id() + " " + std::to_string(entry.samples.size()));
            for (const auto& s : entry.samples) {
                line(depth + 1, time(s.time) + " " + num(s.value));
            }
        }
        for (const auto& l : a.laps) {
            lap(depth, l);
        }
        for (const auto& e : a.events) {
            line(depth, "event " + time(e.time) + " " + std::to_string(e.event) + "/" +
                            std::to_string(e.eventType) + " data=" + num(e.data));
        }
        for (const auto& l : a.lengths) {
            line(depth, "length " + time(l.startTime) + " " + time(l.endTime) + " " +
                            num(l.lengthType) + " " + num(l.totalStrokes) + " " + num(l.avgSpeed) +
                            " " + num(l.swimStroke));
        }
        for (const auto& s : a.sets) {
            line(depth, "set " + time(s.startTime) + " " + time(s.endTime) + " " + num(s.setType) +
                            " " + num(s.category) + " " + num(s.repetitions) + " " + num(s.weight));
        }
        for (const auto& w : a.gpxWaypoints) {
            line(depth, "waypoint");
            point(depth + 1, w);
        }
        for (const auto& r : a.gpxRoutes) {
            line(depth, "route " + str(r.name));
            attributes(depth + 1, r.attributes);
            for (const auto& p : r.points) {
                point(depth + 1, p);
            }
        }
        // An additional track is dumped in full, one level deeper, including any additional tracks
        // of its own.
        for (const auto& extra : a.additionalTracks) {
            line(depth, "additional track");
            activity(depth + 1, extra);
        }
    }

    // Written at the outermost level, with a dash in place of the node when the diagnostic is not
    // tied to one.
    void diagnostic(const ParseDiagnostic& d) {
        std::string node = "-";
        if (d.node) {
            node = d.node->path + "#" + num(d.node->index) + " " + str(d.node->description);
        }
        line(0, "diagnostic " + std::string(enumName(d.severity)) + " " + d.code + " [" +
                    d.message + "] " + node + " hint=" + str(d.hint) + "/" + num(d.hintKind));
    }

    // Covers the import's result: the channel list, then a row of values per sample, then the
    // series built from those same channels as JSON on one line.
    void imported(const ImportedActivity& a) {
        std::string channels = "import channels";
        for (MetricChannelId id : a.channels) {
            channels += " " + std::string(enumName(id));
        }
        line(0, channels);
        line(0, "import samples " + std::to_string(a.samples.size()));
        for (std::size_t i = 0; i < a.samples.size(); ++i) {
            const ImportedSample s = a.samples[i];
            line(1, time(s.time) + " " + num(s.lat) + " " + num(s.lon) + " ele=" + num(s.ele) +
                        " hr=" + num(s.hr) + " cad=" + num(s.cad) + " power=" + num(s.power) +
                        " temp=" + num(s.temp) + " speed=" + num(s.speed) +
                        " distance=" + num(s.distance));
        }
        line(0, "import series " + a.toSeriesBundle(a.channels).toJson().dump());
    }
};

// Runs the same bytes through two entry points: the reader, which is told the format, and the
// import, which is given the bytes alone. Diagnostics come first, then the activity, then the
// import.
std::string dumpOf(const std::filesystem::path& file) {
    const auto text = readFileBytes(file);
    EXPECT_TRUE(text.has_value()) << file;
    // Only a view into text, which must therefore stay alive until both the load and the import
    // are done.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text->data()),
                                              text->size());
    // The comparison is case-sensitive: only a lower-case .fit selects FIT, and any other
    // extension is loaded as GPX.
    const ActivityFileFormat format =
        file.extension() == ".fit" ? ActivityFileFormat::fit : ActivityFileFormat::gpx;
    const ActivityLoadResult result = ActivityFiles::load(bytes, format);
    Dump dump;
    for (const auto& d : result.diagnostics) {
        dump.diagnostic(d);
    }
    dump.activity(0, result.activity);
    // A fixture that the import rejects is a valid case: its message becomes part of the dump and
    // is compared like the rest. Any other type of exception leaves this function and fails the
    // test.
    try {
        dump.imported(importGpxOrFit(bytes));
    } catch (const ActivityImportException& e) {
        dump.line(0, "import failed [" + e.displayText() + "]");
    }
    return dump.text;
}

// Looks only at the direct entries of the two folders and takes each one as a fixture, whatever
// its extension.
std::vector<std::filesystem::path> fixtures() {
    std::vector<std::filesystem::path> out;
    for (const char* folder : {"gpx", "fit"}) {
        for (const auto& entry : std::filesystem::directory_iterator(kActivityDir / folder)) {
            out.push_back(entry.path());
        }
    }
    // Directory iteration has no specified order; sorting makes runs and their failure output
    // comparable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ActivityReadGolden, EveryCommittedFixtureReadsAsItsDump) {
    // Only the variable's presence counts, so setting it to 0 also rewrites the dumps.
    const bool update = std::getenv("KORVALT_UPDATE_GOLDENS") != nullptr;
    const auto files = fixtures();
    // Without this, empty fixture folders would let the loop run zero times and the test pass.
    ASSERT_GE(files.size(), 2u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        // The fixture's extension stays in the name, so run.gpx and run.fit get separate dumps,
        // run.gpx.txt and run.fit.txt. Two fixtures with the same full name would share one.
        const std::filesystem::path golden =
            kActivityDir / "golden" / (file.filename().string() + ".txt");
        const std::string dump = dumpOf(file);
        if (update) {
            // Update mode compares nothing, so a pass in this mode says nothing about whether
            // behaviour changed.
            writeFileAtomically(golden, dump);
            continue;
        }
        const auto expected = readFileBytes(golden);
        // A missing dump ends the whole test here, whereas a mismatch below is reported and the
        // loop goes on to the next fixture.
        ASSERT_TRUE(expected.has_value()) << "no dump " << golden;
        EXPECT_EQ(dump, *expected);
    }
}

}  // namespace
}  // namespace korvalt
