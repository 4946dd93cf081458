#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdio>

#include "app/views/overlay_host.h"

// The one main of the Qt tests: a QApplication for the whole run on the offscreen platform, at
// scale 1 and 96 dpi, with DejaVu Sans (fonts-dejavu-core) as the font, so that layouts and
// pictures do not depend on the machine's screen or fonts, and with the sheet transitions off.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    for (const char* face : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromUtf8(face)) < 0) {
            std::fprintf(stderr, "ui tests: %s missing (install fonts-dejavu-core)\n", face);
        }
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferNoHinting);
    QApplication::setFont(font);
    korvalt::OverlayHost::setAnimationsEnabled(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
