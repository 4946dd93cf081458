/*
 * Builds the rows of a settings form. The add functions create their widgets, append them to the
 * caller's layout and pass the user's input to a callback; no state is kept here, so what a change
 * means is up to the caller. The widgets are made without a parent and get one from the layout,
 * which must therefore be set on a widget, before or after. Callbacks may be empty.
 */
#include "app/views/settings_form.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace korvalt {

namespace {

constexpr int kHintPixelSize = 11;
constexpr int kRowGap = 10;

QLabel* secondaryLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A dynamic property for style sheets to select on. It is set before the label is shown, as a
    // later change would need the style to be applied again.
    label->setProperty("secondary", true);
    QFont font = label->font();
    font.setPixelSize(kHintPixelSize);
    label->setFont(font);
    return label;
}

}  // namespace

// Converts by length, because a string_view need not end in a null character.
QString uiText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The name is prefixed for each part: "port" gives "label.port", "field.port" and, when there is a
// hint, "hint.port". An empty hint adds neither a label nor its gap.
QLineEdit* addTextField(QBoxLayout& layout, const QString& name, const QString& label,
                        const QString& hint, const QString& text,
                        std::function<void(const QString&)> edited) {
    auto* title = new QLabel(label);
    title->setObjectName(QStringLiteral("label.") + name);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    layout.addWidget(title);
    layout.addSpacing(4);
    auto* field = new QLineEdit(text);
    field->setObjectName(QStringLiteral("field.") + name);
    // No validator: the field shows what was typed, and the sheet decides what it accepts.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [edited = std::move(edited)](const QString& typed) {
                         // Runs for typing only; text set by code does not reach the callback.
                         if (edited) {
                             edited(typed);
                         }
                     });
    layout.addWidget(field);
    if (!hint.isEmpty()) {
        layout.addSpacing(2);
        QLabel* hintLabel = secondaryLabel(hint);
        hintLabel->setObjectName(QStringLiteral("hint.") + name);
        layout.addWidget(hintLabel);
    }
    layout.addSpacing(kRowGap);
    return field;
}

void addSwitchRow(QBoxLayout& layout, const QString& name, const QString& title,
                  const QString& subtitle, bool on, std::function<void(bool)> toggled) {
    auto* box = new QCheckBox(title);
    box->setObjectName(QStringLiteral("switch.") + name);
    box->setChecked(on);
    box->setCursor(Qt::PointingHandCursor);
    // clicked and not toggled, so a setChecked() from code does not call back.
    QObject::connect(box, &QCheckBox::clicked, box, [toggled = std::move(toggled)](bool checked) {
        if (toggled) {
            toggled(checked);
        }
    });
    layout.addWidget(box);
    if (!subtitle.isEmpty()) {
        QLabel* sub = secondaryLabel(subtitle);
        sub->setContentsMargins(26, 0, 0, 0);
        layout.addWidget(sub);
    }
    layout.addSpacing(kRowGap);
}

void addRadioRow(QBoxLayout& layout, const QString& name, const QString& title, const QString& hint,
                 bool checked, std::function<void()> picked) {
    auto* radio = new QRadioButton(title);
    // Used as given, without a prefix such as the switch rows add.
    radio->setObjectName(name);
    radio->setChecked(checked);
    // Each row stands alone: the sheet decides what is checked and rebuilds.
    radio->setAutoExclusive(false);
    radio->setCursor(Qt::PointingHandCursor);
    // With exclusivity off, a click on a checked row unchecks it. The callback therefore carries
    // no state, and the mark is right again once the sheet rebuilds.
    QObject::connect(radio, &QRadioButton::clicked, radio, [picked = std::move(picked)] {
        if (picked) {
            picked();
        }
    });
    layout.addWidget(radio);
    if (!hint.isEmpty()) {
        QLabel* sub = secondaryLabel(hint);
        sub->setContentsMargins(26, 0, 0, 0);
        layout.addWidget(sub);
    }
    layout.addSpacing(6);
}

QLabel* addSectionLabel(QBoxLayout& layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    layout.addWidget(label);
    layout.addSpacing(6);
    return label;
}

// Takes 17 pixels, 6 above, 1 for the line and 10 below, besides the layout's own spacing.
void addDivider(QBoxLayout& layout) {
    layout.addSpacing(6);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #46564D; border: none;"));
    layout.addWidget(line);
    layout.addSpacing(10);
}

// Adds no gap after the label, unlike the other rows, so the caller sets the distance to what
// follows.
QLabel* addHint(QBoxLayout& layout, const QString& text) {
    QLabel* label = secondaryLabel(text);
    layout.addWidget(label);
    return label;
}

}  // namespace korvalt
