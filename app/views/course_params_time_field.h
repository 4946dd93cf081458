#pragma once

#include <QLineEdit>

#include <functional>

#include "app/texts/time_texts.h"

namespace korvalt {

// A "HH:MM:SS" field of the course-parameters table. Every typed change goes through `mask`
// with the text and selection it had before the change; a field that gains focus holding
// anything but eight characters starts again from "00:00:00", and an unset "00:00:00" field puts
// its caret at the start, where typing overwrites the mask. The caret is placed as the field
// gains focus or is clicked, never later: keys typed right after the focus must land where the
// caret was then. A small suffix ("abs", "from S") sits at its right end.
class CourseParamsTimeField : public QLineEdit {
    Q_OBJECT

  public:
    using Mask = std::function<TextEditingValue(const TextEditingValue& before,
                                                const TextEditingValue& after)>;

    CourseParamsTimeField(const QString& text, const QString& suffix, Mask mask,
                          QWidget* parent = nullptr);

    // Shows `text` as the field's value (an import's rows), keeping the mask's record of it.
    void showText(const QString& text);

  Q_SIGNALS:
    // The field's text after a typed change or a reset on focus.
    void timeEdited(const QString& text);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void onTextEdited(const QString& text);
    void remember();

    QString suffix_;
    Mask mask_;
    TextEditingValue before_;
    bool editing_ = false;
};

}  // namespace korvalt
