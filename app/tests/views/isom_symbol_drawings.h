#pragma once

#include <QByteArray>
#include <QImage>

#include <string>

#include "base/seams/asset_source.h"

namespace korvalt::testing {

// Small drawings of ISOM 2017-2 map symbols in their map colours on white, for tests that need
// recognisable symbol pictures: contours and landforms in brown, rock in black and grey, water in
// blue, open land in yellow, vegetation in green, course symbols in purple. Unknown codes draw a
// black question mark.
QImage drawIsomSymbol(const std::string& code, int size = 96);
QByteArray isomSymbolPng(const std::string& code, int size = 96);

// Puts the drawing of each code into `assets` under its shipped picture's name.
void shipIsomSymbols(MemoryAssetSource& assets, std::initializer_list<std::string> codes);

}  // namespace korvalt::testing
