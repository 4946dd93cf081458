#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "app/views/overlay_host.h"
#include "base/memory_reuse.h"

// The UI benchmarks run in one QApplication on the offscreen platform, with the same font as the
// tests and without the sheet transitions, so that a figure measures building and painting.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    korvalt::OverlayHost::setAnimationsEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
