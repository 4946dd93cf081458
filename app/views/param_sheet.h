#pragma once

#include <QString>
#include <QWidget>

#include <any>
#include <functional>
#include <optional>

#include "app/views/screen.h"

namespace korvalt {

// Applies a change to the values a sheet's body shows, then rebuilds the whole sheet so that it
// shows them.
using SheetRebuild = std::function<void(const std::function<void()>& change)>;

// The generic parameter editor: a title, a body the caller builds (and may rebuild), and Cancel
// and OK. The caller keeps the edited values (usually variables captured by `body` and
// `result`); the sheet only hosts them.
template <class T>
struct ParamSheet {
    QString title;
    // Builds the body; called again on every rebuild. Fields that store what is typed without a
    // rebuild are read by `result` all the same.
    std::function<QWidget*(const SheetRebuild& rebuild)> body;
    QString okLabel;
    QString cancelLabel;
    // Called once, at OK. Nothing closes the sheet like Cancel.
    std::function<std::optional<T>()> result;
    // A click outside the sheet or Escape cancels it.
    bool isDismissible = true;
};

// The untyped form of showParamSheet.
void openParamSheet(Screen& screen, ParamSheet<std::any> sheet,
                    std::function<void(std::optional<std::any>)> done);

// Opens the sheet under the field screen's top bar. `done` runs once when it closes: with OK's
// value, or with nothing after Cancel, a click outside, or a result builder that gave nothing.
template <class T>
void showParamSheet(Screen& screen, ParamSheet<T> sheet,
                    std::function<void(std::optional<T>)> done) {
    ParamSheet<std::any> erased{std::move(sheet.title),
                                std::move(sheet.body),
                                std::move(sheet.okLabel),
                                std::move(sheet.cancelLabel),
                                [result = std::move(sheet.result)]() -> std::optional<std::any> {
                                    std::optional<T> value = result ? result() : std::nullopt;
                                    if (!value) {
                                        return std::nullopt;
                                    }
                                    return std::any(std::move(*value));
                                },
                                sheet.isDismissible};
    openParamSheet(screen, std::move(erased),
                   [done = std::move(done)](std::optional<std::any> value) {
                       if (!done) {
                           return;
                       }
                       if (value) {
                           if (T* typed = std::any_cast<T>(&*value)) {
                               done(std::optional<T>(std::move(*typed)));
                               return;
                           }
                       }
                       done(std::nullopt);
                   });
}

}  // namespace korvalt
