#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/field/field_session.h"
#include "app/field/map_view.h"
#include "base/seams/clock.h"
#include "base/seams/timers.h"

namespace korvalt {

struct HomeRunTarget;

enum class PointerDevice { mouse, touch, stylus };

// Pressed buttons as a mask.
inline constexpr unsigned kPrimaryButton = 1;
inline constexpr unsigned kSecondaryButton = 2;
inline constexpr unsigned kMiddleButton = 4;

struct PointerEvent {
    StageOffset position;
    PointerDevice device = PointerDevice::mouse;
    unsigned buttons = 0;
};

struct ScaleEvent {
    int pointerCount = 1;
    StageOffset focalPoint;
    // Relative to the start of the gesture.
    double scale = 1.0;
};

// What the router asks of the screen that hosts it. Every method is pure, so a host that does
// not answer one of them does not compile: a press on the map never lands on a command that is
// silently missing.
class MapPointerHost {
  public:
    virtual ~MapPointerHost() = default;

    // The screen is still on display (a long press firing later checks it).
    virtual bool shown() const = 0;
    // The session changed: rebuild what shows it.
    virtual void changed() = 0;
    virtual void toast(const std::string& message) = 0;
    virtual int georefPlacedAnchorCount() const = 0;
    // The marking session awaits a mark: place it at the tip, which the press has just moved.
    virtual void placeMarkingAtTip() = 0;
    // Play stage: true when the tap selected a leg.
    virtual bool trySelectLegAt(const Pixel& p) = 0;
    // Track stage in map plan: select, switch or close the leg target on this mark; a miss is
    // reported only when `reportMiss`.
    virtual void selectTrackTargetAt(const Pixel& pixel, bool reportMiss) = 0;
    // CP10: place at the tip, which a desktop click has just moved.
    virtual void onCp10PlaceAtTip() = 0;
    // CP12: the steering drag brought the runner to the present, and it had reached `target`:
    // the screen names it and centres the leg ahead, as for every step of the run that finds
    // one, and the drag says nothing of its own over it.
    virtual void onHomeRunTargetHit(const HomeRunTarget& target) = 0;
};

// Turns plain pointer and scale events on the map stage into changes of the tip, zoom and pan,
// long presses on course marks, the steering and pace gestures of the paced cubes and the
// fit-lock taps. One pointer at a time; every handler runs on the UI thread.
class MapPointerRouter {
  public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(400);
    static constexpr Duration kPaceLongPress = std::chrono::milliseconds(500);
    static constexpr double kDragThresholdPx = 24.0;
    static constexpr double kFocalPanThresholdPx = 0.1;
    // No one takes in a frame and answers it with a press sooner: a press handled within this of
    // the first frame that showed a home-run find was made before the user could have seen it.
    // After a stall the window may paint that frame between the late tick and the press queued
    // meanwhile; a press made in answer to the find comes later still.
    static constexpr Duration kHomeRunFindSeenAfter = std::chrono::milliseconds(250);

    MapPointerRouter(FieldSession& session, Timers& timers, const Clock& clock,
                     MapPointerHost& host);
    ~MapPointerRouter();
    MapPointerRouter(const MapPointerRouter&) = delete;
    MapPointerRouter& operator=(const MapPointerRouter&) = delete;

    // Cancels the long press; later events and a timer already due do nothing.
    void dispose();

    void pointerDown(const PointerEvent& event, ViewSize stage);
    void pointerMove(const PointerEvent& event, ViewSize stage);
    void pointerUp(const PointerEvent& event, ViewSize stage);
    void pointerCancel();
    void scaleStart(const ScaleEvent& event);
    void scaleUpdate(const ScaleEvent& event, ViewSize stage);
    void scaleEnd();

    // Desktop panning (a middle- or right-button drag, Space with the left button): the pan
    // moves by the pointer's movement, clamped.
    void panBy(StageOffset delta, ViewSize stage);
    // One wheel notch per call, about the cursor.
    void wheelZoom(bool zoomIn, StageOffset cursor);

    // The play stage's fit-lock tap in GPS fit mode; true when the tap was taken.
    bool handleFitLockTap(const Pixel& pixel);

    // The desktop has no live own position.
    std::optional<Pixel> currentMeImagePixel() const { return std::nullopt; }
    bool gpsLiveMeVisible() const;
    bool placementHidesBehindMe() const;
    bool placementCollapsedOnMe() const;
    void detachPlacementFromMe();

    bool longPressArmed() const { return longPressTimer_ != 0; }

  private:
    std::optional<std::string> cubeId() const;
    bool pacedCube() const;
    bool homeRunSteering() const;
    bool courseOrTrack() const;
    double radius() const { return markerRadiusImagePx(s_.map); }
    std::optional<Pixel> hitMark(const Pixel& p) const;
    void jumpPlacementTipOnDesktopClick(const PointerEvent& event, ViewSize stage);
    void armMarkerLongPress(const PointerEvent& event, ViewSize stage);
    void onMarkerLongPressAt(StageOffset at, ViewSize stage);
    void cancelLongPressWatch();
    void trackPointerMove(StageOffset at, ViewSize stage);
    // One pointer moving by `movement` to `focal`: past the drag threshold, or once dragging,
    // the tip moves by the same amount, unless a long press on a mark keeps its chance.
    void onePointerDrag(StageOffset focal, StageOffset movement, ViewSize stage);
    void trackPointerEnd();
    void applyPaceGesture(bool longPress);
    void changed();

    FieldSession& s_;
    Timers& timers_;
    const Clock& clock_;
    MapPointerHost& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool disposed_ = false;

    TimerId longPressTimer_ = 0;
    std::optional<StageOffset> longPressDownAt_;
    std::optional<StageOffset> lastPointerAt_;
    std::optional<StageOffset> scaleStartFocal_;
    std::optional<StageOffset> lastFocal_;
    std::optional<Duration> pacePressAt_;
    bool pacePressLeftHalf_ = false;
    std::optional<StageOffset> homeRunDragStart_;
    // The home run's targets found when the steering drag began, and whether the user had yet
    // to be shown one of them.
    std::size_t homeRunFoundAtPress_ = 0;
    bool homeRunFindUnseenAtPress_ = false;
    std::optional<ViewSize> longPressStage_;
};

}  // namespace korvalt
