/*
 * Shows a two-pane sheet for editing course parameters and reports whether they were applied. The
 * entry function creates the model, and the view builds its fields from it. Typing goes into the
 * model at once, field by field. In the other direction the model calls back when it has changed,
 * for example through an import, and refresh() copies its values into the widgets. Both buttons go
 * through finish(), which applies if asked to, stays open on a refusal and otherwise closes the
 * sheet after the next frame.
 */
#include "app/views/course_params_editor_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

#include <vector>

#include "app/views/course_params_time_field.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_glyphs.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

constexpr int kPad = 12;
constexpr int kButtonGap = 12;
// Used both for the column's minimum and for the labels in it, so the two stay equal.
constexpr int kOrderColumnWidth = 32;
constexpr double kHeightFraction = 0.9;
const QColor kAccent(0x8F, 0xD9, 0xAE);

QLabel* plainLabel(const QString& text, QWidget* parent, bool secondary = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        label->setProperty("secondary", true);
    }
    return label;
}

// A pixelSize of 0 keeps the size that the label already has and changes only the weight.
QLabel* boldLabel(const QString& text, QWidget* parent, int pixelSize = 0) {
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    label->setFont(font);
    return label;
}

// The editor's whole panel: the protocol pane and the table on the left, the distance,
// scattering, hint and buttons on the right.
class CourseParamsEditorView : public QWidget {
  public:
    CourseParamsEditorView(std::shared_ptr<CourseParamsEditorModel> model, SheetCloser<bool> closer)
        : model_(std::move(model)), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("courseParamsEditor"));
        const UiCopy& copy = model_->copy();
        auto* root = new QHBoxLayout(this);
        root->setContentsMargins(0, 0, 0, 0);
        root->setSpacing(0);

        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("sheetScroll"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFrameShape(QFrame::NoFrame);
        // Has no parent yet; scroll->setWidget() below takes ownership of it.
        auto* left = new QWidget;
        auto* leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(kPad, kPad, kPad, kPad);
        leftLayout->setSpacing(8);
        buildProtocolPane(leftLayout, left);
        leftLayout->addSpacing(8);
        buildTable(leftLayout, left);
        leftLayout->addStretch(1);
        scroll->setWidget(left);
        // Stretch 6 here and 4 for the right pane share the width about 60 to 40, beside the one
        // pixel divider.
        root->addWidget(scroll, 6);

        auto* divider = new QFrame(this);
        divider->setFrameShape(QFrame::VLine);
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background-color: #46564D; border: none;"));
        root->addWidget(divider);

        auto* right = new QWidget(this);
        auto* rightLayout = new QVBoxLayout(right);
        rightLayout->setContentsMargins(kPad, kPad, kPad, kPad);
        rightLayout->setSpacing(8);
        rightLayout->addWidget(plainLabel(qs(copy.distanceKmLabel()), right, true));
        distance_ = new QLineEdit(QString::fromStdString(model_->distanceText()), right);
        distance_->setObjectName(QStringLiteral("distanceField"));
        // Limits the characters, not the form: an empty text or "1,,5" passes too, so the model
        // cannot take the text for a valid number.
        distance_->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9.,]*")), distance_));
        distance_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // textEdited comes only from the user's typing. When refresh() calls setText(), nothing is
        // sent back to the model.
        connect(distance_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_->setDistanceText(text.toStdString()); });
        rightLayout->addWidget(distance_);
        auto* scattering = new QCheckBox(buttonText(qs(copy.scatteringHint())), right);
        scattering->setObjectName(QStringLiteral("scatteringBox"));
        scattering->setChecked(model_->scattering());
        connect(scattering, &QCheckBox::toggled, this,
                [this](bool on) { model_->setScattering(on); });
        rightLayout->addWidget(scattering);
        QLabel* hint = plainLabel(qs(copy.paramsGpsClockHint()), right, true);
        hint->setObjectName(QStringLiteral("clockHint"));
        hint->setWordWrap(true);
        rightLayout->addWidget(hint);
        rightLayout->addStretch(1);
        QPushButton* cancel = sheetButton(qs(copy.cancel()), false, right);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        QPushButton* apply = sheetButton(qs(copy.apply()), true, right);
        apply->setObjectName(QStringLiteral("applyButton"));
        rightLayout->addWidget(cancel);
        // The layout already puts 8 between neighbours, so 12 - 8 = 4 is added to reach the full
        // gap.
        rightLayout->addSpacing(kButtonGap - rightLayout->spacing());
        rightLayout->addWidget(apply);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
        connect(apply, &QPushButton::clicked, this, [this] { finish(true); });
        root->addWidget(right, 4);

        // The model is shared and may outlive the view, so the callback holds a guarded pointer
        // that turns null with it.
        QPointer<CourseParamsEditorView> self(this);
        model_->setOnChanged([self] {
            if (self) {
                self->refresh();
            }
        });
        // Comes last because refresh() touches the widgets of both panes, the table and the
        // distance field included.
        refresh();
    }

    ~CourseParamsEditorView() override {
        // An import still on its way finds the editor gone and writes nothing.
        model_->setOnChanged({});
        // The callback has to be off before this call: while this destructor runs, the guarded
        // pointer is not yet null, and a change reported now would refresh a view that is being
        // destroyed.
        model_->close();
    }

  private:
    // Builds the import form: the choice of parser, three text fields, the button and the status
    // line. The fields write to the model while typing, so a click on the button needs to pass
    // nothing along.
    void buildProtocolPane(QVBoxLayout* layout, QWidget* parent) {
        const UiCopy& copy = model_->copy();
        layout->addWidget(boldLabel(qs(copy.protocolImportTitle()), parent));
        parser_ = new QComboBox(parent);
        parser_->setObjectName(QStringLiteral("parserChoice"));
        for (const std::string& id : CourseParamsEditorModel::parserIds()) {
            parser_->addItem(QString::fromStdString(id));
        }
        // Chosen before the signal is connected, so the first selection is not written back to the
        // model. An id that is not in the list leaves the selection as it was.
        parser_->setCurrentText(QString::fromStdString(model_->parserId()));
        connect(parser_, &QComboBox::currentTextChanged, this,
                [this](const QString& id) { model_->setParserId(id.toStdString()); });
        layout->addWidget(parser_);
        url_ = addTextField(layout, parent, QStringLiteral("protocolUrl"), copy.protocolUrlLabel(),
                            [this](std::string t) { model_->setUrlText(std::move(t)); });
        athlete_ = addTextField(layout, parent, QStringLiteral("protocolAthlete"),
                                copy.protocolAthleteLabel(),
                                [this](std::string t) { model_->setAthleteText(std::move(t)); });
        group_ =
            addTextField(layout, parent, QStringLiteral("protocolGroup"), copy.protocolGroupLabel(),
                         [this](std::string t) { model_->setGroupText(std::move(t)); });
        importButton_ = sheetButton(qs(copy.protocolImportAction()), false, parent);
        importButton_->setObjectName(QStringLiteral("importButton"));
        // Only starts the import. Its progress and its result come back through the model's
        // callback and refresh().
        connect(importButton_, &QPushButton::clicked, this, [this] { model_->importProtocol(); });
        layout->addWidget(importButton_);
        // Starts empty; refresh() hides it until the model has a status to show.
        status_ = plainLabel(QString(), parent, true);
        status_->setObjectName(QStringLiteral("protocolStatus"));
        status_->setWordWrap(true);
        layout->addWidget(status_);
    }

    // Adds a caption and a field to the layout and returns the field. `store` is moved into the
    // signal handler and so lives as long as the field's connection.
    QLineEdit* addTextField(QVBoxLayout* layout, QWidget* parent, const QString& name,
                            std::string_view label, std::function<void(std::string)> store) {
        // A label above the field rather than a placeholder in it: the name of the field stays
        // in sight while its text is typed.
        QLabel* caption = plainLabel(qs(label), parent, true);
        caption->setObjectName(name + QStringLiteral("Label"));
        layout->addWidget(caption);
        auto* field = new QLineEdit(parent);
        field->setObjectName(name);
        // Lets Qt's accessibility support name the field by its caption.
        caption->setBuddy(field);
        connect(field, &QLineEdit::textEdited, this,
                [store = std::move(store)](const QString& text) { store(text.toStdString()); });
        layout->addWidget(field);
        return field;
    }

    void buildTable(QVBoxLayout* layout, QWidget* parent) {
        const UiCopy& copy = model_->copy();
        auto* table = new QWidget(parent);
        table->setObjectName(QStringLiteral("paramsTable"));
        auto* grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(6);
        grid->setColumnMinimumWidth(0, kOrderColumnWidth);
        grid->setColumnStretch(0, 0);
        // Columns 1 and 2 share what the order column and the gaps leave, at 9 to 14. Of 508
        // pixels, 32 + 2 × 8 are taken, and the other 460 split into about 180 and 280.
        grid->setColumnStretch(1, 9);
        grid->setColumnStretch(2, 14);
        // The time heading has two lines; aligning at the bottom puts the other headings level
        // with its second line.
        grid->addWidget(boldLabel(qs(copy.paramsColOrder()), table), 0, 0, Qt::AlignBottom);
        grid->addWidget(boldLabel(qs(copy.paramsColNumber()), table), 0, 1, Qt::AlignBottom);
        grid->addWidget(boldLabel(qs(copy.paramsColTime()) + QStringLiteral("\nHH:MM:SS"), table),
                        0, 2, Qt::AlignBottom);
        const auto& rows = model_->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const int line = static_cast<int>(i) + 1;
            QLabel* order = boldLabel(QString::fromStdString(rows[i].label), table);
            order->setFixedWidth(kOrderColumnWidth);
            grid->addWidget(order, line, 0);
            // Only control rows have a number to edit.
            if (rows[i].kind == ParamSlotKind::control) {
                auto* number = new QLineEdit(QString::fromStdString(rows[i].numberText), table);
                number->setObjectName(QStringLiteral("number%1").arg(i));
                // Digits only, but the empty text passes as well, so a number can be deleted and
                // typed anew.
                number->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), number));
                number->setInputMethodHints(Qt::ImhDigitsOnly);
                connect(number, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                    model_->setNumberText(i, text.toStdString());
                });
                grid->addWidget(number, line, 1);
                numbers_.push_back(number);
            } else {
                grid->addWidget(plainLabel(QStringLiteral("—"), table, true), line, 1);
                // The null keeps numbers_ in step with the rows. For the kinds other, control,
                // control, other it holds null, field, field, null.
                numbers_.push_back(nullptr);
            }
            // The function given to the field lets the model see the value before and after an
            // edit of row i. Storing is a separate step: the text reported by timeEdited goes to
            // setTimeText().
            auto* time = new CourseParamsTimeField(
                QString::fromStdString(rows[i].timeText), qs(model_->timeSuffix(i)),
                [this, i](const TextEditingValue& before, const TextEditingValue& after) {
                    return model_->editTime(i, before, after);
                },
                table);
            time->setObjectName(QStringLiteral("time%1").arg(i));
            connect(time, &CourseParamsTimeField::timeEdited, this,
                    [this, i](const QString& text) { model_->setTimeText(i, text.toStdString()); });
            grid->addWidget(time, line, 2);
            times_.push_back(time);
        }
        layout->addWidget(table);
    }

    // Shows the model: enabled states while importing, the status line and, after an import,
    // the rows and the distance it filled in.
    void refresh() {
        const bool importing = model_->importing();
        // Locks what the import works from, and the button too, so a second import cannot be
        // started by a click meanwhile. The table, the distance and the right-hand buttons stay
        // usable.
        for (QWidget* w :
             std::initializer_list<QWidget*>{parser_, url_, athlete_, group_, importButton_}) {
            w->setEnabled(!importing);
        }
        importButton_->setIcon(
            sheetGlyphIcon(importing ? SheetGlyph::busy : SheetGlyph::download, kAccent));
        const std::optional<std::string>& status = model_->status();
        // Without a status the label is both emptied and hidden, so it takes no room in the pane.
        status_->setText(status ? QString::fromStdString(*status) : QString());
        status_->setVisible(status.has_value());
        const auto& rows = model_->rows();
        // Relies on the model having the same number of rows as when buildTable() ran, because
        // times_ and numbers_ are read by row index and are not rebuilt.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            times_[i]->showText(QString::fromStdString(rows[i].timeText));
            if (numbers_[i] != nullptr) {
                const QString number = QString::fromStdString(rows[i].numberText);
                // setText() moves the cursor to the end and drops the undo history even when the
                // text is the same. A refresh can arrive while the user is typing, so a field that
                // is already right is left alone.
                if (numbers_[i]->text() != number) {
                    numbers_[i]->setText(number);
                }
            }
        }
        const QString distance = QString::fromStdString(model_->distanceText());
        if (distance_->text() != distance) {
            distance_->setText(distance);
        }
    }

    void finish(bool apply) {
        // The sheet stays on screen until the postponed close runs, and a second click in that
        // time must not apply or close again.
        if (closing_) {
            return;
        }
        // Whatever a field does on losing the focus then happens before apply() reads the model.
        // There may be no focused child, for which the pointer is null.
        if (QWidget* focused = focusWidget()) {
            focused->clearFocus();
        }
        if (apply) {
            // A returned message means that the values were refused. It is shown as a toast and
            // the editor stays open; closing_ is still false, so the user can correct the values
            // and press Apply again. Cancel skips this block and closes with false.
            if (const std::optional<std::string> message = model_->apply()) {
                closer_.screen().toast(QString::fromStdString(*message));
                return;
            }
        }
        closing_ = true;
        // The postponed function captures a copy of the closer instead of the view, since the view
        // may be gone by the time it runs.
        const SheetCloser<bool> closer = closer_;
        closer_.screen().postAfterFrame([closer, apply] { closer.close(apply); });
    }

    std::shared_ptr<CourseParamsEditorModel> model_;
    SheetCloser<bool> closer_;
    QComboBox* parser_ = nullptr;
    QLineEdit* url_ = nullptr;
    QLineEdit* athlete_ = nullptr;
    QLineEdit* group_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* status_ = nullptr;
    QLineEdit* distance_ = nullptr;
    std::vector<QLineEdit*> numbers_;
    // One field for each row, with no nulls, unlike numbers_.
    std::vector<CourseParamsTimeField*> times_;
    bool closing_ = false;
};

}  // namespace

void showCourseParamsEditorSheet(Screen& screen, CourseParamsEditorInputs inputs,
                                 std::shared_ptr<CourseParamsState> params,
                                 std::function<void(bool)> done) {
    auto model = CourseParamsEditorModel::create(std::move(inputs), std::move(params));
    FieldSheetOptions options;
    options.barrierDismissible = false;
    options.heightFraction = kHeightFraction;
    // The view scrolls its left pane itself, so the sheet as a whole must not. The buttons on the
    // right stay in place while a long table moves.
    options.scrollable = false;
    showFieldToolbarSheet<bool>(
        screen,
        [model](const SheetCloser<bool>& closer) -> QWidget* {
            return new CourseParamsEditorView(model, closer);
        },
        options,
        [done = std::move(done)](std::optional<bool> applied) {
            // The callback may be empty. A sheet that ends without a result counts as not applied,
            // the same as Cancel.
            if (done) {
                done(applied.value_or(false));
            }
        });
}

}  // namespace korvalt
