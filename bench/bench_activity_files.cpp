/*
 * Builds FIT and GPX activities in memory from a point count alone, with no clock or random
 * source, so the same count gives the same input on each run. FIT messages are assembled first and
 * framed last, because the header holds their size and the checksums need finished bytes. The GPX
 * texts are written front to back: a fixed head, one entry per point, and a tail closing the
 * elements the head opened.
 */
#include "bench/bench_activity_files.h"

#include <chrono>
#include <cstdio>

#include "activity_files/fit/fit_crc.h"
#include "base/iso8601.h"

namespace korvalt::bench {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `width` bytes of `v`, least significant first, and drops higher ones: 2132
// (0x0854) in two bytes gives 0x54, 0x08.
void put(Bytes& out, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

}  // namespace

Bytes frameFit(const Bytes& data) {
    Bytes out{14, 0x20};
    put(out, 2132, 2);
    put(out, data.size(), 4);
    out.insert(out.end(), {'.', 'F', 'I', 'T'});
    // The checksum is computed over the 12 bytes so far, before `put` appends it; its two bytes
    // bring the header to the 14 announced in its first byte.
    put(out, static_cast<std::uint64_t>(computeFitCrc(out)), 2);
    out.insert(out.end(), data.begin(), data.end());
    // Covers header, header checksum and data, so it has to come after everything else.
    put(out, static_cast<std::uint64_t>(computeFitCrc(out)), 2);
    return out;
}

Bytes makeBenchFit(int records) {
    Bytes data;
    // 23 is one record message: a header byte and 4 + 4 + 4 + 2 + 1 + 1 + 4 + 2 bytes of fields.
    data.reserve(static_cast<std::size_t>(records) * 23 + 64);
    // file_id: type, manufacturer, product, serial.
    data.insert(data.end(), {0x40, 0, 0, 0, 0, 4, 0, 1, 0, 1, 2, 0x84, 2, 2, 0x84, 3, 4, 0x8C});
    data.push_back(0);
    data.push_back(4);
    put(data, 1, 2);
    put(data, 15, 2);
    put(data, 42, 4);
    // record: timestamp, lat, lon, altitude, heart rate, cadence, distance, speed.
    data.insert(data.end(), {0x41, 0, 0,    20, 0, 8, 253, 4, 0x86, 0, 4, 0x85, 1, 4, 0x85,
                             2,    2, 0x84, 3,  1, 2, 4,   1, 2,    5, 4, 0x86, 6, 2, 0x84});
    const std::uint32_t start = 1083000000;
    const auto n = static_cast<std::uint32_t>(records);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Local message type 1, matching the definition that opened with 0x41. The values below
        // must keep that definition's field order and widths, as nothing in the data marks where
        // one ends.
        data.push_back(1);
        put(data, start + i, 4);
        put(data, static_cast<std::uint32_t>(703819000 + i * 50), 4);
        put(data, static_cast<std::uint32_t>(361478000 + i * 90), 4);
        put(data, 2500 + i % 300, 2);
        data.push_back(static_cast<std::uint8_t>(120 + i % 50));
        data.push_back(static_cast<std::uint8_t>(80 + i % 10));
        put(data, i * 300, 4);
        put(data, 3000 + i % 500, 2);
    }
    // session: timestamp, sport running.
    data.insert(data.end(), {0x42, 0, 0, 18, 0, 2, 253, 4, 0x86, 5, 1, 0});
    data.push_back(2);
    // One second after the last record, which is stamped `start + n - 1`.
    put(data, start + n, 4);
    data.push_back(1);
    return frameFit(data);
}

std::string makeBenchGpx(int points) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"Korvalt benchmark\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v1\">\n"
        " <trk>\n  <name>Benchmark</name>\n  <type>running</type>\n  <trkseg>\n";
    out.reserve(static_cast<std::size_t>(points) * 240 + 512);
    const auto start = instantFromEpochMicros(1714557600000000);  // 2024-05-01T10:00Z
    char line[512];
    for (int i = 0; i < points; ++i) {
        const std::string time = formatIsoUtc(start + std::chrono::seconds{i});
        const int n = std::snprintf(
            line, sizeof line,
            "   <trkpt lat=\"%.7f\" lon=\"%.7f\">\n    <ele>%.1f</ele>\n    <time>%s</time>\n"
            "    <extensions>\n     <gpxtpx:TrackPointExtension>\n      <gpxtpx:hr>%d</gpxtpx:hr>\n"
            "      <gpxtpx:cad>%d</gpxtpx:cad>\n     </gpxtpx:TrackPointExtension>\n"
            "    </extensions>\n   </trkpt>\n",
            60.1 + i * 1e-6, 24.9 + i * 2e-6, 10.0 + (i % 500) * 0.1, time.c_str(), 110 + i % 60,
            80 + i % 12);
        out.append(line, static_cast<std::size_t>(n));
    }
    out += "  </trkseg>\n </trk>\n</gpx>\n";
    return out;
}

namespace {

// Ends inside an open track segment, so points can follow directly; kBareGpxTail must close the
// same elements.
const char* const kBareGpxHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"Korvalt benchmark\" "
    "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><name>Benchmark</name><trkseg>\n";
const char* const kBareGpxTail = "</trkseg></trk>\n</gpx>\n";

}  // namespace

std::string makeDenseGpx(int points) {
    std::string out = kBareGpxHead;
    out.reserve(static_cast<std::size_t>(points) * 65 + 512);
    const auto start = instantFromEpochMicros(1714557600000000);  // 2024-05-01T10:00Z
    for (int i = 0; i < points; ++i) {
        out += "<trkpt lat=\"";
        // The modulo keeps the coordinate to one digit, and so the line length fixed: latitude
        // steps every 7 points and wraps from 9 to 0 at point 28.
        out += static_cast<char>('0' + (6 + i / 7) % 10);
        out += "\" lon=\"";
        out += static_cast<char>('0' + (2 + i / 11) % 10);
        out += "\"><time>";
        // Whole seconds: the writer's milliseconds would not fit in 65 bytes.
        const std::string time = formatIsoUtc(start + std::chrono::seconds{i});
        // The first 19 characters run to the whole second, as in 2024-05-01T10:00:00; the zone
        // mark is cut off with the fraction and so added again.
        out.append(time, 0, 19);
        out += 'Z';
        out += "</time></trkpt>\n";
    }
    out += kBareGpxTail;
    return out;
}

std::string makeUntimedGpx(int points) {
    std::string out = kBareGpxHead;
    out.reserve(static_cast<std::size_t>(points) * 38 + 512);
    char line[64];
    for (int i = 0; i < points; ++i) {
        // Zero padding keeps each line at 39 bytes. Longitude digits wrap at point 14286, where
        // 100002 becomes 00002, and positions repeat after 100,000 points.
        const int n = std::snprintf(line, sizeof line, "<trkpt lat=\"60.%05d\" lon=\"24.%05d\"/>\n",
                                    i % 100000, (i * 7) % 100000);
        out.append(line, static_cast<std::size_t>(n));
    }
    out += kBareGpxTail;
    return out;
}

}  // namespace korvalt::bench
