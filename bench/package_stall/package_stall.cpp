// A package imported at the hub and opened in the field screen, driven through the main window
// on the offscreen platform, with the longest time the window went without an event-loop turn and
// how many turns took over 50 ms.
//
//   package_stall make-over FILE   writes the reported package: 1,000,000 controls
//   package_stall make-max FILE    writes the largest package the session limits let through:
//                                  every bounded list of the course at its bound, and GPS fixes,
//                                  a pixel track and a metric channel as long as the 64 MiB
//                                  session entry holds
//   package_stall make-real FILE [FIXES]
//                                  writes a real-shaped session: a run at one fix a second
//                                  (fixes, pixel track and heart rate; 7,200 fixes, 2 h, unless
//                                  FIXES says) over 30 controls
//   package_stall make-comment|make-numbers|make-values|make-texts|make-locks|make-payload FILE
//                                  writes a package small on disk that is costly to read
//                                  (hostile_packages.h)
//   package_stall make-big-map|make-inflating FILE
//                                  writes a package past the bounds (hostile_packages.h)
//   package_stall pick FILE        chooses FILE in the program's own open dialog of the hub's
//                                  import and presses Open: the same figures as hub, from the
//                                  press, the dialog's own work on the file included
//   package_stall hub FILE         picks FILE in the hub's import: the wall time until its
//                                  message shows, the longest turn, and the peak memory over
//                                  the shown hub
//   package_stall open FILE        the same, then Continue into the field screen: the same
//                                  figures for the open, up to the message that the session
//                                  is restored and 20 turns after it
//   package_stall field FILE [SECOND]
//                                  the same, then FILE (or SECOND) imported again in the open
//                                  field screen (as the personal account's download hands it
//                                  over), up to its message and the busy cover's end, then Exit,
//                                  up to the hub (its saves included)
//   package_stall make-gps-only FILE [FIXES]
//                                  writes a package without its map: a track of FIXES fixes a
//                                  second apart (500,000 unless FIXES says), to import over the
//                                  map of another (field FILE SECOND)
//   package_stall activity FILE    picks the activity FILE (GPX or FIT) in the hub's import:
//                                  the field screen opens on it, reads it and shows the channel
//                                  sheet (one step), then Apply with every channel, up to the
//                                  import's message and the busy cover's end (another)
//   package_stall export FILE     the same as open, then the stage back to Track and Export in
//                                  its tool row: the same figures until the Save dialog is asked,
//                                  then for writing the package where it was answered, up to its
//                                  message
//   package_stall map FILE         FILE (a package, as open; an activity file, as activity) in
//                                  the field screen, then File on its Map stage and a 2000 x
//                                  1500 map picked there: from the pick until the map's message
//                                  shows and the busy cover has gone (the save of the session
//                                  under the new map included)
//   package_stall exit-export FILE the same as open, then Export in the Track stage's tool row
//                                  and, once its cover has stood 0.5 s (PACKAGE_STALL_EXIT_AFTER
//                                  ms), Exit pressed where it shows through the cover: from the
//                                  press until the hub shows, with how long the field screen
//                                  stood without its cover meanwhile
//   package_stall ask FILE         restores FILE at the hub, then picks it again: the same
//                                  figures for reading the saved session and asking whether to
//                                  replace it, until the question shows
//   package_stall inbox FILE       restores FILE at the hub, then the coach inbox's "Copy and
//                                  continue" of a task whose material is FILE (answered by a
//                                  scripted account): the question, then the download and the
//                                  restore until the field screen is built; the turn that built
//                                  it is shown apart, as it belongs to the field screen's open
//   package_stall log FILE         the same through the session-log sheet's Continue of FILE
//                                  in the account
//   package_stall exchange FILE    the same through Continue on FILE in the exchange sheet's
//                                  list of the account's packages, until the hub says so
//
// A turn is one pass of the window's event loop (posted events, then the after-frame tasks of
// the timers, then 16 ms of timer time); the longest turn is the longest the window was frozen.
// The loop spins, and the window's timers run on that time line, which moves far faster than
// the clock while the window has little to do. PACKAGE_STALL_LOOP=wait runs it as the program
// does instead, and PACKAGE_STALL_TRACE=1 prints each step's timeline (loop_trace.h).
// Peak memory is the process's high-water mark after it was reset just before the step
// (/proc/self/clear_refs), less the resident size then; the whole process's is that mark
// itself. After the open, the sizes of the saved "session.json" and of the package's. Each step
// also says when what it waits for first showed (the rest of its time is the turns after that),
// and when the field screen's map was first asked to paint in it, and how often it was.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/screens/field/field_screen.h"
#include "app/views/busy_cover.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/memory_reuse.h"
#include "base/seams/file_dialogs.h"
#include "bench/package_stall/account_ways.h"
#include "bench/package_stall/field_imports.h"
#include "bench/package_stall/field_waits.h"
#include "bench/package_stall/hostile_packages.h"
#include "bench/package_stall/loop_trace.h"
#include "bench/package_stall/stall_window.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_limits.h"
#include "core/kvt/zip_archive.h"

namespace {

using namespace korvalt;
using namespace korvalt::bench;

Json fixture() {
    return Json::parse(
        readFileBytes(std::string(KORVALT_SOURCE_DIR) + "/testdata/kvt/session_snapshot_full.json")
            .value());
}

int writePackage(const std::string& file, const Json& session) {
    const std::string image = mapJpeg();
    const std::string text = dumpJsonLine(session);
    std::printf("session.json: %.1f MiB\n", double(text.size()) / (1 << 20));
    const ZipEntryToWrite entries[] = {{"map_image.jpg", image, 1}, {"session.json", text}};
    const std::string package = writeZipArchive(entries);
    writeFileAtomically(file, package);
    std::printf("%s: %.1f MiB\n", file.c_str(), double(package.size()) / (1 << 20));
    return 0;
}

Json repeated(const Json& item, std::size_t count) {
    Json list = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(item);
    }
    return list;
}

int makeOver(const std::string& file) {
    // Short controls, as a package made to pass the session entry's byte bound would hold them.
    Json session = fixture();
    Json controls = Json::array();
    for (int i = 0; i < 1'000'000; ++i) {
        Json control = Json::object();
        control["seq"] = i + 1;
        control["gps"] = Json{{"lat", 59 + i % 5}, {"lon", 30}};
        control["pixel"] = Json{{"x", i % 1000}, {"y", i % 700}};
        controls.push_back(std::move(control));
    }
    session["controls"] = std::move(controls);
    return writePackage(file, session);
}

// `points` fixes a second apart walked about the map, with the pixel track and a heart-rate
// channel of the same length.
void putTrack(Json& session, std::size_t points) {
    Json fixes = Json::array();
    Json pixels = Json::array();
    Json seconds = Json::array();
    Json rate = Json::array();
    for (std::size_t i = 0; i < points; ++i) {
        const double t = double(i);
        const double a = t / 600.0;
        Json fix = Json::object();
        fix["lat"] = 59.93 + 0.01 * std::sin(a);
        fix["lon"] = 30.31 + 0.02 * std::cos(a * 0.7);
        fix["t"] = formatIsoUtc(Instant{} + std::chrono::hours(474000) +
                                std::chrono::seconds(static_cast<long>(i)));
        fixes.push_back(std::move(fix));
        Json pixel = Json::object();
        pixel["x"] = 1000.0 + 900.0 * std::sin(a);
        pixel["y"] = 750.0 + 700.0 * std::cos(a * 0.7);
        pixel["tSec"] = t;
        pixels.push_back(std::move(pixel));
        seconds.push_back(t);
        rate.push_back(120 + int(i % 40));
    }
    session["rawGpsPoints"] = std::move(fixes);
    session["modes"]["gpsFact"]["track"]["points"] = std::move(pixels);
    session["metricSeries"]["tSec"] = std::move(seconds);
    session["metricSeries"]["series"] = Json::object();
    session["metricSeries"]["series"]["hr"] = std::move(rate);
}

int makeReal(const std::string& file, std::size_t fixes) {
    Json session = fixture();
    const Json control = session["controls"][1];
    for (Json* list : {&session["controls"], &session["course"]["gps"]["controls"],
                       &session["course"]["pixel"]["controls"]}) {
        *list = Json::array();
        for (int i = 0; i < 30; ++i) {
            Json one = control;
            one["seq"] = i + 1;
            list->push_back(std::move(one));
        }
    }
    putTrack(session, fixes);
    return writePackage(file, session);
}

int makeMax(const std::string& file) {
    using L = KvtSessionLimits;
    Json session = fixture();
    const Json control = session["controls"][1];
    session["controls"] = repeated(control, L::kMaxControls);
    session["course"]["gps"]["controls"] = repeated(control, L::kMaxControls);
    session["course"]["pixel"]["controls"] = repeated(control, L::kMaxControls);
    for (const char* mode : {"mapPlan", "gpsFact"}) {
        Json& legs = session["modes"][mode]["params"]["controls"];
        legs = repeated(legs[0], L::kMaxLegs);
    }
    session["landmarks"] = repeated(session["landmarks"][0], L::kMaxLandmarks);
    // The track: one fix a second, walked about the map.
    putTrack(session, L::kMaxTrackPoints);
    // Shed pixel-track points until the text fits the session entry's bound.
    while (dumpJsonLine(session).size() > KvtExchange::kMaxSessionBytes - 4096) {
        Json& track = session["modes"]["gpsFact"]["track"]["points"];
        track.erase(track.begin() + std::ptrdiff_t(track.size() * 9 / 10), track.end());
    }
    std::printf("fixes %zu, pixel track %zu, controls %zu, landmarks %zu\n",
                session["rawGpsPoints"].size(),
                session["modes"]["gpsFact"]["track"]["points"].size(), session["controls"].size(),
                session["landmarks"].size());
    return writePackage(file, session);
}

void printSavedSizes(const Window& w, const std::string& file) {
    std::error_code ec;
    const auto saved = std::filesystem::file_size(
        w.fake.folders.documents() / "korvalt" / "local_map" / "session.json", ec);
    const std::string package = readFileBytes(file).value_or("");
    const ZipReader reader(package);
    for (std::size_t i = 0; i < reader.entryCount(); ++i) {
        if (reader.entry(i).name == KvtExchange::kSessionEntryName) {
            const auto text = reader.read(i, KvtExchange::kMaxSessionBytes);
            std::printf("saved session.json %.1f MB, the package's %.1f MB\n",
                        ec ? 0.0 : double(saved) / 1e6, text ? double(text->size()) / 1e6 : 0.0);
        }
    }
}

// Export from the tool row of the Track stage: until the Save dialog is asked, then the write
// where it was answered.
int exportFromField(Window& w, const std::string& file) {
    QWidget* exportCell = backToTool(w, QStringLiteral("Export"));
    if (exportCell == nullptr) {
        std::printf("no Export in the tool row\n");
        return 1;
    }
    const std::size_t asked = w.fake.fileDialogs.requests().size();
    w.last.clear();
    // PACKAGE_STALL_SHOTS=DIR: the window every second of the wait, into DIR, with where the
    // cover's bar stands (each grab paints the window, the map beneath the cover too).
    const char* shots = std::getenv("PACKAGE_STALL_SHOTS");
    QElapsedTimer sinceShot;
    sinceShot.start();
    QElapsedTimer sinceStart;
    sinceStart.start();
    int shot = 0;
    const auto shootCover = [&] {
        if (shots == nullptr || sinceShot.elapsed() < 1000) {
            return;
        }
        sinceShot.restart();
        const auto* bar = w.window->findChild<QProgressBar*>(QStringLiteral("busyCoverBar"));
        if (bar == nullptr || !bar->isVisible()) {
            return;
        }
        const QString file =
            QString::fromUtf8(shots) +
            QStringLiteral("/export_cover_%1.png").arg(++shot, 2, 10, QLatin1Char('0'));
        w.window->grab().save(file);
        const auto* cover = w.window->findChild<BusyCover*>(QStringLiteral("fieldBusyCover"));
        const auto steps = cover != nullptr ? cover->shownSteps() : std::nullopt;
        std::printf("  shot %d at %.1f s: bar %d of %d (the cover's steps %d of %d)\n", shot,
                    double(sinceStart.nsecsElapsed()) / 1e9, bar->value(), bar->maximum(),
                    steps ? steps->done : -1, steps ? steps->total : -1);
    };
    const Step packed = measure(
        w, [&] { press(exportCell); },
        [&] {
            shootCover();
            return w.fake.fileDialogs.requests().size() > asked || !w.last.empty();
        });
    print("export to the Save dialog", packed, w.last);
    if (w.fake.fileDialogs.waiting() == 0) {
        std::printf("no Save dialog\n");
        return 1;
    }
    const std::filesystem::path out =
        std::filesystem::path(file).parent_path() / "package_stall_export.kvt";
    w.last.clear();
    const Step written = measure(
        w, [&] { w.fake.fileDialogs.answerPath(out); },
        [&] { return w.last.rfind("Exported", 0) == 0; });
    print("export write", written, w.last);
    // The copy is on disk once the flush line has published it: measured, then removed, after.
    waitForFileWrites();
    std::error_code ec;
    std::printf("exported %.1f MiB, the package read %.1f MiB\n",
                double(std::filesystem::file_size(out, ec)) / (1 << 20),
                double(std::filesystem::file_size(file, ec)) / (1 << 20));
    std::filesystem::remove(out, ec);
    return 0;
}

// The hub's import with FILE chosen in the program's own open dialog and Open pressed: from the
// press to the message, the dialog's own work included.
int pickInDialog(const std::string& file) {
    Window w(true);
    w.button("exchangeButton")->click();
    w.turn();
    w.button("importRow")->click();
    QFileDialog* dialog = nullptr;
    for (int i = 0; i < 200 && dialog == nullptr; ++i) {
        w.turn();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(top); d != nullptr && d->isVisible()) {
                dialog = d;
            }
        }
    }
    if (dialog == nullptr) {
        std::printf("no open dialog\n");
        return 1;
    }
    // The name field takes the full path, as when a user types or pastes one.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(QString::fromStdString(file));
    } else {
        dialog->selectFile(QString::fromStdString(file));
    }
    w.last.clear();
    const Step picked = measure(
        w, [&] { static_cast<QDialog*>(dialog)->accept(); }, [&] { return !w.last.empty(); });
    print("dialog pick", picked, w.last);
    return 0;
}

// What follows the hub's import of a package.
enum class After {
    // Nothing: the hub's import alone.
    hub,
    // Continue into the field screen.
    open,
    // The same, then a package imported there, then Exit.
    fieldImport,
    // The same as open, then Export.
    exporting,
    // The same as open, then a map loaded from a file (field_waits.h).
    map,
    // The same as open, then Export and Exit through its cover (field_waits.h).
    exitDuringExport,
};

// With `fieldFile`, that file is the one imported in the open field screen.
int importAndOpen(const std::string& file, After after, const std::string& fieldFile = {}) {
    Window w;
    FilePick pick = w.openHubImport(file);
    w.last.clear();
    const Step hub = measure(
        w, [&] { w.fake.fileDialogs.answerPick(std::move(pick)); },
        [&] { return !w.last.empty(); });
    print("hub import", hub, w.last);
    if (after == After::hub) {
        return 0;
    }
    for (int i = 0; i < 8; ++i) {
        w.turn();
    }
    QAbstractButton* card = w.button("continueCard");
    if (card == nullptr) {
        std::printf("no continue card\n");
        return 1;
    }
    w.last.clear();
    const Step field = measure(
        w, [&] { card->click(); }, [&] { return !w.last.empty(); });
    print("field open", field, w.last);
    printSavedSizes(w, file);
    if (after != After::open && after != After::fieldImport) {
        for (int i = 0; i < 8; ++i) {
            w.turn();
        }
    }
    switch (after) {
        case After::exporting:
            return exportFromField(w, file);
        case After::map:
            return mapOverSession(w);
        case After::exitDuringExport:
            return exitDuringExport(w);
        case After::fieldImport:
            break;
        case After::hub:
        case After::open:
            return 0;
    }
    auto* screen = qobject_cast<FieldScreen*>(w.window->currentScreen());
    if (screen == nullptr) {
        std::printf("no field screen\n");
        return 1;
    }
    const std::string& imports = fieldFile.empty() ? file : fieldFile;
    std::string bytes = readFileBytes(imports).value();
    w.last.clear();
    const Step imported = measure(
        w,
        [&] {
            screen->controller().importFromBytes(
                std::move(bytes), std::filesystem::path(imports).filename().string());
        },
        [&] { return !w.last.empty() && !screen->busy(); });
    print("field import", imported, w.last);
    QWidget* exit = w.window->findChild<QWidget*>(QStringLiteral("exitCell"));
    if (exit == nullptr) {
        std::printf("no Exit\n");
        return 1;
    }
    const Step left = measure(
        w, [&] { press(exit); }, [&] { return w.window->screenCount() == 1; });
    print("field exit", left, w.last);
    return 0;
}

int runMode(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string file = argc > 2 ? argv[2] : "";
    if (file.empty()) {
        std::fprintf(
            stderr,
            "usage: package_stall "
            "make-over|make-max|make-real|make-comment|make-numbers|make-values|make-texts|"
            "make-locks|make-payload|make-big-map|make-inflating|make-gps-only|pick|hub|open|"
            "field|export|activity|map|exit-export|ask|inbox|log|exchange FILE\n");
        return 2;
    }
    if (mode == "make-over") {
        return makeOver(file);
    }
    if (mode == "make-max") {
        return makeMax(file);
    }
    if (mode == "make-real") {
        return makeReal(file, argc > 3 ? std::stoul(argv[3]) : 2 * 3600);
    }
    if (mode == "make-comment" || mode == "make-numbers" || mode == "make-values" ||
        mode == "make-texts" || mode == "make-locks" || mode == "make-payload" ||
        mode == "make-big-map" || mode == "make-inflating") {
        return bench::makeHostilePackage(mode, file, fixture(), mapJpeg());
    }
    if (mode == "pick") {
        return pickInDialog(file);
    }
    if (mode == "hub" || mode == "open") {
        return importAndOpen(file, mode == "hub" ? After::hub : After::open);
    }
    if (mode == "field") {
        return importAndOpen(file, After::fieldImport, argc > 3 ? argv[3] : "");
    }
    if (mode == "make-gps-only") {
        return makeGpsOnly(file, fixture(), argc > 3 ? std::stoul(argv[3]) : 500'000);
    }
    if (mode == "activity") {
        return importActivity(file);
    }
    if (mode == "export") {
        return importAndOpen(file, After::exporting);
    }
    if (mode == "map") {
        // A package is restored at the hub and continued; an activity file is taken in there.
        if (std::filesystem::path(file).extension() == ".kvt") {
            return importAndOpen(file, After::map);
        }
        Window w;
        const int read = importActivity(w, file);
        return read != 0 ? read : mapOverSession(w);
    }
    if (mode == "exit-export") {
        return importAndOpen(file, After::exitDuringExport);
    }
    if (mode == "ask") {
        return askOverSaved(file);
    }
    if (mode == "inbox") {
        return inboxCopy(file);
    }
    if (mode == "log") {
        return sessionLogContinue(file);
    }
    if (mode == "exchange") {
        return exchangeContinue(file);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();  // as the application sets memory up at start-up
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::TracedApplication app(argc, argv);
    KorvaltApp::applyTo(app);
    const int code = runMode(argc, argv);
    // As the program ends: what the window handed to the flush line reaches the disk first.
    KorvaltApp::finishWrites();
    return code;
}
