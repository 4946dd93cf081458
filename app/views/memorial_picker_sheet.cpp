/*
 * Lets the user pick one place from a searchable list in a bottom sheet. The model owns the
 * places, the query and the texts; the view passes each edit of the search text to it and then
 * rebuilds the rows from its answer. A row carries the index of its place in the model's full
 * list, and a click closes the sheet with the place at that index.
 */
#include "app/views/memorial_picker_sheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "app/view_models/memorial_picker_model.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/sheet_glyphs.h"

namespace korvalt {

namespace {

constexpr int kPad = 16;
// Fixed, so the sheet keeps its size while the number of matches changes or the empty text
// replaces the list.
constexpr int kListHeight = 280;

// Names and texts are shown literally, even if they contain characters that look like markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One place: its name and its position below; a click picks it.
class MemorialRow : public QFrame {
  public:
    // The index makes the object name unique, and the style rule selects by it: index 3 gives
    // `QFrame#memorialRow3`. A bare `QFrame` rule would also reach the labels inside, since QLabel
    // is a QFrame.
    MemorialRow(const MemorialPickerRow& row, std::function<void()> onPick, QWidget* parent)
        : QFrame(parent), onPick_(std::move(onPick)) {
        setObjectName(QStringLiteral("memorialRow%1").arg(row.index));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the frame when the pointer enters or leaves, which the `:hover` rule
        // depends on.
        setAttribute(Qt::WA_Hover);
        setStyleSheet(
            QStringLiteral(
                "QFrame#%1 { border-radius: 8px; } QFrame#%1:hover { background-color: #26362E; }")
                .arg(objectName()));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 6, 8, 6);
        layout->setSpacing(2);
        QLabel* name = plainLabel(QString::fromStdString(row.name), this);
        name->setObjectName(QStringLiteral("name"));
        name->setWordWrap(true);
        layout->addWidget(name);
        QLabel* detail = plainLabel(QString::fromStdString(row.detail), this);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setProperty("secondary", true);
        QFont small = detail->font();
        small.setPixelSize(12);
        detail->setFont(small);
        layout->addWidget(detail);
    }

  protected:
    // Picks on release, not on press, so dragging off the row before letting go cancels the click.
    // The labels do not handle the mouse, so clicks on them arrive here as well. `onPick_` comes
    // last, and nothing touches the row after it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onPick_) {
            onPick_();
        }
    }

  private:
    std::function<void()> onPick_;
};

class MemorialPickerView : public QWidget {
  public:
    MemorialPickerView(std::shared_ptr<MemorialPickerModel> model,
                       SheetCloser<MemorialPlace> closer)
        : model_(std::move(model)), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("memorialPicker"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPad, kPad, kPad, kPad);
        layout->setSpacing(10);
        QLabel* title = plainLabel(QString::fromStdString(model_->title()), this);
        title->setObjectName(QStringLiteral("sheetTitle"));
        title->setWordWrap(true);
        QFont font = title->font();
        font.setBold(true);
        font.setPixelSize(16);
        title->setFont(font);
        layout->addWidget(title);

        auto* search = new QLineEdit(this);
        search->setObjectName(QStringLiteral("searchField"));
        search->setPlaceholderText(QString::fromStdString(model_->searchHint()));
        search->addAction(sheetGlyphIcon(SheetGlyph::search, QColor(0xB7, 0xC4, 0xBC)),
                          QLineEdit::LeadingPosition);
        // Fires for each change of the text, so the list follows the typing without a separate
        // search step.
        connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
            model_->setQuery(text.toStdString());
            fillList();
        });
        layout->addWidget(search);

        box_ = new QStackedWidget(this);
        box_->setObjectName(QStringLiteral("placesBox"));
        box_->setFixedHeight(kListHeight);
        auto* scroll = new QScrollArea(box_);
        scroll->setObjectName(QStringLiteral("sheetScroll"));
        // Keeps the list as wide as the viewport, so long names wrap; with the horizontal bar off,
        // anything wider would be out of reach.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list_ = new QWidget;
        list_->setObjectName(QStringLiteral("placesList"));
        auto* listLayout = new QVBoxLayout(list_);
        listLayout->setContentsMargins(0, 0, 8, 0);
        listLayout->setSpacing(0);
        scroll->setWidget(list_);
        empty_ = plainLabel(QString::fromStdString(model_->emptyText()), box_);
        empty_->setObjectName(QStringLiteral("emptyText"));
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setProperty("secondary", true);
        // The order fixes the page numbers `fillList()` uses: 0 is the list, 1 the empty text.
        box_->addWidget(scroll);
        box_->addWidget(empty_);
        layout->addWidget(box_);
        // Has to follow the creation of `list_`, its layout and `box_`, all of which it uses.
        fillList();
    }

  private:
    // Replaces all rows with those of the current query.
    void fillList() {
        auto* listLayout = static_cast<QVBoxLayout*>(list_->layout());
        // Taking item 0 until none is left also removes the closing stretch, which has no widget.
        // Deleting an item does not delete its widget, so the row is deleted separately; it is
        // hidden first because `deleteLater()` acts only once control is back in the event loop.
        while (QLayoutItem* item = listLayout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        for (const MemorialPickerRow& row : model_->rows()) {
            // Copied, because `row` does not outlast the loop. It counts in `places()`, not in the
            // filtered rows: if the first row shown has index 4, a click on it returns
            // `places()[4]`.
            const std::size_t index = row.index;
            listLayout->addWidget(new MemorialRow(
                row, [this, index] { closer_.close(model_->places()[index]); }, list_));
        }
        // Takes the spare height, so a few rows stay together at the top instead of spreading over
        // the box.
        listLayout->addStretch(1);
        box_->setCurrentIndex(model_->rows().empty() ? 1 : 0);
    }

    std::shared_ptr<MemorialPickerModel> model_;
    SheetCloser<MemorialPlace> closer_;
    QStackedWidget* box_ = nullptr;
    QWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
};

}  // namespace

void showMemorialPickerSheet(Screen& screen, std::vector<MemorialPlace> places, bool russian,
                             std::function<void(std::optional<MemorialPlace>)> done,
                             std::string title) {
    // Shared between the builder below and the view, so the places live as long as either needs
    // them.
    auto model =
        std::make_shared<MemorialPickerModel>(std::move(places), russian, std::move(title));
    showBottomSheet<MemorialPlace>(
        screen,
        [model](const SheetCloser<MemorialPlace>& closer) -> QWidget* {
            return new MemorialPickerView(model, closer);
        },
        BottomSheetOptions{}, std::move(done));
}

}  // namespace korvalt
