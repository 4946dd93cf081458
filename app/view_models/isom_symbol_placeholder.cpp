#include "app/view_models/isom_symbol_placeholder.h"

#include <algorithm>

namespace korvalt {

double isomPlaceholderIconSize(double size) {
    return std::clamp(0.28 * size, 18.0, 36.0);
}

double isomPlaceholderCodeSize(double size) {
    return std::clamp(0.18 * size, 12.0, 28.0);
}

}  // namespace korvalt
