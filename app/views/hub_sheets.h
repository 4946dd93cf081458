#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/hub/hub_layer_mask.h"
#include "app/hub/hub_values.h"
#include "app/scenario/scenario_copy.h"
#include "app/services/account/lk_kvt_item.h"
#include "base/local_zone.h"
#include "base/result.h"
#include "core/models/help_lang.h"

namespace korvalt {

class Screen;

// The checklist of the six layers; `done` gets the applied mask, or nothing when dismissed.
void showHubCurrentDataSheet(Screen& screen, const ScenarioCopy& copy, HubLayerMask mask,
                             std::function<void(std::optional<HubLayerMask>)> done);

// What the exchange sheet's actions do; each runs after the sheet has closed.
struct HubExchangeHandlers {
    // Given only in coach mode.
    std::function<void(const LkKvtItem&)> onAsMaterial;
    std::function<void(const LkKvtItem&)> onContinue;
    std::function<void(const HubLayerMask&)> onExport;
    std::function<void()> onImport;
    std::function<void(const HubLayerMask&, const std::string& title,
                       const std::optional<std::string>& note)>
        onUpload;
    // Asks the server for the account's packages; the answer is dropped once the sheet closed.
    std::function<void(std::function<void(Result<std::vector<LkKvtItem>>)>)> listPackages;
    // The screen's language, in which an answer over its size bound is told.
    HelpLang lang = HelpLang::en;
};

// Import, export and upload, and the packages of the personal account.
void showHubExchangeSheet(Screen& screen, const ScenarioCopy& copy, HubLayerMask mask,
                          HubExchangeHandlers handlers, const LocalZone& zone);

// Asks for an upload's title (never blank) and note; nothing when cancelled.
void promptUploadTitle(Screen& screen, const ScenarioCopy& copy,
                       std::function<void(std::optional<UploadTitle>)> done);

}  // namespace korvalt
