#pragma once

#include <optional>
#include <string>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_registry.h"
#include "base/local_zone.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/models/help_lang.h"

namespace korvalt {

// The question asked before a way into the field screen replaces the saved session, in the
// hub's language, naming the session that would go: its scenario, its map and when it was saved.
struct ReplaceSessionQuestion {
    std::string title;
    std::string message;
    std::string replaceLabel;
    std::string keepLabel;

    bool operator==(const ReplaceSessionQuestion&) const = default;
};

// `saved` is the saved session as read from disk; without one (unreadable) the question still
// asks, naming only what is known.
ReplaceSessionQuestion replaceSessionQuestion(const std::optional<KvtSnapshot>& saved,
                                              const ScenarioRegistry* registry,
                                              const ScenarioCopy& copy, HelpLang lang,
                                              const LocalZone& zone);

}  // namespace korvalt
