#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view_models/field_action.h"
#include "base/value_notifier.h"

namespace korvalt {

// Everything the field screen hands its top bar at each build. The bar keeps no state of its
// own: a new model replaces the old one whole. The two notifiers belong to the field screen,
// which keeps them for its lifetime; the bar only listens, so the dial follows them without a
// new model.
struct FieldTopBarModel {
    // The needle's angle in degrees clockwise; none draws it pointing up.
    const ValueNotifier<std::optional<double>>* headingDeg = nullptr;
    // The dial's ring: green while true, red while false. No notifier counts as false.
    const ValueNotifier<bool>* compassLive = nullptr;

    // The tool commands of the current cube and stage, in display order.
    std::vector<FieldAction> actions;

    std::function<void()> onSettings;
    std::function<void()> onHelp;
    std::function<void()> onExit;
    std::function<void()> onBack;
    std::function<void()> onNext;
    std::function<void()> onExport;
    bool canBack = false;
    bool canNext = false;
    bool canExport = false;  // Export is offered only while Next is, too

    std::optional<std::string> cubeCode;  // "—" without one
    bool cubeCodeTappable = false;
    std::function<void()> onCubeCodeTap;

    bool showParal = false;  // two-row layout only
    std::function<void()> onParal;

    bool gpsFactCube = false;  // green content, else orange

    std::optional<double> mapNorthDeg;  // the map-north arrow on the dial; none hides it
    std::function<void()> onDialTap;
    std::function<void()> onDialLongPress;
    std::optional<std::string> paceLabel;  // a short line under the dial

    bool compact = false;  // one row without the dial, for the cognitive-test cubes

    // The Export cell reacts only while Next does.
    bool exportEnabled() const { return canExport && canNext; }
    // The text of the cube-code cell.
    std::string cubeCodeText() const { return cubeCode.value_or("\u2014"); }
    double headingValue() const { return headingDeg ? headingDeg->value().value_or(0) : 0; }
    bool compassLiveValue() const { return compassLive && compassLive->value(); }
};

}  // namespace korvalt
