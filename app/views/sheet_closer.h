#pragma once

#include <QPointer>

#include <any>
#include <functional>
#include <optional>
#include <utility>

#include "app/views/overlay_host.h"
#include "app/views/screen.h"

namespace korvalt {

// The untyped step of openOverlay: the route in the window of a mounted `screen`.
OverlayRoute* openScreenOverlay(Screen& screen, OverlayOptions options,
                                OverlayRoute::Completion done);

// What a sheet's content holds to close its sheet with a value of type T, or with nothing.
// Copies refer to the same sheet; once it has closed, closing again does nothing.
template <class T>
class SheetCloser {
  public:
    SheetCloser(OverlayRoute* route, Screen* screen) : route_(route), screen_(screen) {}

    void close(T value) const {
        if (route_) {
            // In place, so that a T that is itself std::any arrives wrapped, not unwrapped.
            route_->close(std::any(std::in_place_type<T>, std::move(value)));
        }
    }
    void dismiss() const {
        if (route_) {
            route_->dismiss();
        }
    }
    bool isOpen() const { return route_ && !route_->isClosing(); }
    // The screen that opened the sheet, to open further sheets or show messages from it.
    Screen& screen() const { return *screen_; }
    OverlayRoute* route() const { return route_; }

  private:
    QPointer<OverlayRoute> route_;
    QPointer<Screen> screen_;
};

// The completion of an overlay typed back from its erased result.
template <class T>
OverlayRoute::Completion typedCompletion(std::function<void(std::optional<T>)> done) {
    return [done = std::move(done)](std::any result) {
        if (!done) {
            return;
        }
        if (T* value = std::any_cast<T>(&result)) {
            done(std::optional<T>(std::move(*value)));
        } else {
            done(std::nullopt);
        }
    };
}

// Opens an overlay of `screen` with the content that `content` builds for it; none when the
// screen is not on a stack (then nothing opens and `done` is never called).
template <class T>
OverlayRoute* openOverlay(Screen& screen, OverlayOptions options,
                          const std::function<QWidget*(const SheetCloser<T>&)>& content,
                          std::function<void(std::optional<T>)> done) {
    if (!screen.isMounted()) {
        return nullptr;
    }
    OverlayRoute* route =
        openScreenOverlay(screen, std::move(options), typedCompletion<T>(std::move(done)));
    route->setContent(content(SheetCloser<T>(route, &screen)));
    return route;
}

}  // namespace korvalt
