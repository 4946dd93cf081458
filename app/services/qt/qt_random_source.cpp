/*
 * Fills byte buffers and 64-bit seeds from Qt's system generator.
 */
#include "app/services/qt/qt_random_source.h"

#include <QRandomGenerator>

namespace korvalt {

std::vector<std::uint8_t> QtRandomSource::secureBytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    QRandomGenerator* system = QRandomGenerator::system();
    std::size_t filled = 0;
    while (filled < count) {
        const quint32 word = system->generate();
        // Low byte first; for a count of 6, the second word gives two bytes and its other two are
        // dropped.
        for (int i = 0; i < 4 && filled < count; ++i) {
            out[filled++] = static_cast<std::uint8_t>(word >> (8 * i));
        }
    }
    return out;
}

std::uint64_t QtRandomSource::seed() {
    return QRandomGenerator::system()->generate64();
}

}  // namespace korvalt
