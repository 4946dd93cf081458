#include "core/kvt/kvt_exchange.h"

#include <algorithm>
#include <array>
#include <istream>
#include <optional>
#include <streambuf>
#include <vector>

#include "base/charset.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/text.h"
#include "core/kvt/kvt_session_scan.h"
#include "core/kvt/kvt_snapshot_lists.h"
#include "core/kvt/zip_archive.h"

namespace korvalt {

namespace {

// The map image is a JPEG already; harder deflating only costs time.
constexpr int kImageDeflateLevel = 1;

// The last component of an entry name, after the final "/".
std::string_view lastComponent(std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool entryIs(std::string_view name, std::string_view wanted) {
    return name == wanted || lastComponent(name) == wanted;
}

// The reader stops inflating an entry as soon as it passes its bound, so its size stays unknown.
[[noreturn]] void throwOverCap(std::string_view what, std::uint64_t cap) {
    throw SizeBoundError(std::string(what) + " in .kvt exceeds " + describeSize(cap),
                         std::string(what), std::nullopt, cap);
}

// An entry whose header already says it inflates past its bound is refused before a byte of it
// is inflated. A header that says less proves nothing: the reads stay capped all the same.
void refuseDeclaredOverCap(const ZipReader::Entry& entry, std::string_view what,
                           std::uint64_t cap) {
    if (entry.declaredSize && *entry.declaredSize > cap) {
        throw SizeBoundError(std::string(what) + " in .kvt declares " +
                                 describeSize(*entry.declaredSize) + ", more than " +
                                 describeSize(cap),
                             std::string(what), *entry.declaredSize, cap);
    }
}

// The archive library refuses a whole archive in which an entry declares the ZIP64 marker as its
// size without the field that would hold the size: an entry the package reads is refused for
// that declared size past its bound, as any entry declared past it is; another stays a format
// error naming it, as the archive cannot be read around it.
[[noreturn]] void refuseMarkedEntry(const ZipDeclaredSizeError& error) {
    const ZipReader::Entry entry{error.entry(), false, error.declaredSize()};
    if (entryIs(entry.name, KvtExchange::kSessionEntryName)) {
        refuseDeclaredOverCap(entry, KvtExchange::kSessionEntryName, KvtExchange::kMaxSessionBytes);
    } else if (entryIs(entry.name, KvtExchange::kImageEntryName)) {
        refuseDeclaredOverCap(entry, KvtExchange::kImageEntryName, KvtExchange::kMaxImageBytes);
    }
    throw error;
}

std::string readCapped(const ZipReader& reader, std::size_t index, std::string_view what,
                       std::uint64_t cap) {
    auto bytes = reader.read(index, cap);
    if (!bytes) {
        throwOverCap(what, cap);
    }
    return std::move(*bytes);
}

// An entry inflated as a reader asks for it, ending early once more than `cap` bytes came.
class CappedEntryBuffer : public std::streambuf {
  public:
    CappedEntryBuffer(ZipEntryStream stream, std::uint64_t cap)
        : stream_(std::move(stream)), cap_(cap) {}

    bool overCap() const { return overCap_; }

  protected:
    int_type underflow() override {
        if (overCap_) {
            return traits_type::eof();
        }
        const std::size_t n = stream_.read(buffer_.data(), buffer_.size());
        total_ += n;
        if (n == 0 || total_ > cap_) {
            overCap_ = total_ > cap_;
            return traits_type::eof();
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
    }

  private:
    ZipEntryStream stream_;
    std::uint64_t cap_;
    std::uint64_t total_ = 0;
    bool overCap_ = false;
    std::array<char, 64 * 1024> buffer_{};
};

// Scans the session entry as it inflates, so that a package beyond the session limits is refused
// before its text is held whole, let alone parsed.
KvtSessionScan scanSessionEntry(const ZipReader& reader, std::size_t index) {
    CappedEntryBuffer buffer(reader.open(index), KvtExchange::kMaxSessionBytes);
    std::istream text(&buffer);
    const std::string what = std::string(KvtExchange::kSessionEntryName) + " in .kvt";
    const KvtSessionScan scan = scanKvtSessionText(text, what);
    if (buffer.overCap()) {
        throwOverCap(KvtExchange::kSessionEntryName, KvtExchange::kMaxSessionBytes);
    }
    return scan;
}

[[noreturn]] void refuseToWrite(const char* entry, std::size_t size, std::uint64_t cap) {
    throw SizeBoundError(std::string(entry) + " for .kvt would take " + describeSize(size) +
                             ", more than " + describeSize(cap),
                         entry, size, cap);
}

// Thrown by the sink of the indented text once it has passed the bound.
struct IndentedTextTooLong {};

// What a pack tells of its work as it goes, and gives it up by. The text, its scan and its
// compression take about these shares of a long session's pack.
class PackSteps {
  public:
    static constexpr double kText = 0.5;
    static constexpr double kScan = 0.65;

    explicit PackSteps(const KvtExchange::PackProgress& progress) : progress_(progress) {}

    // `done` of the whole pack (never back from what was told); false when it is given up.
    bool told(double done) {
        told_ = std::max(done, told_);
        return !progress_ || progress_(told_);
    }
    void tell(double done) {
        if (!told(done)) {
            throw KvtPackGivenUp();
        }
    }
    // The text's long lists, written `made` of `inAll`, within what is left of the text's share.
    void text(std::size_t made, std::size_t inAll) {
        const double part = inAll == 0 ? 1.0 : double(made) / double(inAll);
        tell(textFrom_ + (kText - textFrom_) * part);
    }
    // The text is written again from its start: it goes on from where the bar stands.
    void textAgain() { textFrom_ = told_; }
    bool wanted() const { return static_cast<bool>(progress_); }
    const KvtExchange::PackProgress& progress() const { return progress_; }

  private:
    const KvtExchange::PackProgress& progress_;
    double told_ = 0.0;
    double textFrom_ = 0.0;
};

// The text of a session: indented, unless the indentation would take it past the bound. The
// snapshot goes when the text is written: its long lists are not needed beside the text.
std::string sessionTextOf(KvtSnapshot packed, PackSteps& steps) {
    std::string text;
    const auto told = [&steps](std::size_t made, std::size_t inAll) { steps.text(made, inAll); };
    try {
        // Written a piece at a time and given up as soon as it passes the bound, rather than
        // held whole at up to twice the length of the one-line form.
        packed.writeJson(
            2,
            [&text](std::string_view piece) {
                if (text.size() + piece.size() > KvtExchange::kMaxSessionBytes) {
                    throw IndentedTextTooLong{};
                }
                text.append(piece);
            },
            told);
        return text;
    } catch (const IndentedTextTooLong&) {
        std::string().swap(text);  // not held beside the one-line form
    }
    steps.textAgain();
    packed.writeJson(
        -1, [&text](std::string_view piece) { text.append(piece); }, told);
    return text;
}

// The scan's input, handed to it a piece at a time so that its progress is told. A give-up ends
// the input there (nothing may be thrown through the stream).
class ScannedTextBuffer : public std::streambuf {
  public:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    ScannedTextBuffer(std::string_view text, PackSteps& steps) : text_(text), steps_(steps) {}

    bool givenUp() const { return givenUp_; }

  protected:
    int_type underflow() override {
        if (at_ >= text_.size()) {
            return traits_type::eof();
        }
        if (!steps_.told(PackSteps::kText + (PackSteps::kScan - PackSteps::kText) * double(at_) /
                                                double(text_.size()))) {
            givenUp_ = true;
            return traits_type::eof();
        }
        const std::size_t n = std::min(kPiece, text_.size() - at_);
        char* begin = const_cast<char*>(text_.data()) + at_;
        setg(begin, begin, begin + n);
        at_ += n;
        return traits_type::to_int_type(*begin);
    }

  private:
    std::string_view text_;
    PackSteps& steps_;
    std::size_t at_ = 0;
    bool givenUp_ = false;
};

KvtDualCourse gpsSideOnly(const KvtSnapshot& snapshot) {
    return KvtDualCourse{snapshot.effectiveDualCourse().gps, KvtCourseSide{}};
}

}  // namespace

KvtLayerValidationException::KvtLayerValidationException(std::string message)
    : KorvaltError("KvtLayerValidationException: " + message), message_(std::move(message)) {}

KvtPackGivenUp::KvtPackGivenUp() : KorvaltError("The package was given up") {}

std::string KvtExchange::pack(std::optional<std::string_view> imageBytes, KvtSnapshot snapshot,
                              const PackProgress& progress) {
    PackSteps steps(progress);
    LayerManifest layers = snapshot.layers.normalized();
    if (snapshot.cognitive.isEmpty()) {
        layers = layers.without(KvtLayerId::cognitive);
    }
    if (snapshot.session.rawGpsPoints.size() < 2 && !snapshot.session.metricSeries) {
        layers = layers.without(KvtLayerId::gps);
    }
    if (!snapshot.session.georeferenceActiveSet ||
        snapshot.session.georeferenceActiveSet->activeKeys.empty()) {
        layers = layers.without(KvtLayerId::georef);
    }
    const bool imagePresent = layers.hasMap() && imageBytes && !imageBytes->empty();
    const bool gps = layers.hasGps();
    const bool georef = layers.hasGeoref();
    const bool courseMetrics = layers.hasCourseMetrics();

    // Pruned in place: the course is worked out before anything of the snapshot changes.
    KvtSnapshot& packed = snapshot;
    if (!imagePresent) {
        KvtDualCourse gpsSide = gpsSideOnly(snapshot);
        packed.session.imageWidthPx = 0;
        packed.session.imageHeightPx = 0;
        packed.dualCourse = std::move(gpsSide);
        packed.mapFingerprint = std::nullopt;
        packed.layers = layers.without(KvtLayerId::map).without(KvtLayerId::pixel);
    } else {
        packed.dualCourse = snapshot.effectiveDualCourse();
        packed.layers = layers;
    }
    if (!imagePresent && !courseMetrics) {
        packed.modes = KvtModes{};
    }
    if (!gps) {
        packed.session.rawGpsPoints.clear();
        packed.session.compassDeviation = std::nullopt;
        packed.session.metricSeries = std::nullopt;
    }
    if (!georef) {
        packed.session.georeferenceActiveSet = std::nullopt;
        packed.session.georefEvents.clear();
        packed.session.mapRotationDeg = 0.0;
        packed.session.mapRotationPivot = std::nullopt;
        packed.session.gpsFitOverlay = GpsFitOverlay{};
    }
    if (!courseMetrics) {
        packed.session.legComments.clear();
    }
    if (!layers.hasCognitive()) {
        packed.cognitive = KvtCognitiveBlock{};
    }

    if (packed.layers.hasCognitive() && packed.cognitive.isEmpty()) {
        throw KvtLayerValidationException("cognitive requires tests[] length ≥ 1");
    }

    // Held to what unpack reads back, before anything is compressed: the text scanned by the
    // reader's own rules.
    if (imagePresent && imageBytes->size() > kMaxImageBytes) {
        refuseToWrite(kImageEntryName, imageBytes->size(), kMaxImageBytes);
    }
    const std::string sessionText = sessionTextOf(std::move(snapshot), steps);
    if (sessionText.size() > kMaxSessionBytes) {
        refuseToWrite(kSessionEntryName, sessionText.size(), kMaxSessionBytes);
    }
    {
        ScannedTextBuffer buffer(sessionText, steps);
        std::istream text(&buffer);
        try {
            scanKvtSessionText(text, std::string(kSessionEntryName) + " for .kvt");
        } catch (...) {
            if (buffer.givenUp()) {
                throw KvtPackGivenUp();
            }
            throw;
        }
        if (buffer.givenUp()) {
            throw KvtPackGivenUp();
        }
    }
    steps.tell(PackSteps::kScan);
    std::vector<ZipEntryToWrite> entries;
    if (imagePresent) {
        entries.push_back({kImageEntryName, *imageBytes, kImageDeflateLevel});
    }
    entries.push_back({kSessionEntryName, sessionText});
    if (!steps.wanted()) {
        return writeZipArchive(entries);
    }
    bool givenUp = false;
    try {
        std::string archive = writeZipArchive(entries, [&](double done) {
            givenUp = !steps.progress()(PackSteps::kScan + (1.0 - PackSteps::kScan) * done);
            return !givenUp;
        });
        steps.tell(1.0);
        return archive;
    } catch (const FormatError&) {
        if (givenUp) {
            throw KvtPackGivenUp();
        }
        throw;
    }
}

KvtUnpackResult KvtExchange::unpack(std::string_view bytes, const LocalZone& zone) {
    std::optional<ZipReader> opened;
    try {
        opened.emplace(bytes);
    } catch (const ZipDeclaredSizeError& e) {
        refuseMarkedEntry(e);
    }
    const ZipReader& reader = *opened;
    if (reader.entryCount() > kMaxEntries) {
        throw FormatError(".kvt holds " + std::to_string(reader.entryCount()) +
                          " entries, more than " + std::to_string(kMaxEntries));
    }
    std::optional<std::size_t> sessionIndex;
    std::string sessionName;
    std::optional<std::size_t> imageIndex;
    std::optional<ZipReader::Entry> sessionEntry;
    std::optional<ZipReader::Entry> imageEntry;
    for (std::size_t i = 0; i < reader.entryCount(); ++i) {
        ZipReader::Entry entry = reader.entry(i);
        if (entry.isDirectory) {
            continue;
        }
        if (entryIs(entry.name, kSessionEntryName)) {
            // Two sessions leave no way to tell which one the package means.
            if (sessionIndex) {
                throw FormatError(".kvt holds two session.json entries: \"" + sessionName +
                                  "\" and \"" + entry.name + "\"");
            }
            sessionIndex = i;
            sessionName = entry.name;
            sessionEntry = std::move(entry);
            continue;
        }
        if (entryIs(entry.name, kImageEntryName)) {
            imageIndex = i;
            imageEntry = std::move(entry);
        }
    }
    if (!sessionIndex) {
        throw FormatError("Missing session.json in .kvt");
    }
    // Both entries read are held to their bounds by what the archive declares first: a package
    // too large is refused before anything is inflated.
    refuseDeclaredOverCap(*sessionEntry, kSessionEntryName, kMaxSessionBytes);
    if (imageEntry) {
        refuseDeclaredOverCap(*imageEntry, kImageEntryName, kMaxImageBytes);
    }

    const KvtSessionScan scan = scanSessionEntry(reader, *sessionIndex);
    std::string sessionText =
        readCapped(reader, *sessionIndex, kSessionEntryName, kMaxSessionBytes);
    if (!isValidUtf8(sessionText)) {
        throw FormatError("session.json in .kvt is not valid UTF-8");
    }
    if (scan.syntaxErrorAt && !scan.tooDeep) {
        throw FormatError("Invalid JSON in session.json in .kvt at " +
                          textPositionOf(sessionText, *scan.syntaxErrorAt));
    }
    // The long lists are read as the text is parsed, and the text goes before the rest is read.
    KvtSnapshotLists lists;
    const Json root = parseKvtSnapshotJson(sessionText, zone, lists);
    sessionText = std::string();
    json::requireObject(root, "session.json");
    std::int64_t version = 0;
    if (const Json* v = json::find(root, "kvtVersion")) {
        const auto read = json::integerValue<std::int64_t>(*v);
        if (!read) {
            json::throwTypeError("kvtVersion", "an integer");
        }
        version = *read;
    }
    if (version != 1 && version != 2) {
        throw FormatError("Unsupported .kvt version " + std::to_string(version) +
                          " (expected 1 or 2)");
    }

    KvtSnapshot snapshot = KvtSnapshot::fromJson(root, zone, &lists);
    std::optional<std::string> image;
    if (imageIndex) {
        image = readCapped(reader, *imageIndex, kImageEntryName, kMaxImageBytes);
    }

    if (!image || image->empty()) {
        // Without its image a package can still carry the GPS side and the timing, but nothing
        // that is placed on the map.
        snapshot.session.imageWidthPx = 0;
        snapshot.session.imageHeightPx = 0;
        // The GPS side is taken before the flat controls go, as it may be built from them.
        snapshot.dualCourse = gpsSideOnly(snapshot);
        snapshot.controls.clear();
        snapshot.session.georeferenceActiveSet = std::nullopt;
        snapshot.session.georefEvents.clear();
        snapshot.session.mapRotationDeg = 0.0;
        snapshot.session.mapRotationPivot = std::nullopt;
        snapshot.session.gpsFitOverlay = GpsFitOverlay{};
        snapshot.session.legComments.clear();
        snapshot.mapFingerprint = std::nullopt;
        snapshot.layers = snapshot.layers.without(KvtLayerId::map)
                              .without(KvtLayerId::pixel)
                              .without(KvtLayerId::georef);
    }
    return KvtUnpackResult{std::move(snapshot), std::move(image)};
}

}  // namespace korvalt
