#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/field/field_ports.h"
#include "app/services/app_services.h"

namespace korvalt {

class ApiClient;
class ApiClientPictureSource;
class HttpTransport;
class IsomSymbolPictures;
class Screen;

// The CF43 dialog "Screen = map": the coverage radius (every edit that reads as a positive
// number becomes the pending radius) and the "Record route" switch; OK answers both.
void showCf43ParamsDialog(Screen& screen, Cf43ParamsDialog dialog,
                          std::function<void(std::optional<Cf43Params>)> done);

// The CP11 step dialog "Angle (1…180)"; OK with anything but a whole number from 1 to 180 keeps
// it open.
void showMapStepAngleDialog(Screen& screen, int stepDeg, bool russian,
                            std::function<void(std::optional<int>)> done);

// A dark bottom sheet of one-line rows (CP10's symbol types and categories); a tap closes it
// with the row's key.
void showModeChoiceSheet(Screen& screen, ModeChoiceSheet sheet,
                         std::function<void(std::optional<std::string>)> done);

// The training modes' sheets and dialogs of one field screen, with the symbol pictures that the
// CP10 palette shows, made on the first palette and kept for the screen's life.
class TrainingModeOverlays {
  public:
    TrainingModeOverlays(Screen& screen, const AppServices& services);
    ~TrainingModeOverlays();
    TrainingModeOverlays(const TrainingModeOverlays&) = delete;
    TrainingModeOverlays& operator=(const TrainingModeOverlays&) = delete;

    void showHomeRunParams(bool russian,
                           std::function<void(std::optional<HomeRunParamsResult>)> done);
    void showMarkingParams(bool russian, std::function<void(std::optional<MarkingParams>)> done);
    void showCorridorParams(bool russian, double initialDistanceKm,
                            std::function<void(std::optional<CorridorParamsResult>)> done);
    void showWindowParams(bool russian, double initialDistanceKm,
                          std::function<void(std::optional<WindowParamsResult>)> done);
    void pickIsomSymbol(IsomPaletteRequest request,
                        std::function<void(std::optional<std::string>)> done);

  private:
    Screen& screen_;
    AppServices services_;
    std::unique_ptr<HttpTransport> http_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<ApiClientPictureSource> pictureSource_;
    std::unique_ptr<IsomSymbolPictures> pictures_;
};

}  // namespace korvalt
