// Grabs the whole X display the smoke test runs korvalt on, as a second client of that display,
// writes it as a PNG and prints how many pixels carry each of the hub's two marking colours.
//
//   smoke_screen_grab <out.png>
//   -> "background <n>" and "accent <n>", one a line, on stdout

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

namespace {

// The hub's pale blue ground, and the filled blue of its selected solo and intent buttons.
constexpr QRgb kHubBackground = 0xFFE3F2FD;
constexpr QRgb kHubAccent = 0xFF1565C0;

long long countPixels(const QImage& image, QRgb colour) {
    long long n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            n += row[x] == colour ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: smoke_screen_grab <out.png>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "smoke_screen_grab: no screen\n");
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "smoke_screen_grab: the grab is empty\n");
        return 1;
    }
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "smoke_screen_grab: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("background %lld\naccent %lld\n", countPixels(image, kHubBackground),
                countPixels(image, kHubAccent));
    return 0;
}
