#pragma once

#include <QString>

#include "app/views/overlay_host.h"

class QPushButton;
class QWidget;

namespace korvalt {

// The field sheets' dark surface (0xFF1E2A24) with light text and its buttons and fields.
QString darkSheetStyle(OverlayPlacement placement);
// The light surface of message and confirm dialogs.
QString lightDialogStyle();

// A button label shown as written: "&" would otherwise mark a shortcut and vanish.
QString buttonText(const QString& label);

// A push button of the sheets: `filled` for the main action, outlined otherwise.
QPushButton* sheetButton(const QString& label, bool filled, QWidget* parent = nullptr);

}  // namespace korvalt
