#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/models/field_stage.h"
#include "core/models/work_mode.h"

namespace korvalt {

// The operating system this build runs on, as the catalogue's "os" lists name it.
inline constexpr std::string_view kRunningOs = "windows";

// One cube of the catalogue: a unit of training or work that the field screen runs.
struct CubeDef {
    // "CP.." map plan, "CF.." GPS fact, "CQ.." cognitive test, "CE.." close of run.
    std::string id;
    // "gpsFact" and "playExport" change behaviour; other values only label the cube.
    std::string family;
    // None: the cube runs in either work mode.
    std::optional<WorkMode> mode;
    // Tool command keys offered while the cube is current, in file order.
    std::vector<std::string> actions;
    std::vector<std::string> os;
    FieldStage stage = FieldStage::mode;
    // Base key of the cube's texts.
    std::string i18nKey;
    // What the cube leaves in the session ("mapImage", "coursePlan", ...).
    std::optional<std::string> output;
    // Action key -> operating systems it is offered on; an action without an entry runs
    // everywhere.
    std::map<std::string, std::vector<std::string>, std::less<>> actionsByOs;
    // The cube's Next waits until its output is present.
    bool requiresOutputForNext = true;

    bool isGpsFact() const { return family == "gpsFact"; }
    bool isPlayExport() const { return family == "playExport"; }
    bool supportsOs() const;
    // The actions, in order, that this operating system offers.
    std::vector<std::string> actionsForOs() const;

    friend bool operator==(const CubeDef&, const CubeDef&) = default;
};

// True when the list names the operating system this build runs on.
bool osListIncludesRunningOs(const std::vector<std::string>& os);

}  // namespace korvalt
