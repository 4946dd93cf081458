#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/services/account/api_client.h"
#include "app/services/app_services.h"
#include "app/views/screen.h"

namespace korvalt {

// After an export: offers to count the session as homework of the active sprint, asking on
// `screen`. `cubeIds` are the cubes to credit (none: no list), `sessionRef` the exported
// package. Without `client` the offer makes its own over a new transport. `done` runs once when
// the offer is over; nothing of it ever fails the export.
void maybeOfferSendToSprint(Screen& screen, AppServices& services,
                            std::optional<std::vector<std::string>> cubeIds, std::string sessionRef,
                            ApiClient* client = nullptr, std::function<void()> done = {});

// A centred list of options under a title; `chosen` gets the index tapped, or none when the
// dialog was dismissed.
void showChoiceDialog(Screen& screen, const QString& title, const std::vector<QString>& options,
                      std::function<void(std::optional<std::size_t>)> chosen);

}  // namespace korvalt
