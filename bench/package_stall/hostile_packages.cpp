#include "bench/package_stall/hostile_packages.h"

#include <cstdio>
#include <string_view>

#include "base/atomic_file_writer.h"
#include "base/tests/std_hash_collisions.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/zip_archive.h"

namespace korvalt::bench {

namespace {

using Limits = KvtSessionLimits;

// Every value of `json`, as the session scan counts them.
std::size_t valueCount(const Json& json) {
    std::size_t count = 1;
    if (json.is_structured()) {
        for (const Json& child : json) {
            count += valueCount(child);
        }
    }
    return count;
}

int writeSessionText(const std::string& file, const std::string& text, const std::string& image) {
    std::printf("session.json: %.1f MiB\n", double(text.size()) / (1 << 20));
    const ZipEntryToWrite entries[] = {{"map_image.jpg", image, 1}, {"session.json", text}};
    const std::string package = writeZipArchive(entries);
    writeFileAtomically(file, package);
    std::printf("%s: %.1f KiB\n", file.c_str(), double(package.size()) / 1024);
    return 0;
}

// The session text with `list` (JSON text) as the value of a key the reader does not know.
std::string withUnknownKey(const Json& fixture, std::string_view list) {
    Json session = fixture;
    session["unreadNotes"] = "@list@";
    const std::string text = dumpJsonLine(session);
    const std::string marker = "\"@list@\"";
    const std::size_t at = text.find(marker);
    std::string out;
    out.reserve(text.size() + list.size());
    out.append(text, 0, at);
    out += list;
    out.append(text, at + marker.size());
    return out;
}

// A list of lists of `item`, `count` items in all, no list longer than the bound on other lists.
std::string listsOf(std::string_view item, std::size_t count) {
    std::string out = "[";
    out.reserve(count * (item.size() + 1) + count / Limits::kMaxOtherItems * 3 + 8);
    std::size_t written = 0;
    while (written < count) {
        if (written > 0) {
            out += ',';
        }
        out += '[';
        for (std::size_t i = 0; i < Limits::kMaxOtherItems && written < count; ++i, ++written) {
            if (i > 0) {
                out += ',';
            }
            out += item;
        }
        out += ']';
    }
    out += ']';
    return out;
}

}  // namespace

int makeHostilePackage(const std::string& mode, const std::string& file, const Json& fixture,
                       const std::string& mapJpeg) {
    if (mode == "make-comment") {
        Json session = fixture;
        session["legComments"] = Json::object();
        session["legComments"]["1"] = std::string(60'000'000, 'a');
        return writeSessionText(file, dumpJsonLine(session), mapJpeg);
    }
    if (mode == "make-numbers") {
        return writeSessionText(file, withUnknownKey(fixture, listsOf("0", 30'000'000)), mapJpeg);
    }
    if (mode == "make-values") {
        // The session's own values, the outer list and one inner list per 100,000 objects.
        const std::size_t room = Limits::kMaxValues - valueCount(fixture) - 1;
        const std::size_t lists = (room + Limits::kMaxOtherItems) / (Limits::kMaxOtherItems + 1);
        const std::size_t objects = room - lists;
        std::printf("empty objects %zu in %zu lists\n", objects, lists);
        return writeSessionText(file, withUnknownKey(fixture, listsOf("{}", objects)), mapJpeg);
    }
    if (mode == "make-texts") {
        // Every text the session keeps at the bound (a comment on each leg, a hint on each
        // landmark), and as many more under an unknown key as the session's bytes leave room for.
        Json session = fixture;
        const std::string text(Limits::kMaxTextBytes, 't');
        session["legComments"] = Json::object();
        for (std::size_t leg = 0; leg < Limits::kMaxLegs; ++leg) {
            session["legComments"][std::to_string(leg)] = text;
        }
        const Json landmark = session["landmarks"][0];
        session["landmarks"] = Json::array();
        for (std::size_t i = 0; i < Limits::kMaxLandmarks; ++i) {
            Json one = landmark;
            one["id"] = i + 1;
            one["hintText"] = text;
            session["landmarks"].push_back(std::move(one));
        }
        const std::size_t room = Limits::kMaxSessionBytes - dumpJsonLine(session).size() - 4096;
        const std::size_t more = room / (text.size() + 3);
        std::printf("texts at the bound: %zu leg comments, %zu hints, %zu more\n", Limits::kMaxLegs,
                    Limits::kMaxLandmarks, more);
        return writeSessionText(file, withUnknownKey(session, listsOf("\"" + text + "\"", more)),
                                mapJpeg);
    }
    if (mode == "make-locks") {
        // The GPS fit's locks, one per control index up to the bound on other lists.
        Json session = fixture;
        Json locks = Json::object();
        for (std::size_t i = 0; i < Limits::kMaxOtherItems; ++i) {
            locks[std::to_string(i)] = Json{{"x", 1.0 * i}, {"y", 2.0}};
        }
        session["gpsFitOverlay"] = Json{{"clockOffsetSec", 0}, {"locks", std::move(locks)}};
        return writeSessionText(file, dumpJsonLine(session), mapJpeg);
    }
    if (mode == "make-payload") {
        // A test result's payload, kept whole, of names that share one std::hash value.
        Json payload = Json::object();
        for (const std::string& name : testing::stdHashCollidingNames(Limits::kMaxOtherItems)) {
            payload[name] = 1;
        }
        Json session = fixture;
        session["cognitive"] =
            Json{{"tests", Json::array({Json{{"cubeId", "c1"}, {"payload", std::move(payload)}}})}};
        return writeSessionText(file, dumpJsonLine(session), mapJpeg);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

}  // namespace korvalt::bench
