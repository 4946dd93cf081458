#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/field/field_ports.h"
#include "app/views/screen.h"
#include "app/views/sheet_closer.h"

namespace korvalt {

// One paragraph of two runs: the label and ": " in bold white, then the text in dimmed white, at
// a line height of 1.35. Both runs are escaped, so shipped texts always show as plain text.
QLabel* helpLine(const QString& label, const QString& text, QWidget* parent = nullptr);

// The help sheet's content: the title in bold, the lines, and the OK button at the right, which
// closes the sheet.
QWidget* helpSheetContent(const HelpSheet& sheet, const SheetCloser<bool>& closer);

// Opens the help sheet in the field sheet frame; `done` runs once it has closed.
void showFieldHelpSheet(Screen& screen, const HelpSheet& sheet, std::function<void()> done);

}  // namespace korvalt
