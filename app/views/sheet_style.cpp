/*
 * Builds the Qt style sheets of sheets, dialogs and dark pages, and makes the buttons and check
 * boxes that go with them. The two halves meet through names: the sheet and dialog rules apply
 * only below a QFrame named sheetPanel, and the button rules read the "filled" property that
 * sheetButton sets. Renaming either on one side silently drops the styling, as a selector that
 * matches nothing is no error.
 */
#include "app/views/sheet_style.h"

#include <QCheckBox>
#include <QPushButton>

namespace korvalt {

QString darkSheetStyle(OverlayPlacement placement) {
    // Only a sheet at the bottom gets rounded corners, and only its top two; for other placements
    // %1 becomes blank and the panel stays square.
    const QString corners = placement == OverlayPlacement::bottom
                                ? QStringLiteral(
                                      "border-top-left-radius: 16px;"
                                      " border-top-right-radius: 16px;")
                                : QString();
    // Radii depend on the sizes beside them: a radio indicator is 14 px plus a 2 px border on both
    // sides, 18 in all, so a radius of 9 makes it a circle, and the 8 px scroll bar takes 4 for
    // round ends. The checked radio's dot is the gradient, solid to 0.55 of the radius and clear
    // from 0.6, which softens its edge. A button without the "filled" property falls back to the
    // outlined look.
    return QStringLiteral(
               "QFrame#sheetPanel { background-color: #1E2A24; border: none; %1 }"
               "QFrame#sheetPanel QLabel { color: #FFFFFF; background: transparent; }"
               "QFrame#sheetPanel QLabel[secondary=\"true\"] { color: #B7C4BC; }"
               "QScrollArea#sheetScroll, QScrollArea#sheetScroll > QWidget > QWidget"
               " { background: transparent; border: none; }"
               "QFrame#sheetPanel QRadioButton, QFrame#sheetPanel QCheckBox"
               " { color: #FFFFFF; spacing: 8px; background: transparent; }"
               "QFrame#sheetPanel QRadioButton::indicator, QFrame#sheetPanel QCheckBox::indicator"
               " { width: 14px; height: 14px; border: 2px solid #B7C4BC; background: transparent; }"
               "QFrame#sheetPanel QRadioButton::indicator { border-radius: 9px; }"
               "QFrame#sheetPanel QCheckBox::indicator { border-radius: 3px; }"
               "QFrame#sheetPanel QRadioButton::indicator:checked { border-color: #8FD9AE;"
               " background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
               " stop:0 #8FD9AE, stop:0.55 #8FD9AE, stop:0.6 transparent); }"
               "QFrame#sheetPanel QCheckBox::indicator:checked { border-color: #8FD9AE;"
               " background-color: #8FD9AE; image: url(:/korvalt/check_tick.png); }"
               "QFrame#sheetPanel QLineEdit, QFrame#sheetPanel QSpinBox,"
               " QFrame#sheetPanel QDoubleSpinBox, QFrame#sheetPanel QComboBox"
               " { background-color: #26362E; color: #FFFFFF; border: 1px solid #5E7268;"
               " border-radius: 6px; padding: 6px 8px; selection-background-color: #3E8E66; }"
               "QFrame#sheetPanel QLineEdit:focus, QFrame#sheetPanel QSpinBox:focus,"
               " QFrame#sheetPanel QDoubleSpinBox:focus { border: 1px solid #8FD9AE; }"
               "QFrame#sheetPanel QPushButton { min-height: 36px; border-radius: 18px;"
               " padding: 0 18px; font-weight: 600; background-color: transparent;"
               " color: #8FD9AE; border: 1px solid #6F8378; }"
               "QFrame#sheetPanel QPushButton:hover { background-color: rgba(143, 217, 174, 0.10); "
               "}"
               "QFrame#sheetPanel QPushButton:disabled { color: #6F8378; border-color: #46564D; }"
               "QFrame#sheetPanel QPushButton[filled=\"true\"]"
               " { background-color: #8FD9AE; color: #0B2A1A; border: none; }"
               "QFrame#sheetPanel QPushButton[filled=\"true\"]:hover { background-color: #A3E2BD; }"
               "QFrame#sheetPanel QPushButton[filled=\"true\"]:pressed { background-color: "
               "#77C497; }"
               "QFrame#sheetPanel QPushButton:focus { outline: none; }"
               "QFrame#sheetPanel QScrollBar:vertical { background: transparent; width: 8px; }"
               "QFrame#sheetPanel QScrollBar::handle:vertical { background: #5E7268;"
               " border-radius: 4px; min-height: 24px; }"
               "QFrame#sheetPanel QScrollBar::add-line, QFrame#sheetPanel QScrollBar::sub-line"
               " { height: 0; }")
        .arg(corners);
}

// Unlike on the dark sheet, the outlined look here needs "filled" set to false: a button that
// lacks the property gets the shape but neither set of colours.
QString lightDialogStyle() {
    return QStringLiteral(
        "QFrame#sheetPanel { background-color: #F3F7F4; border: none; border-radius: 20px; }"
        "QFrame#sheetPanel QLabel { color: #1A1C1A; background: transparent; }"
        "QScrollArea#sheetScroll, QScrollArea#sheetScroll > QWidget > QWidget"
        " { background: transparent; border: none; }"
        "QFrame#sheetPanel QPushButton { min-height: 36px; border-radius: 18px;"
        " padding: 0 18px; font-weight: 600; }"
        "QFrame#sheetPanel QPushButton[filled=\"true\"]"
        " { background-color: #1B6B4A; color: #FFFFFF; border: none; }"
        "QFrame#sheetPanel QPushButton[filled=\"true\"]:hover { background-color: #23805A; }"
        "QFrame#sheetPanel QPushButton[filled=\"false\"]"
        " { background-color: transparent; color: #1B6B4A; border: 1px solid #7A8A80; }");
}

// One arg call replaces every %1, so "page" gives "QWidget#page QScrollBar" throughout. The scope
// goes in unescaped and must be a plain, non-empty object name, or the selectors do not parse.
QString darkPageScrollBarStyle(const QString& scope) {
    return QStringLiteral(
               "QWidget#%1 QScrollBar { background: #121212; border: none; }"
               "QWidget#%1 QScrollBar:horizontal { height: 8px; }"
               "QWidget#%1 QScrollBar:vertical { width: 8px; }"
               "QWidget#%1 QScrollBar::handle { background: #5E6B64; border-radius: 4px; }"
               "QWidget#%1 QScrollBar::handle:horizontal { min-width: 24px; }"
               "QWidget#%1 QScrollBar::handle:vertical { min-height: 24px; }"
               "QWidget#%1 QScrollBar::add-line, QWidget#%1 QScrollBar::sub-line {"
               " width: 0; height: 0; }"
               "QWidget#%1 QScrollBar::add-page, QWidget#%1 QScrollBar::sub-page {"
               " background: none; }")
        .arg(scope);
}

// "Save & close" becomes "Save && close", which Qt paints with a single "&". Apply it once only:
// rowCheckBox and sheetButton already do, so their callers pass the raw label.
QString buttonText(const QString& label) {
    QString escaped = label;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

namespace {

class RowCheckBox : public QCheckBox {
  public:
    using QCheckBox::QCheckBox;

  protected:
    // Qt asks this whether a mouse position counts as on the button; QCheckBox itself accepts only
    // the area its style gives to the box and label. Both pos and rect() are in the widget's own
    // coordinates.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

QCheckBox* rowCheckBox(const QString& label, QWidget* parent) {
    auto* box = new RowCheckBox(buttonText(label), parent);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QPushButton* sheetButton(const QString& label, bool filled, QWidget* parent) {
    auto* button = new QPushButton(buttonText(label), parent);
    // Style sheets match the bool as the text "true" or "false". The match is made when the style
    // is applied, so changing the property on a button already shown needs the style applied
    // again.
    button->setProperty("filled", filled);
    button->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default otherwise, and Enter in a text field could then
    // press one.
    button->setAutoDefault(false);
    return button;
}

}  // namespace korvalt
