#pragma once

#include <QString>

#include <functional>

namespace korvalt {

class Screen;

// A centred message with one button. `done` runs once when it closes (button, barrier or
// Escape). Texts show as plain text.
void showMessageDialog(Screen& screen, const QString& title, const QString& message,
                       const QString& okLabel, std::function<void()> done = {});

// A centred question with a cancel and a confirm button; `done` gets true only for confirm.
void showConfirmDialog(Screen& screen, const QString& title, const QString& message,
                       const QString& confirmLabel, const QString& cancelLabel,
                       std::function<void(bool confirmed)> done);

}  // namespace korvalt
