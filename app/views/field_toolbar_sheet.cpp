/*
 * Works out where field sheets begin and how tall they may be from the size of the area they hang
 * in, and opens overlays on a screen's stack.
 */
#include "app/views/field_toolbar_sheet.h"

#include "app/view_models/field_sheet_layout.h"
#include "app/views/screen_stack.h"

namespace korvalt {

namespace {

// The area the sheets hang in: the screen stack of `context`'s window, else its window.
const QWidget* sheetArea(const QWidget* context) {
    // The search starts at `context` itself, so a screen stack passed in is its own area.
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const ScreenStack*>(w) != nullptr) {
            return w;
        }
    }
    return context != nullptr ? context->window() : nullptr;
}

}  // namespace

double fieldToolbarBottomInset(const QWidget* context) {
    const QWidget* area = sheetArea(context);
    // The call with a width picks another overload and is no recursion.
    return area != nullptr ? fieldToolbarBottomInset(area->width()) : 0.0;
}

double fieldSheetMaxHeight(const QWidget* context) {
    const QWidget* area = sheetArea(context);
    return area != nullptr ? fieldSheetMaxHeight(area->width(), area->height()) : 0.0;
}

// The stack is used unchecked, so the screen must already be on one.
OverlayRoute* openScreenOverlay(Screen& screen, OverlayOptions options,
                                OverlayRoute::Completion done) {
    return screen.stack()->overlays().open(&screen, std::move(options), std::move(done));
}

}  // namespace korvalt
