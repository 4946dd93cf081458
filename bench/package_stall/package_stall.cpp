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
//   package_stall field FILE       the same, then FILE imported again in the open field screen
//                                  (as the personal account's download hands it over), up to
//                                  its message, then Exit, up to the hub (its saves included)
//   package_stall export FILE     the same as open, then the stage back to Track and Export in
//                                  its tool row: the same figures until the Save dialog is asked,
//                                  then for writing the package where it was answered, up to its
//                                  message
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
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/main/korvalt_app.h"
#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/account/auth_session_store.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/qt/qt_timers.h"
#include "app/views/busy_cover.h"
#include "app/views/hub_package_list.h"
#include "app/views/message_bar.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/memory_reuse.h"
#include "bench/package_stall/hostile_packages.h"
#include "bench/package_stall/loop_trace.h"
#include "core/kvt/kvt_exchange.h"
#include "core/kvt/kvt_session_scan.h"
#include "core/kvt/zip_archive.h"

namespace {

using namespace korvalt;

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string mapJpeg() {
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(0xFFF7F3E8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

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

struct Window {
    // With `realDialogs`, the program's own file dialogs (QFileDialog over the window), answered
    // as a user would: the file chosen, then Open.
    explicit Window(bool realDialogs = false) {
        for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json",
                                 "scenario_qualities_audience.json"}) {
            fake.assets.put(
                std::string("assets/scenarios/") + name,
                *readFileBytes(std::string(KORVALT_SOURCE_DIR) + "/assets/scenarios/" + name));
        }
        const AppServices f = fake.services();
        // A loop that waits runs the window's timers on Qt's and the real clock, as the program
        // does.
        window = KorvaltApp::createMainWindow(AppServices{
            f.preferences, f.secrets, f.folders,
            waits ? static_cast<const Clock&>(systemClock) : f.clock, f.random, f.assignmentContext,
            f.assets, realDialogs ? static_cast<FileDialogs&>(qtDialogs) : f.fileDialogs, decoder,
            f.share, f.urlLauncher, waits ? static_cast<Timers&>(qtTimers) : f.timers,
            f.backgroundWork, f.runHttp, f.makeHttpTransport, f.scenarioRegistryCache,
            f.scenarioCopyCache, f.sessionLogStore});
        qtDialogs.setDialogParent(window.get());
        window->resize(1280, 800);
        window->show();
        QObject::connect(&window->screens().messages(), &MessageBar::messageShown, window.get(),
                         [this](const QString& m) {
                             last = m.toStdString();
                             bench::stepTrace().note("message shown: " + last);
                         });
        if (waits) {
            // A turn waits for the next event: none ever waits longer than this.
            keepAlive.setInterval(100);
            keepAlive.start();
        }
        if (bench::StepTrace::wanted()) {
            // On the work's own thread, as the covered work starts.
            FieldScreen::setAsideGate(
                [] { bench::stepTrace().note("field screen's covered work starts aside"); });
            ScenarioHubScreen::setAsideGate(
                [] { bench::stepTrace().note("hub's covered work starts aside"); });
        }
        for (int i = 0; i < 8; ++i) {
            turn();
        }
    }

    // One pass of the event loop; returns how long it took, in milliseconds. A loop that waits
    // blocks until something comes (an event, a timer, an answer of the work aside) and counts
    // only the time it ran.
    double turn() {
        QElapsedTimer clock;
        clock.start();
        if (waits) {
            const double before = bench::TracedApplication::deliveringMs();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double ms = bench::TracedApplication::deliveringMs() - before;
            lastSplit = "events " + std::to_string(int(ms));
            return ms;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        const double events = double(clock.nsecsElapsed()) / 1e6;
        fake.timers.runFrame();
        const double frame = double(clock.nsecsElapsed()) / 1e6;
        fake.timers.advance(std::chrono::milliseconds(16));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        lastSplit = "events " + std::to_string(int(events)) + ", frame tasks " +
                    std::to_string(int(frame - events)) + ", timers " +
                    std::to_string(int(ms - frame));
        if (bench::stepTrace().running()) {
            char split[96];
            std::snprintf(split, sizeof split, "events %.2f, frame tasks %.2f, timers %.2f", events,
                          frame - events, ms - frame);
            lastSplit = split;
        }
        return ms;
    }

    QAbstractButton* button(const char* name) const {
        return window->findChild<QAbstractButton*>(QString::fromUtf8(name));
    }

    // Where the timers' time line stands, in ms: the fake's, or none for Qt's.
    double timelineMs() const { return waits ? -1.0 : double(fake.timers.elapsed().count()) / 1e3; }

    const bool waits = bench::loopWaits();
    FakeAppServices fake;
    QtImageDecoder decoder;
    QtFileDialogs qtDialogs;
    QtTimers qtTimers;
    SystemClock systemClock;
    QTimer keepAlive;
    std::unique_ptr<MainWindow> window;
    std::string last;
    // Where the last turn's time went: posted events and input, after-frame tasks, timers.
    std::string lastSplit;
};

struct Step {
    double wallMs = 0;
    double longestTurnMs = 0;
    double peakOverMiB = 0;
    double processPeakMiB = 0;
    int turns = 0;
    // Turns over 50 ms, the step's first one included.
    int over50 = 0;
    // Turns over 100 ms: their place among the turns (0 is the one that started the step).
    std::string slowTurns;
    // When `done` first held, and the turns counted after it.
    double doneMs = -1;
    int afterTurns = 0;
    // When the map stage was first asked to paint in the step (-1: never), and how often it was;
    // how often while the field screen's busy cover lay over it.
    double firstMapPaintMs = -1;
    int mapPaints = 0;
    int mapPaintsCovered = 0;
    // The window's work: the turns over 1 ms (the others only look for work), in all. The CPU
    // time of the window's thread (those turns and the looking) and of all the others (the work
    // aside, the painters' helpers), which a loaded machine stretches less than the wall time.
    double windowBusyMs = 0;
    // How far the fake timers' time line moved in the step (16 ms a turn).
    double timelineMs = 0;
    double windowCpuMs = 0;
    double otherCpuMs = 0;
};

// Notes the paints of the field screen's map stage: the map shown is what an open is waited for.
class MapPaintWatch : public QObject {
  public:
    MapPaintWatch(Step& step, const QElapsedTimer& wall) : step_(step), wall_(wall) {
        QApplication::instance()->installEventFilter(this);
    }
    ~MapPaintWatch() override { QApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            std::strcmp(watched->metaObject()->className(), "korvalt::MapStageWidget") == 0) {
            if (step_.mapPaints++ == 0) {
                step_.firstMapPaintMs = double(wall_.nsecsElapsed()) / 1e6;
            }
            const QWidget* stage = static_cast<QWidget*>(watched);
            for (const QWidget* up = stage->parentWidget(); up != nullptr;
                 up = up->parentWidget()) {
                const auto* cover = up->findChild<QWidget*>(QStringLiteral("fieldBusyCover"),
                                                            Qt::FindDirectChildrenOnly);
                if (cover != nullptr && cover->isVisible()) {
                    ++step_.mapPaintsCovered;
                    break;
                }
            }
        }
        return false;
    }

  private:
    Step& step_;
    const QElapsedTimer& wall_;
};

// Whether the window shows what a step left: no busy cover stands, and a map stage that is shown
// has painted since one last stood. Looks at the window after each turn of a loop that waits.
class SettleWatch {
  public:
    SettleWatch(const Window& w, const Step& step) : w_(w), step_(step), mark_(uncovered()) {}

    void look() {
        covered_ = false;
        for (const BusyCover* cover : w_.window->findChildren<BusyCover*>()) {
            covered_ = covered_ || cover->isVisible();
        }
        if (covered_) {
            mark_ = uncovered();
        }
        stageShown_ = false;
        for (const QWidget* widget : w_.window->findChildren<QWidget*>()) {
            stageShown_ = stageShown_ || (std::strcmp(widget->metaObject()->className(),
                                                      "korvalt::MapStageWidget") == 0 &&
                                          widget->isVisible());
        }
    }
    bool settled() const { return !covered_ && (!stageShown_ || uncovered() > mark_); }

  private:
    int uncovered() const { return step_.mapPaints - step_.mapPaintsCovered; }

    const Window& w_;
    const Step& step_;
    int mark_;
    bool covered_ = false;
    bool stageShown_ = false;
};

// Runs `start` as one turn, then turns until `done` holds (or 10 minutes pass), then 20 turns
// more, so that the first frames of what the step built are counted too (a loop that waits:
// until the window shows what the step left).
template <class Start, class Done>
Step measure(Window& w, Start start, Done done) {
    const long before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer wall;
    wall.start();
    Step step;
    const MapPaintWatch paints(step, wall);
    const double timelineFrom = w.timelineMs();
    bench::StepTrace& trace = bench::stepTrace();
    if (bench::StepTrace::wanted()) {
        trace.start();
        trace.atTurn(0, w.timelineMs());
    }
    const double threadCpuFrom = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double processCpuFrom = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    {
        QElapsedTimer clock;
        clock.start();
        const double from = monotonicSeconds();
        start();
        step.longestTurnMs = double(clock.nsecsElapsed()) / 1e6;
        // For `perf record -k CLOCK_MONOTONIC ...; perf report --time FROM,TO`.
        if (std::getenv("PACKAGE_STALL_MARKS") != nullptr) {
            std::printf("first turn: %.6f,%.6f\n", from, monotonicSeconds());
        }
    }
    step.over50 += step.longestTurnMs > 50.0 ? 1 : 0;
    step.windowBusyMs += step.longestTurnMs > 1.0 ? step.longestTurnMs : 0.0;
    if (step.longestTurnMs > 100.0) {
        step.slowTurns += " #0 " + std::to_string(int(step.longestTurnMs)) + " ms";
    }
    int after = 0;
    // PACKAGE_STALL_AFTER=N counts N turns after the step instead.
    const char* afterText = std::getenv("PACKAGE_STALL_AFTER");
    const int afterTurns = afterText != nullptr ? std::atoi(afterText) : 20;
    step.afterTurns = afterTurns;
    const auto doneNow = [&] {
        const bool held = done();
        if (held && step.doneMs < 0) {
            step.doneMs = double(wall.nsecsElapsed()) / 1e6;
        }
        return held;
    };
    // A loop that waits counts no turns after the step but goes on until the window shows what
    // the step left: no busy cover, and the map, when one is shown, painted since the last cover
    // went.
    SettleWatch settle(w, step);
    if (w.waits) {
        settle.look();
    }
    const auto more = [&] {
        if (!doneNow()) {
            return true;
        }
        if (w.waits) {
            const bool settled = settle.settled();
            after += settled ? 0 : 1;
            return !settled;
        }
        return after++ < afterTurns;
    };
    while (more() && wall.elapsed() < 600'000) {
        const double from = monotonicSeconds();
        const double ms = w.turn();
        ++step.turns;
        if (trace.running()) {
            // The fake timers' tasks run outside Qt's events: a long turn says where it went.
            if (ms >= 0.5) {
                char took[48];
                std::snprintf(took, sizeof took, "turn of %.2f ms: ", ms);
                trace.note(took + w.lastSplit, trace.nowMs() - ms);
            }
            trace.atTurn(step.turns, w.timelineMs());
        }
        if (w.waits) {
            settle.look();
        }
        step.over50 += ms > 50.0 ? 1 : 0;
        step.windowBusyMs += ms > 1.0 ? ms : 0.0;
        if (ms > 100.0 && std::getenv("PACKAGE_STALL_MARKS") != nullptr) {
            std::printf("slow turn: %.6f,%.6f\n", from, monotonicSeconds());
        }
        if (ms > 100.0) {
            step.slowTurns += " #" + std::to_string(step.turns) + " " + std::to_string(int(ms)) +
                              " ms (" + w.lastSplit + ")";
        }
        step.longestTurnMs = std::max(step.longestTurnMs, ms);
    }
    step.wallMs = double(wall.nsecsElapsed()) / 1e6;
    trace.stop();
    if (w.waits) {
        step.afterTurns = after;
    }
    step.timelineMs = w.timelineMs() - timelineFrom;
    step.windowCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - threadCpuFrom;
    step.otherCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processCpuFrom - step.windowCpuMs;
    step.processPeakMiB = double(statusKiB("VmHWM:")) / 1024.0;
    step.peakOverMiB = step.processPeakMiB - double(before) / 1024.0;
    return step;
}

void print(const char* what, const Step& step, const std::string& message) {
    std::printf("%s: %.0f ms, longest turn %.1f ms, peak +%.1f MiB (process %.0f MiB); \"%s\"\n",
                what, step.wallMs, step.longestTurnMs, step.peakOverMiB, step.processPeakMiB,
                message.c_str());
    std::printf("  %d turns, %d over 50 ms; over 100 ms:%s\n", step.turns, step.over50,
                step.slowTurns.empty() ? " none" : step.slowTurns.c_str());
    std::printf(
        "  done at %.0f ms, then %d turns; map first painted at %.0f ms, %d map paints, %d "
        "under the busy cover\n",
        step.doneMs, step.afterTurns, step.firstMapPaintMs, step.mapPaints, step.mapPaintsCovered);
    std::printf(
        "  window busy %.0f ms in turns over 1 ms; CPU: window thread %.0f ms, others %.0f "
        "ms\n",
        step.windowBusyMs, step.windowCpuMs, step.otherCpuMs);
    if (bench::loopWaits()) {
        std::printf("  the loop waited for events; the window's timers ran on Qt's\n");
    } else {
        std::printf("  the window's timers' time line moved %.1f s\n", step.timelineMs / 1e3);
    }
    if (bench::StepTrace::wanted()) {
        bench::stepTrace().print(what);
    }
}

// The saved session's text beside the package's session entry.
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

// The tool row's cell that shows `label`; null when none is shown.
QWidget* toolCell(const Window& w, const QString& label) {
    static const QRegularExpression name(QStringLiteral("^tool\\d+$"));
    for (QWidget* cell : w.window->findChildren<QWidget*>(name)) {
        if (cell->isVisible() && cell->accessibleName() == label) {
            return cell;
        }
    }
    return nullptr;
}

void press(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
    QApplication::sendEvent(widget, &up);
}

// Export from the tool row of the Track stage: until the Save dialog is asked, then the write
// where it was answered.
int exportFromField(Window& w, const std::string& file) {
    for (int back = 0; back < 4 && toolCell(w, QStringLiteral("Export")) == nullptr; ++back) {
        QWidget* cell = w.window->findChild<QWidget*>(QStringLiteral("backCell"));
        if (cell == nullptr) {
            break;
        }
        press(cell);
        for (int i = 0; i < 8; ++i) {
            w.turn();
        }
    }
    QWidget* exportCell = toolCell(w, QStringLiteral("Export"));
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

int importAndOpen(const std::string& file, bool open, bool inField, bool exporting = false) {
    Window w;
    w.button("exchangeButton")->click();
    w.turn();
    w.button("importRow")->click();
    w.turn();
    // As the dialog hands it over: unread, with its size.
    FilePick pick = statPickedFile(file);
    w.last.clear();
    const Step hub = measure(
        w, [&] { w.fake.fileDialogs.answerPick(std::move(pick)); },
        [&] { return !w.last.empty(); });
    print("hub import", hub, w.last);
    if (!open) {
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
    if (exporting) {
        for (int i = 0; i < 8; ++i) {
            w.turn();
        }
        return exportFromField(w, file);
    }
    if (!inField) {
        return 0;
    }
    auto* screen = qobject_cast<FieldScreen*>(w.window->currentScreen());
    if (screen == nullptr) {
        std::printf("no field screen\n");
        return 1;
    }
    std::string bytes = readFileBytes(file).value();
    w.last.clear();
    const Step imported = measure(
        w,
        [&] {
            screen->controller().importFromBytes(std::move(bytes),
                                                 std::filesystem::path(file).filename().string());
        },
        [&] { return !w.last.empty() && !screen->busy(); });
    print("field import", imported, w.last);
    QWidget* exit = w.window->findChild<QWidget*>(QStringLiteral("exitCell"));
    if (exit == nullptr) {
        std::printf("no Exit\n");
        return 1;
    }
    const Step left = measure(
        w,
        [&] {
            const QPointF at = QRectF(exit->rect()).center();
            const QPointF global = exit->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              {});
            QApplication::sendEvent(exit, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
            QApplication::sendEvent(exit, &release);
        },
        [&] { return w.window->screenCount() == 1; });
    print("field exit", left, w.last);
    return 0;
}

// ---- the hub's other ways to a restore: the replace question, the coach inbox, the session log

// Answers the personal account's calls from a table: the assignments of the server fixtures,
// one package in the account, its copy and its download as the bytes of the measured file.
class ScriptedAccount {
  public:
    explicit ScriptedAccount(std::string package) : package_(std::move(package)) {}

    HttpOutcome answer(const HttpRequest& request) const {
        std::string path = request.url;
        if (const auto scheme = path.find("://"); scheme != std::string::npos) {
            const auto slash = path.find('/', scheme + 3);
            path = slash == std::string::npos ? "/" : path.substr(slash);
        }
        path = path.substr(0, path.find('?'));
        const std::string fixtures = std::string(KORVALT_SOURCE_DIR) + "/testdata/lk_server/";
        auto json = [](int status, std::string body) {
            return HttpResponse{
                status, "", {{"Content-Type", "application/json"}}, std::move(body)};
        };
        const Json assignments = Json::parse(readFileBytes(fixtures + "assignments.json").value());
        if (request.method == "GET" && path == "/me/assignments") {
            return json(200, assignments.dump());
        }
        if (request.method == "GET" && path == "/me/assignments/as-1") {
            return json(200, assignments["items"][0].dump());
        }
        if (request.method == "POST" && path == "/me/assignments/as-1/tasks/t-1/copy-to-lk") {
            return json(201, R"({"packageId": "kvt-big"})");
        }
        if (request.method == "GET" && path == "/lk/kvt") {
            Json item = Json::object();
            item["id"] = "kvt-big";
            item["title"] = "Largest package";
            item["originalName"] = "max.kvt";
            item["sizeBytes"] = package_.size();
            item["scenarioId"] = "S04";
            item["createdAt"] = "2026-12-15T10:00:00Z";
            return json(200, Json{{"items", Json::array({item})}}.dump());
        }
        if (request.method == "GET" && path == "/lk/kvt/kvt-big/download") {
            // The copy made beforehand: a real transport gathers the body over many turns, so
            // copying it whole here would charge the window a turn it never has.
            std::string body = spare_ ? std::move(*spare_) : package_;
            spare_.reset();
            return HttpResponse{
                200, "", {{"Content-Type", "application/octet-stream"}}, std::move(body)};
        }
        return json(404, R"({"detail": "Not found"})");
    }

  private:
    std::string package_;
    mutable std::optional<std::string> spare_{package_};
};

// A screen's transport over the scripted account; its answers arrive on the next turn.
class ScriptedTransport final : public HttpTransport {
  public:
    ScriptedTransport(const ScriptedAccount& account, std::vector<FakeHttpTransport*>& live)
        : account_(account), live_(live) {
        live_.push_back(&inner_);
    }
    ~ScriptedTransport() override { std::erase(live_, &inner_); }
    void send(HttpRequest request, HttpCallback done) override {
        inner_.enqueue(account_.answer(request));
        inner_.send(std::move(request), std::move(done));
    }
    void post(std::function<void()> task) override { inner_.post(std::move(task)); }

  private:
    const ScriptedAccount& account_;
    std::vector<FakeHttpTransport*>& live_;
    FakeHttpTransport inner_;
};

// The main window of `Window`, signed in, with every screen transport on the scripted account.
struct AccountWindow {
    explicit AccountWindow(const std::string& package) : account(package) {
        for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json",
                                 "scenario_qualities_audience.json"}) {
            fake.assets.put(
                std::string("assets/scenarios/") + name,
                *readFileBytes(std::string(KORVALT_SOURCE_DIR) + "/assets/scenarios/" + name));
        }
        AuthSessionStore(fake.preferences, fake.secrets)
            .save("bench-device", "runner@example.org", "bench-refresh", "bench-access");
        const AppServices f = fake.services();
        window = KorvaltApp::createMainWindow(AppServices{
            f.preferences, f.secrets, f.folders, f.clock, f.random, f.assignmentContext, f.assets,
            f.fileDialogs, decoder, f.share, f.urlLauncher, f.timers, f.backgroundWork, f.runHttp,
            [this]() -> std::unique_ptr<HttpTransport> {
                return std::make_unique<ScriptedTransport>(account, live);
            },
            f.scenarioRegistryCache, f.scenarioCopyCache, f.sessionLogStore});
        window->resize(1280, 800);
        window->show();
        QObject::connect(&window->screens().messages(), &MessageBar::messageShown, window.get(),
                         [this](const QString& m) { last = m.toStdString(); });
        for (int i = 0; i < 8; ++i) {
            turn();
        }
    }

    // One pass of the event loop with the answers due; returns how long it took, in ms.
    double turn() {
        QElapsedTimer clock;
        clock.start();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        for (FakeHttpTransport* transport : std::vector<FakeHttpTransport*>(live)) {
            if (std::find(live.begin(), live.end(), transport) != live.end()) {
                transport->deliverAll();
            }
        }
        fake.timers.runFrame();
        fake.timers.advance(std::chrono::milliseconds(16));
        return double(clock.nsecsElapsed()) / 1e6;
    }

    // A shown button by name; null when none is shown.
    QAbstractButton* shown(const char* name) const {
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>(QString::fromUtf8(name))) {
            if (b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }
    QAbstractButton* any(const char* name) const {
        return window->findChild<QAbstractButton*>(QString::fromUtf8(name));
    }
    // Turns until `done` holds, or 10 minutes pass.
    bool turnsUntil(const std::function<bool()>& done) {
        QElapsedTimer wall;
        wall.start();
        while (!done() && wall.elapsed() < 600'000) {
            turn();
        }
        return done();
    }

    FakeAppServices fake;
    QtImageDecoder decoder;
    ScriptedAccount account;
    std::vector<FakeHttpTransport*> live;
    std::unique_ptr<MainWindow> window;
    std::string last;
};

// The turns of one step, as `measure` counts them: the first is the one that started it.
std::vector<double> measureTurns(AccountWindow& w, const std::function<void()>& start,
                                 const std::function<bool()>& done, double* wallMs) {
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer clock;
    clock.start();
    start();
    std::vector<double> turns{double(clock.nsecsElapsed()) / 1e6};
    while (!done() && wall.elapsed() < 600'000) {
        turns.push_back(w.turn());
    }
    *wallMs = double(wall.nsecsElapsed()) / 1e6;
    return turns;
}

// The longest turn and those over 100 ms; with `lastApart`, the last turn is shown on its own
// as the one that built the field screen.
void printTurns(const std::string& what, double wallMs, std::vector<double> turns, bool lastApart) {
    const double last = turns.back();
    if (lastApart) {
        turns.pop_back();
    }
    double longest = 0;
    std::string slow;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        longest = std::max(longest, turns[i]);
        if (turns[i] > 100.0) {
            slow += " #" + std::to_string(i) + " " + std::to_string(int(turns[i])) + " ms";
        }
    }
    std::printf("%s: %.0f ms, longest turn %.1f ms\n  %zu turns; over 100 ms:%s\n", what.c_str(),
                wallMs, longest, turns.size(), slow.empty() ? " none" : slow.c_str());
    if (lastApart) {
        std::printf("  then the turn that built the field screen: %.1f ms\n", last);
    }
}

bool questionShown(const AccountWindow& w) {
    return w.shown("okButton") != nullptr && w.shown("cancelButton") != nullptr;
}

// FILE restored at the hub as the saved session, through the hub's import.
bool restoreAtHub(AccountWindow& w, const std::string& file) {
    w.any("exchangeButton")->click();
    w.turn();
    w.shown("importRow")->click();
    w.turn();
    FilePick pick;
    pick.status = FilePick::Status::picked;
    pick.file.name = std::filesystem::path(file).filename().string();
    pick.file.bytes = readFileBytes(file).value();
    w.last.clear();
    w.fake.fileDialogs.answerPick(std::move(pick));
    if (!w.turnsUntil([&] { return !w.last.empty() || questionShown(w); })) {
        return false;
    }
    if (questionShown(w)) {
        w.shown("okButton")->click();
        w.turnsUntil([&] { return !w.last.empty(); });
    }
    std::printf("saved session: \"%s\"\n", w.last.c_str());
    return w.last.rfind("Imported", 0) == 0;
}

int askOverSaved(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    for (int i = 0; i < 8; ++i) {
        w.turn();
    }
    w.any("exchangeButton")->click();
    w.turn();
    w.shown("importRow")->click();
    w.turn();
    FilePick pick;
    pick.status = FilePick::Status::picked;
    pick.file.name = std::filesystem::path(file).filename().string();
    pick.file.bytes = readFileBytes(file).value();
    double wallMs = 0;
    const std::vector<double> asked = measureTurns(
        w, [&] { w.fake.fileDialogs.answerPick(std::move(pick)); },
        [&] { return questionShown(w); }, &wallMs);
    printTurns("replace question", wallMs, asked, false);
    w.shown("cancelButton")->click();
    w.turn();
    return 0;
}

// Opens a sheet of the hub's settings by its row, then `ready` names what the way clicks.
bool openFromSettings(AccountWindow& w, const char* row, const std::function<bool()>& ready) {
    w.any("hubSettingsButton")->click();
    if (!w.turnsUntil([&] { return w.shown(row) != nullptr; })) {
        return false;
    }
    w.shown(row)->click();
    return w.turnsUntil(ready);
}

// `way` asks, Yes restores: both measured, the second until the field screen is built (or, for
// a way that stays at the hub, its message shows).
int askThenRestore(AccountWindow& w, const char* name, const std::function<void()>& way,
                   bool opensField = true) {
    double wallMs = 0;
    const std::vector<double> asked = measureTurns(
        w, way, [&] { return questionShown(w); }, &wallMs);
    printTurns(std::string(name) + ": replace question", wallMs, asked, false);
    if (!questionShown(w)) {
        std::printf("no question\n");
        return 1;
    }
    QAbstractButton* yes = w.shown("okButton");
    w.last.clear();
    const std::vector<double> restored = measureTurns(
        w, [&] { yes->click(); },
        [&] { return w.window->screens().count() > 1 || !w.last.empty(); }, &wallMs);
    printTurns(std::string(name) + ": download and restore", wallMs, restored, opensField);
    if (!opensField) {
        std::printf("  \"%s\"\n", w.last.c_str());
        return w.last.empty() ? 1 : 0;
    }
    if (w.window->screens().count() < 2) {
        std::printf("no field screen; \"%s\"\n", w.last.c_str());
        return 1;
    }
    return 0;
}

int inboxCopy(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    if (!openFromSettings(w, "rowAssignments", [&] { return w.shown("assignment0") != nullptr; })) {
        std::printf("no assignments listed\n");
        return 1;
    }
    w.shown("assignment0")->click();
    if (!w.turnsUntil([&] { return w.shown("copyContinue") != nullptr; })) {
        std::printf("no task with material\n");
        return 1;
    }
    return askThenRestore(w, "inbox copy", [&] { w.shown("copyContinue")->click(); });
}

int sessionLogContinue(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    if (!openFromSettings(w, "rowSessionLog", [&] { return w.any("continueButton") != nullptr; })) {
        std::printf("no package listed\n");
        return 1;
    }
    w.turnsUntil([&] { return w.any("continueButton")->isEnabled(); });
    return askThenRestore(w, "session log", [&] { w.any("continueButton")->click(); });
}

int exchangeContinue(const std::string& file) {
    AccountWindow w(readFileBytes(file).value());
    if (!restoreAtHub(w, file)) {
        return 1;
    }
    w.any("exchangeButton")->click();
    HubPackageModel* listed = nullptr;
    w.turnsUntil([&] {
        listed = w.window->findChild<HubPackageModel*>();
        return listed != nullptr && listed->rowCount() > 0;
    });
    auto* delegate = w.window->findChild<HubPackageDelegate*>();
    if (listed == nullptr || listed->rowCount() == 0 || delegate == nullptr) {
        std::printf("no package listed\n");
        return 1;
    }
    w.last.clear();
    return askThenRestore(
        w, "exchange", [&] { Q_EMIT delegate->continueClicked(0); }, false);
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemoryForReuse();  // as the application sets memory up at start-up
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::TracedApplication app(argc, argv);
    KorvaltApp::applyTo(app);
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string file = argc > 2 ? argv[2] : "";
    if (file.empty()) {
        std::fprintf(
            stderr,
            "usage: package_stall "
            "make-over|make-max|make-real|make-comment|make-numbers|make-values|make-texts|"
            "make-locks|make-payload|make-big-map|make-inflating|pick|hub|open|field|export|"
            "ask|inbox|log|exchange FILE\n");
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
        return importAndOpen(file, mode != "hub", false);
    }
    if (mode == "field") {
        return importAndOpen(file, true, true);
    }
    if (mode == "export") {
        return importAndOpen(file, true, false, true);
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
