// The top bar's Help: the current cube's help while a scenario runs with a cube and its texts,
// else the help of the screen's stage with the desktop compass note. The content is a plain
// descriptor; the window draws it in the field sheet frame as plain text.

#include "app/field/field_controller.h"
#include "app/scenario/scenario_step_lines.h"
#include "app/texts/stage_help.h"

namespace korvalt {

HelpSheet FieldController::stageHelpSheet() const {
    const UiCopy c = copy();
    const StageHelp help = stageHelp(s_.scenario.stage, s_.scenario.lang);
    HelpSheet sheet;
    sheet.title = std::string(help.title);
    sheet.lines = {
        {std::string(c.helpNow()), std::string(help.now)},
        {std::string(c.helpYouCan()), std::string(help.youCan)},
        {std::string(c.helpNext()), std::string(help.next)},
        {std::string(c.helpBack()), std::string(help.back)},
        {std::string(c.helpCompass()), std::string(c.compassDesktopHelp())},
    };
    return sheet;
}

HelpSheet FieldController::cubeHelpSheet(const CubeDef& cube) const {
    const auto& sc = s_.scenario;
    std::string heading;
    if (sc.workMode == WorkMode::gpsFact) {
        heading = "GPS-fact";
    } else if (sc.workMode == WorkMode::mapPlan) {
        heading = "Map-plan";
    }
    std::string title;
    if (cube.id == "CP09") {
        title = cp09DisplayTitle();
    } else if (cube.id == "CP10") {
        title = cp10DisplayTitle();
    } else if (sc.copy) {
        title = sc.copy->scenarioTitle(cube.i18nKey);
    } else {
        title = cube.i18nKey;
    }
    int step = 1;
    int total = 0;
    if (sc.scenario) {
        total = scenarioStepTotal(*sc.scenario);
        if (sc.engine && sc.progress) {
            step = sc.engine->stepIndex(*sc.scenario, *sc.progress, buildScenarioContext()) + 1;
        }
    }
    heading += ": " + cube.id + " " + title + " (" + std::to_string(step) + "/" +
               std::to_string(total) + ")";

    const UiCopy c = copy();
    HelpSheet sheet;
    sheet.title = std::move(heading);
    const auto text = [&](std::string_view part) {
        return sc.copy ? sc.copy->cubeHelpOrFallback(cube.i18nKey, part) : std::string();
    };
    sheet.lines = {{std::string(c.helpNow()), text("now")},
                   {std::string(c.helpNext()), text("next")}};
    return sheet;
}

HelpSheet FieldController::helpSheet() const {
    const auto& sc = s_.scenario;
    if (sc.selectedCube && sc.scenario && sc.copy) {
        return cubeHelpSheet(*sc.selectedCube);
    }
    return stageHelpSheet();
}

void FieldController::showHelp() {
    ports_.showHelpSheet(helpSheet(), [] {});
}

void FieldController::showCubeHelp(const CubeDef& cube) {
    ports_.showHelpSheet(cubeHelpSheet(cube), [] {});
}

}  // namespace korvalt
