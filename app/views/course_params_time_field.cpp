#include "app/views/course_params_time_field.h"

#include <QPainter>
#include <QRegularExpressionValidator>

namespace korvalt {

namespace {

const QString kZero = QStringLiteral("00:00:00");
constexpr int kSuffixPixelSize = 11;
constexpr int kSuffixGap = 8;

}  // namespace

CourseParamsTimeField::CourseParamsTimeField(const QString& text, const QString& suffix, Mask mask,
                                             QWidget* parent)
    : QLineEdit(text, parent), suffix_(suffix), mask_(std::move(mask)) {
    setPlaceholderText(kZero);
    // Only digits and ":" reach the mask.
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:]*")), this));
    setInputMethodHints(Qt::ImhDigitsOnly);
    QFont small = font();
    small.setPixelSize(kSuffixPixelSize);
    const int suffixWidth = QFontMetrics(small).horizontalAdvance(suffix_);
    setTextMargins(0, 0, suffixWidth + kSuffixGap, 0);
    remember();
    connect(this, &QLineEdit::textEdited, this, &CourseParamsTimeField::onTextEdited);
    // What the mask needs as "before": the text with its caret or selection as the user left
    // them. A typed change reports textEdited before the caret moves, so this still holds the
    // state before the change when the mask runs.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { remember(); });
    connect(this, &QLineEdit::selectionChanged, this, [this] { remember(); });
}

void CourseParamsTimeField::remember() {
    if (editing_) {
        return;
    }
    before_.text = text().toStdString();
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int end = start + static_cast<int>(selectedText().size());
        before_.selection =
            cursorPosition() == start ? TextSelection{end, start} : TextSelection{start, end};
    } else {
        before_.selection = TextSelection::collapsed(cursorPosition());
    }
}

void CourseParamsTimeField::showText(const QString& text) {
    if (text != this->text()) {
        setText(text);
    }
    remember();
}

void CourseParamsTimeField::onTextEdited(const QString& text) {
    const TextEditingValue after{text.toStdString(), TextSelection::collapsed(cursorPosition())};
    const TextEditingValue out = mask_ ? mask_(before_, after) : after;
    editing_ = true;
    setText(QString::fromStdString(out.text));
    setCursorPosition(out.selection.extentOffset);
    editing_ = false;
    remember();
    Q_EMIT timeEdited(this->text());
}

void CourseParamsTimeField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (text().size() != kZero.size()) {
        setText(kZero);
        setCursorPosition(0);
        remember();
        Q_EMIT timeEdited(kZero);
        return;
    }
    // At once, over the selection a Tab focus makes: a caret moved after a later frame would
    // send the keys typed meanwhile to the wrong digits ("09:00:00" typed fast became
    // "20:00:00" when the caret went back to the start after the first "0").
    if (text() == kZero) {
        setCursorPosition(0);
    }
}

void CourseParamsTimeField::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (text() == kZero) {
        setCursorPosition(0);
    }
}

void CourseParamsTimeField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    QFont small = font();
    small.setPixelSize(kSuffixPixelSize);
    painter.setFont(small);
    painter.setPen(QColor(0xB7, 0xC4, 0xBC));
    const QRect box = contentsRect().adjusted(0, 0, -kSuffixGap / 2, 0);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, suffix_);
}

}  // namespace korvalt
