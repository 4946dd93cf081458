#pragma once

#include <QString>

#include "app/views/overlay_host.h"

class QCheckBox;
class QPushButton;
class QWidget;

namespace korvalt {

// The field sheets' dark surface (0xFF1E2A24) with light text and its buttons and fields.
QString darkSheetStyle(OverlayPlacement placement);
// The light surface of message and confirm dialogs.
QString lightDialogStyle();

// Thin grey scroll-bar handles for the scroll areas inside the widget named `scope` on a dark
// page: a style sheet on a scroll area otherwise leaves its bars as unstyled white boxes.
QString darkPageScrollBarStyle(const QString& scope);

// A button label shown as written: "&" would otherwise mark a shortcut and vanish.
QString buttonText(const QString& label);

// A push button of the sheets: `filled` for the main action, outlined otherwise.
QPushButton* sheetButton(const QString& label, bool filled, QWidget* parent = nullptr);

// A check box that is a whole row of a sheet: a click anywhere on the row flips it, not only
// on the box and its label, which may fill a small part of a wide row.
QCheckBox* rowCheckBox(const QString& label, QWidget* parent = nullptr);

}  // namespace korvalt
