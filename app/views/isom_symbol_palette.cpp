/*
 * Builds the symbol palette and opens it in a sheet at the bottom of the screen. A tapped chip
 * changes the palette model, and the chips and the body are then rebuilt from it; the model
 * decides whether the body is an empty note, a picture table or a name list. A click on a symbol
 * sends its code to the pick callback, which closes the sheet with that code. The view keeps a
 * reference to the pictures, so they must outlive it.
 */
#include "app/views/isom_symbol_palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/views/isom_palette_item_views.h"
#include "app/views/qt_text.h"
#include "app/views/screen.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// The palette's own look over the dark sheet: its near-black surface and its chips.
QString paletteStyle() {
    // The result replaces the panel's whole style sheet, so the base rules are included; the
    // palette's rules follow them and win where both are equally specific. The selectors match
    // object names and the chip property set in the view below, so both sides must change
    // together.
    return darkSheetStyle(OverlayPlacement::bottom) +
           QStringLiteral(
               "QFrame#sheetPanel { background-color: #1E1E1E; }"
               "QFrame#sheetPanel QPushButton[chip=\"true\"] { min-height: 30px;"
               " border-radius: 15px; padding: 0 14px; font-weight: 500; color: #E0E0E0;"
               " border: 1px solid #5F6B66; background-color: transparent; }"
               "QFrame#sheetPanel QPushButton[chip=\"true\"]:checked { color: #0B2A1A;"
               " background-color: #8FD9AE; border: none; }"
               "QTableView#isomPaletteTable, QListView#isomPaletteList"
               " { background: transparent; border: none; }"
               "QScrollArea#isomPaletteChips { background: transparent; border: none; }"
               "QScrollArea#isomPaletteChips > QWidget > QWidget { background: transparent; }"
               "QFrame#sheetPanel QScrollBar:horizontal { background: transparent; height: 8px; }"
               "QFrame#sheetPanel QScrollBar::handle:horizontal { background: #5E7268;"
               " border-radius: 4px; min-width: 24px; }");
}

}  // namespace

// The palette model takes over the lists from args and has to exist before the title, the chips
// and the body ask it for their content.
IsomSymbolPaletteView::IsomSymbolPaletteView(IsomSymbolPaletteArgs args,
                                             IsomSymbolPictures& pictures,
                                             std::function<void(std::string)> onPick,
                                             QWidget* parent)
    : QWidget(parent),
      model_(std::move(args.categories), std::move(args.symbols), std::move(args.selectedCodes),
             IsomPaletteFilters{args.categoryFilter, args.typeFilter, args.selectedOnly},
             args.isRussian),
      pictures_(pictures),
      onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("isomPalette"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 8);
    layout->setSpacing(10);

    auto* title = new QLabel(qs(model_.title()), this);
    title->setObjectName(QStringLiteral("isomPaletteTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setObjectName(QStringLiteral("isomPaletteChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chips = new QWidget(chipScroll);
    chipRow_ = new QHBoxLayout(chips);
    chipRow_->setContentsMargins(0, 0, 0, 0);
    chipRow_->setSpacing(8);
    chipScroll->setWidget(chips);
    // A chip is at least 30 high plus a 1 pixel border above and below, and the scroll bar takes 8
    // more, so an overflowing row needs 40 of the 44.
    chipScroll->setFixedHeight(44);
    layout->addWidget(chipScroll);

    body_ = new QStackedWidget(this);
    empty_ = new QLabel(qs(model_.emptyText()), body_);
    empty_->setObjectName(QStringLiteral("isomPaletteEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("secondary", true);

    table_ = new QTableView(body_);
    table_->setObjectName(QStringLiteral("isomPaletteTable"));
    tableModel_ = new IsomPaletteTableModel(table_);
    table_->setModel(tableModel_);
    // Each view gets its own delegate, since a delegate repaints one view and remembers which
    // codes that view waits for.
    table_->setItemDelegate(
        new IsomPaletteDelegate(IsomPaletteDelegate::Kind::tableCell, pictures_, table_));
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // The headers are hidden but still size the rows and columns. The minimum is set along with
    // the default, as the style's own minimum could be larger than a cell.
    table_->horizontalHeader()->setMinimumSectionSize(IsomPaletteModel::kTableCell);
    table_->verticalHeader()->setMinimumSectionSize(IsomPaletteModel::kTableCell);
    table_->horizontalHeader()->setDefaultSectionSize(IsomPaletteModel::kTableCell);
    table_->verticalHeader()->setDefaultSectionSize(IsomPaletteModel::kTableCell);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->setShowGrid(false);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->viewport()->setAutoFillBackground(false);

    list_ = new QListView(body_);
    list_->setObjectName(QStringLiteral("isomPaletteList"));
    listModel_ = new IsomPaletteListModel(list_);
    list_->setModel(listModel_);
    list_->setItemDelegate(
        new IsomPaletteDelegate(IsomPaletteDelegate::Kind::nameRow, pictures_, list_));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // This holds because the delegate gives the same size for each name row, and it spares the
    // view from measuring a long list row by row.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);

    body_->addWidget(empty_);
    body_->addWidget(table_);
    body_->addWidget(list_);
    layout->addWidget(body_, 1);

    auto pick = [this](const QModelIndex& index) {
        const QVariant code = index.data(kIsomCodeRole);
        // Empty table cells have no code, so a click on one does nothing.
        if (code.isValid() && onPick_) {
            onPick_(code.toString().toStdString());
        }
    };
    connect(table_, &QAbstractItemView::clicked, this, pick);
    connect(list_, &QAbstractItemView::clicked, this, pick);

    rebuildChips();
    showBody();
}

IsomSymbolPaletteView::~IsomSymbolPaletteView() = default;

void IsomSymbolPaletteView::rebuildChips() {
    // Taking an item out of the layout leaves its button alive, so both are deleted. The trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* row = chipRow_->parentWidget();
    for (const auto& chip : model_.chips()) {
        auto* button = new QPushButton(buttonText(qs(chip.label)), row);
        button->setObjectName(QStringLiteral("isomChip_") + qs(chip.label));
        button->setProperty("chip", true);
        button->setCheckable(true);
        button->setChecked(chip.selected);
        button->setFocusPolicy(Qt::NoFocus);
        // The chip is captured by value, as the button outlives this loop. The button's own toggle
        // on a click doesn't last: the rebuild sets the checked state from the model.
        connect(button, &QPushButton::clicked, this, [this, chip] {
            model_.tapChip(chip);
            // The chips go away with this rebuild: do it after the click has been handled.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    rebuildChips();
                    showBody();
                },
                Qt::QueuedConnection);
        });
        chipRow_->addWidget(button);
    }
    chipRow_->addStretch(1);
}

void IsomSymbolPaletteView::showBody() {
    // The item model is refilled before its page comes up, because it holds only a copy from its
    // last reset; the page not shown keeps its old rows until its turn.
    switch (model_.body()) {
        case IsomPaletteBody::noSymbols:
            body_->setCurrentWidget(empty_);
            break;
        case IsomPaletteBody::pictureTable:
            tableModel_->reset(model_);
            body_->setCurrentWidget(table_);
            break;
        case IsomPaletteBody::nameList:
            listModel_->reset(model_);
            body_->setCurrentWidget(list_);
            break;
    }
}

void showIsomSymbolPalette(Screen& context, IsomSymbolPaletteArgs args,
                           IsomSymbolPictures& pictures,
                           std::function<void(std::optional<std::string>)> done) {
    OverlayOptions options;
    options.placement = OverlayPlacement::bottom;
    options.heightFraction = IsomPaletteModel::kSheetShare;
    // The table and the list scroll by themselves, so the title and the chips stay in place above
    // them.
    options.scrollable = false;
    // The builder refers to this function's locals and moves args out, so it has to run at most
    // once and before this function returns. The closer is copied into the pick callback, which is
    // called later, on a click.
    OverlayRoute* route = openOverlay<std::string>(
        context, options,
        [&](const SheetCloser<std::string>& closer) -> QWidget* {
            return new IsomSymbolPaletteView(std::move(args), pictures,
                                             [closer](std::string code) { closer.close(code); });
        },
        std::move(done));
    // Without a route there is no panel to style.
    if (route != nullptr) {
        route->panel()->setStyleSheet(paletteStyle());
    }
}

}  // namespace korvalt
