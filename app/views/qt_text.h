#pragma once

#include <QString>

#include <string_view>

namespace korvalt {

// The program's texts are UTF-8 in standard strings; the widgets take them as QString.
inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace korvalt
