#pragma once

#include <QString>

#include <functional>
#include <string_view>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QWidget;

namespace korvalt {

// The rows the settings sheets are made of, on the sheets' dark surface. Every row is added to
// `layout`; the widgets that tests and users act on get the object name given.

QString uiText(std::string_view utf8);

// A label above a text field, with a hint under it in the secondary colour. `edited` gets the
// text on every change the user makes; the field never rebuilds the sheet.
QLineEdit* addTextField(QBoxLayout& layout, const QString& name, const QString& label,
                        const QString& hint, const QString& text,
                        std::function<void(const QString&)> edited);

// A switch with its title and an optional subtitle; a click hands the new state to `toggled`.
void addSwitchRow(QBoxLayout& layout, const QString& name, const QString& title,
                  const QString& subtitle, bool on, std::function<void(bool)> toggled);

// A radio row with an optional hint; a click calls `picked`.
void addRadioRow(QBoxLayout& layout, const QString& name, const QString& title, const QString& hint,
                 bool checked, std::function<void()> picked);

// A small heading over a group of rows.
QLabel* addSectionLabel(QBoxLayout& layout, const QString& text);
// A thin line across the sheet.
void addDivider(QBoxLayout& layout);
// A line in the secondary colour, wrapped.
QLabel* addHint(QBoxLayout& layout, const QString& text);

}  // namespace korvalt
