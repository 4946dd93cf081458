#pragma once

#include <optional>
#include <string>

#include "app/scenario/scenario_copy.h"
#include "app/scenario/scenario_registry.h"
#include "app/services/account/lk_kvt_item.h"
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
    // The title and message instead before a package that comes without its map, where it is
    // opened over a loaded map (the field screen's download): it replaces the session and leaves
    // the map. The hub never asks them: its restore takes the saved map away with the session.
    std::string titleMapStays;
    std::string messageMapStays;

    bool operator==(const ReplaceSessionQuestion&) const = default;
};

// `saved` is the saved session as read from disk; without one (unreadable) the question still
// asks, naming only what is known.
ReplaceSessionQuestion replaceSessionQuestion(const std::optional<KvtSnapshot>& saved,
                                              const ScenarioRegistry* registry,
                                              const ScenarioCopy& copy, HelpLang lang,
                                              const LocalZone& zone);

// Whether the account's package `item` comes without its map, by the layers the server lists
// for it: false when it lists the map and also when it lists no layer this program knows, as the
// package may then carry one.
bool comesWithoutMap(const LkKvtItem& item);

// The question asked before `item` is downloaded over the loaded map: `question` as it is, or
// with the title and message where the map stays when the package comes without its map.
ReplaceSessionQuestion questionBeforeDownload(const ReplaceSessionQuestion& question,
                                              const LkKvtItem& item);

}  // namespace korvalt
