// Loading a big map through the field screen against decoding the same file alone, timed inside
// one process on the offscreen platform.
//
//   big_map_load make FILE [SIDE]   writes a SIDE × SIDE (8000) map-like PNG to FILE
//   big_map_load both FILE [N]      N rounds (5) of: QImageReader decoding FILE alone, then the
//                                   field screen loading FILE as its map and painting its first
//                                   stage frame; prints each round and the medians
//   big_map_load decode FILE        the decode alone once, with the process's peak memory
//   big_map_load load FILE          the load once over a small map already shown, with the
//                                   process's peak memory beyond the screen's own buffers
//   big_map_load fresh FILE         the load once into the empty field screen, peak memory
//
// Peak memory is the process's high-water mark (ru_maxrss) less its resident size just before
// the step, so `decode` and `load` each run in a fresh process for it. The load is what the user
// waits for after picking the file: the controller's `setBackgroundFile` (read, decode, copy into
// the session, persist) and the first frame of the map stage, which scales the map for the screen.

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/field/field_controller.h"
#include "app/main/main_window.h"
#include "app/screens/field/field_screen.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"

namespace {

using namespace korvalt;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A map-like picture: a light ground, contours, paths and patches of green, which compresses
// about as a scanned map does rather than to nothing.
int makeMap(const std::string& file, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(0xFFF7F3E8);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    std::srand(7);
    for (int i = 0; i < side / 40; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0xE6, 0xB4 + (i % 3) * 8));
        p.drawEllipse(QPointF(std::rand() % side, std::rand() % side), 80 + std::rand() % 400,
                      60 + std::rand() % 300);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xB0, 0x6A, 0x2C), 2));
    for (int i = 0; i < side / 8; ++i) {
        p.drawEllipse(QPointF(std::rand() % side, std::rand() % side), 20 + std::rand() % 600,
                      20 + std::rand() % 400);
    }
    p.setPen(QPen(Qt::black, 3, Qt::DashLine));
    for (int i = 0; i < side / 100; ++i) {
        p.drawLine(QPointF(std::rand() % side, std::rand() % side),
                   QPointF(std::rand() % side, std::rand() % side));
    }
    p.end();
    if (!image.save(QString::fromStdString(file), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    return 0;
}

// The decode alone: QImageReader reading the file into a QImage. Milliseconds; the image is
// handed back so its pixels count in the peak.
double decodeAlone(const std::string& file, QImage& image) {
    QElapsedTimer clock;
    clock.start();
    QImageReader::setAllocationLimit(1024);
    QImageReader reader(QString::fromStdString(file));
    if (!reader.read(&image)) {
        std::fprintf(stderr, "cannot decode %s: %s\n", file.c_str(),
                     qPrintable(reader.errorString()));
        std::exit(1);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// The field screen in the main window, with no map yet.
struct FieldWindow {
    FieldWindow() {
        const AppServices f = fake.services();
        services = std::make_unique<AppServices>(AppServices{
            f.preferences, f.secrets, f.folders, f.clock, f.random, f.assignmentContext, f.assets,
            f.fileDialogs, decoder, f.share, f.urlLauncher, f.timers, f.backgroundWork, f.runHttp,
            f.makeHttpTransport, f.scenarioRegistryCache, f.scenarioCopyCache, f.sessionLogStore});
        window = std::make_unique<MainWindow>(*services);
        window->resize(1280, 800);
        window->show();
        events();
        screen = new FieldScreen(*services, FieldLaunch{});
        window->pushScreen(screen);
        events();
    }
    void events() {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            fake.timers.runFrame();
        }
    }

    FakeAppServices fake;
    QtImageDecoder decoder;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<MainWindow> window;
    FieldScreen* screen = nullptr;
};

struct LoadTimes {
    double setMs = 0;
    double frameMs = 0;
    double peakAfterSetMiB = 0;  // the process's high-water mark once the map is set
    // ... and once the window has painted its first frame (before this tool renders one more)
    double peakAfterFrameMiB = 0;
    double total() const { return setMs + frameMs; }
};

// The field screen loading `file` as its map and painting the stage's first frame.
LoadTimes loadThroughField(FieldWindow& w, const std::string& file) {
    LoadTimes t;
    QElapsedTimer clock;
    clock.start();
    w.screen->controller().setBackgroundFile(file);
    t.setMs = double(clock.nsecsElapsed()) / 1e6;
    t.peakAfterSetMiB = peakMiB();
    clock.restart();
    w.events();
    auto* stage = w.window->findChild<MapStageWidget*>(QStringLiteral("mapStage"));
    if (stage == nullptr || !stage->isVisible()) {
        std::fprintf(stderr, "the field screen shows no map stage\n");
        std::exit(1);
    }
    t.peakAfterFrameMiB = peakMiB();
    // The frame the window shows, rendered once more as the screen's own paint would.
    QImage frame(stage->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    stage->render(&p);
    p.end();
    t.frameMs = double(clock.nsecsElapsed()) / 1e6;
    return t;
}

double decodedMiB(const QImage& image) {
    return double(image.sizeInBytes()) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: big_map_load make|both|decode|load|fresh FILE [N|SIDE]\n");
        return 2;
    }
    const std::string& mode = args[0];
    const std::string& file = args[1];
    if (mode == "make") {
        return makeMap(file, args.size() > 2 ? std::atoi(args[2].c_str()) : 8000);
    }
    if (mode == "decode") {
        const double before = residentMiB();
        QImage image;
        const double ms = decodeAlone(file, image);
        std::printf("decode_ms=%.1f decoded_mib=%.1f peak_over_start_mib=%.1f format=%d\n", ms,
                    decodedMiB(image), peakMiB() - before, int(image.format()));
        return 0;
    }
    if (mode == "load") {
        FieldWindow w;
        // A small map shown first, so that the screen's own buffers (the window's, the stage's
        // frame and its scaled background) exist before the big map comes: what the big map
        // adds beyond them is its decoded pixels and any copy it makes.
        const std::string small = file + ".small.png";
        if (makeMap(small, 64) != 0) {
            return 1;
        }
        loadThroughField(w, small);
        std::remove(small.c_str());
        const double before = residentMiB();
        const LoadTimes t = loadThroughField(w, file);
        std::printf(
            "load_ms=%.1f set_ms=%.1f first_frame_ms=%.1f peak_over_shown_map_mib=%.1f (after "
            "set %.1f, after the window's frame %.1f)\n",
            t.total(), t.setMs, t.frameMs, peakMiB() - before, t.peakAfterSetMiB - before,
            t.peakAfterFrameMiB - before);
        return 0;
    }
    if (mode == "fresh") {
        FieldWindow w;
        const double before = residentMiB();
        const LoadTimes t = loadThroughField(w, file);
        std::printf(
            "load_ms=%.1f set_ms=%.1f first_frame_ms=%.1f peak_over_start_mib=%.1f (after set "
            "%.1f, after the window's frame %.1f)\n",
            t.total(), t.setMs, t.frameMs, peakMiB() - before, t.peakAfterSetMiB - before,
            t.peakAfterFrameMiB - before);
        return 0;
    }
    if (mode == "both") {
        const int rounds = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 5;
        FieldWindow w;
        std::vector<double> decode;
        std::vector<double> load;
        std::vector<double> ratio;
        for (int i = 0; i < rounds; ++i) {
            double d = 0;
            {
                QImage image;
                d = decodeAlone(file, image);
            }
            const LoadTimes t = loadThroughField(w, file);
            decode.push_back(d);
            load.push_back(t.total());
            ratio.push_back(t.total() / d);
            std::printf(
                "round %d: decode_ms=%.1f load_ms=%.1f (set %.1f, first frame %.1f) "
                "ratio=%.2f\n",
                i + 1, d, t.total(), t.setMs, t.frameMs, t.total() / d);
        }
        std::printf("median: decode_ms=%.1f load_ms=%.1f ratio=%.2f (min %.2f, max %.2f)\n",
                    median(decode), median(load), median(ratio),
                    *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()));
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
