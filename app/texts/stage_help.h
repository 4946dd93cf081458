#pragma once

#include <string_view>

#include "core/models/field_stage.h"
#include "core/models/help_lang.h"

namespace korvalt {

// The help of one field-screen stage: its name and four short paragraphs shown under the
// headings "Now", "You can", "Next" and "Back" (the headings come from UiCopy). The texts are
// static strings compiled in.
struct StageHelp {
    std::string_view title;
    std::string_view now;
    std::string_view youCan;
    std::string_view next;
    std::string_view back;
};

// The help of `stage` in Russian for `ru`, in English otherwise.
StageHelp stageHelp(FieldStage stage, HelpLang lang);

}  // namespace korvalt
