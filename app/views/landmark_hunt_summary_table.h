#pragma once

#include <QWidget>

#include <vector>

#include "app/texts/ui_copy.h"
#include "core/geo/landmark_hunt.h"

namespace korvalt {

// How the landmark hunt went, one table row per planned landmark in the order given, scrolling
// both ways; a short note in its place when there are no rows.
class LandmarkHuntSummaryTable : public QWidget {
  public:
    LandmarkHuntSummaryTable(const std::vector<LandmarkHuntSummaryRow>& rows, const UiCopy& copy,
                             QWidget* parent = nullptr);
};

}  // namespace korvalt
