/*
 * Shows a map catalogue in a bottom sheet, where the user picks a region, filters by text and
 * downloads one map. SkarboBrowserModel holds the state: user actions go to it, and its change
 * callback runs refresh, which brings the chips, the list and the visible page in line with it.
 * The list copies no rows, as SkarboRowsModel asks the browser model for each one and
 * SkarboRowDelegate paints it. A finished download closes the sheet with its result, while a
 * failure is a toast and leaves the sheet open.
 */
#include "app/views/skarbo_browser_sheet.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "app/view_models/skarbo_browser_model.h"
#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_glyphs.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

constexpr int kPad = 16;
constexpr int kRowHeight = 56;
const QColor kAccent(0x8F, 0xD9, 0xAE);
const QColor kSecondary(0xB7, 0xC4, 0xBC);

QLabel* plainLabel(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps Qt from reading markup into a string that happens to contain tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The rows of the browser's list, read from the model as they are painted: a keystroke only
// resets this view, however many maps the region holds.
class SkarboRowsModel final : public QAbstractListModel {
  public:
    // Custom roles start above Qt::UserRole, clear of the roles Qt uses itself.
    enum Role { subtitleRole = Qt::UserRole + 1, trailingRole };

    // Keeps a reference, so the browser model must outlive this object.
    explicit SkarboRowsModel(const SkarboBrowserModel& rows) : rows_(rows) {}

    // The rows have already changed in the browser model by the time this runs, so nothing stands
    // between begin and end. The reset makes the view drop what it knew and ask for the row count
    // and data again.
    void reload() {
        beginResetModel();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        // The list is flat: the invalid root index has the rows, and a row has no children.
        return parent.isValid() ? 0 : int(rows_.visible().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Rows are counted in the filtered list, so an index from before a shorter filter result
        // may point past its end. It gets an empty value.
        if (!index.isValid() || std::size_t(index.row()) >= rows_.visible().size()) {
            return {};
        }
        const SkarboBrowserRow row = rows_.row(std::size_t(index.row()));
        switch (role) {
            case Qt::DisplayRole:
                return qs(row.title);
            case subtitleRole:
                return qs(row.subtitle);
            case trailingRole:
                // The enum travels through QVariant as an int, and the delegate casts it back.
                return int(row.trailing);
            default:
                return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // During a download the rows lose their enabled flag, which the delegate shows with greyer
        // titles and marks and no hover fill.
        if (!index.isValid() || rows_.downloading()) {
            return Qt::NoItemFlags;
        }
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }

  private:
    const SkarboBrowserModel& rows_;
};

// Title over subtitle, both plain text and elided, and the row's mark at the end.
class SkarboRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        const bool enabled = (option.state & QStyle::State_Enabled) != 0;
        if (enabled && (option.state & QStyle::State_MouseOver)) {
            painter->fillRect(option.rect, QColor(0x26, 0x36, 0x2E));
        }
        // In a row 400 px wide and 56 px high at the origin, the box spans x 16 to 383 and y 6 to
        // 49. The mark takes x 361 to 382, and the texts end at x 351, which leaves a gap before
        // the mark. The title gets 24 px of height and the subtitle the 20 px below it.
        const QRect box = option.rect.adjusted(kPad, 6, -kPad, -6);
        const QRect mark(box.right() - 22, box.center().y() - 11, 22, 22);
        const QRect texts = box.adjusted(0, 0, -32, 0);
        QFont title = option.font;
        title.setPixelSize(14);
        QFont small = option.font;
        small.setPixelSize(12);
        const QColor titleColor = enabled ? QColor(Qt::white) : QColor(0x9A, 0xA8, 0xA0);
        painter->setFont(title);
        painter->setPen(titleColor);
        const QFontMetrics titleMetrics(title);
        const QRect titleBox(texts.left(), texts.top(), texts.width(), texts.height() / 2 + 2);
        painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                  Qt::ElideRight, texts.width()));
        painter->setFont(small);
        painter->setPen(kSecondary);
        const QFontMetrics smallMetrics(small);
        const QRect subtitleBox(texts.left(), titleBox.bottom(), texts.width(),
                                texts.bottom() - titleBox.bottom());
        painter->drawText(
            subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(index.data(SkarboRowsModel::subtitleRole).toString(),
                                    Qt::ElideRight, texts.width()));
        const auto trailing =
            SkarboBrowserRow::Trailing(index.data(SkarboRowsModel::trailingRole).toInt());
        // A busy row keeps the accent colour although rows are disabled during a download, so it
        // stands out from the greyed marks around it.
        const QColor markColor = enabled || trailing == SkarboBrowserRow::Trailing::busy
                                     ? kAccent
                                     : QColor(0x6F, 0x83, 0x78);
        const SheetGlyph glyph = trailing == SkarboBrowserRow::Trailing::busy ? SheetGlyph::busy
                                 : trailing == SkarboBrowserRow::Trailing::download
                                     ? SheetGlyph::download
                                     : SheetGlyph::image;
        paintSheetGlyph(*painter, glyph, mark, markColor);
        painter->restore();
    }
};

// The sheet's content widget. Its controls are built once and then updated in place by refresh;
// the handlers pass clicks and typing to the model and do not touch the list themselves.
class SkarboBrowserView : public QWidget {
  public:
    SkarboBrowserView(SkarboClient& client, bool russian, UrlLauncher& browser,
                      SheetCloser<SkarboDownload> closer)
        : browser_(browser), closer_(std::move(closer)) {
        setObjectName(QStringLiteral("skarboBrowser"));
        // The model's callback may come after the sheet is gone. The QPointer turns null when the
        // widget is destroyed, and the callback then does nothing.
        QPointer<SkarboBrowserView> self(this);
        model_ = std::make_unique<SkarboBrowserModel>(client, russian, [self] {
            if (self) {
                self->refresh();
            }
        });
        rows_ = std::make_unique<SkarboRowsModel>(*model_);
        build();
        // Loading starts last because refresh uses the row model, the chips and the stacked pages.
        // They have to exist before the model can report its first change.
        model_->loadRegion(0);
    }

  private:
    void build() {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 0);
        column->setSpacing(8);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(kPad, 0, 8, 0);
        QLabel* title = plainLabel(qs(model_->title()), this, "skarboTitle");
        QFont big = title->font();
        big.setPixelSize(18);
        big.setBold(true);
        title->setFont(big);
        header->addWidget(title);
        header->addStretch(1);
        QPushButton* site = sheetButton(qs(model_->siteLabel()), false, this);
        site->setObjectName(QStringLiteral("skarboSite"));
        site->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
        connect(site, &QPushButton::clicked, this, [this] { openSite(); });
        header->addWidget(site);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("skarboClose"));
        close->setText(QStringLiteral("✕"));
        close->setToolTip(qs(model_->closeTip()));
        close->setAutoRaise(true);
        close->setStyleSheet(
            QStringLiteral("QToolButton { color: white; font-size: 16px;"
                           " border: none; padding: 6px; }"));
        connect(close, &QToolButton::clicked, this, [this] { closer_.dismiss(); });
        header->addWidget(close);
        column->addLayout(header);

        QLabel* note = plainLabel(qs(model_->note()), this, "skarboNote");
        note->setWordWrap(true);
        note->setProperty("secondary", true);
        QFont small = note->font();
        small.setPixelSize(11);
        note->setFont(small);
        note->setContentsMargins(kPad, 0, kPad, 0);
        column->addWidget(note);

        auto* chipsScroll = new QScrollArea(this);
        chipsScroll->setObjectName(QStringLiteral("sheetScroll"));
        chipsScroll->setFrameShape(QFrame::NoFrame);
        chipsScroll->setWidgetResizable(true);
        chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The fixed height holds the 40 px chips and the 6 px scroll bar beneath them.
        chipsScroll->setFixedHeight(50);
        chipsScroll->horizontalScrollBar()->setStyleSheet(QStringLiteral(
            "QScrollBar:horizontal { background: transparent; height: 6px; border: none; }"
            "QScrollBar::handle:horizontal { background: #5E7268; border-radius: 3px;"
            " min-width: 24px; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal"
            " { background: transparent; }"));
        auto* chips = new QWidget;
        auto* chipRow = new QHBoxLayout(chips);
        chipRow->setContentsMargins(kPad, 0, kPad, 0);
        chipRow->setSpacing(6);
        // Chips are added in region order, so a chip's index in chips_ is also its region index.
        // Both the click handler and refresh depend on that.
        for (std::size_t i = 0; i < skarboRegions().size(); ++i) {
            QPushButton* chip = sheetButton(qs(model_->regionLabel(i)), false, chips);
            chip->setObjectName(QStringLiteral("region_%1").arg(qs(skarboRegions()[i].key)));
            chip->setCheckable(true);
            chip->setFixedHeight(40);
            chip->setStyleSheet(QStringLiteral(
                "QPushButton { min-height: 38px; max-height: 38px; border-radius: 8px;"
                " padding: 0 12px; font-weight: 500; color: #FFFFFF; }"
                "QPushButton:checked { background-color: #3E8E66; border-color: #8FD9AE; }"));
            // The index is captured by value, as the loop variable is gone by the time of a click.
            connect(chip, &QPushButton::clicked, this, [this, i] { model_->loadRegion(i); });
            chipRow->addWidget(chip);
            chips_.push_back(chip);
        }
        chipsScroll->setWidget(chips);
        column->addWidget(chipsScroll);

        search_ = new QLineEdit(this);
        search_->setObjectName(QStringLiteral("skarboSearch"));
        search_->setPlaceholderText(qs(model_->searchHint()));
        search_->addAction(sheetGlyphIcon(SheetGlyph::search, kSecondary),
                           QLineEdit::LeadingPosition);
        connect(search_, &QLineEdit::textChanged, this,
                [this](const QString& text) { model_->setQuery(text.toStdString()); });
        auto* searchRow = new QHBoxLayout;
        searchRow->setContentsMargins(kPad, 0, kPad, 0);
        searchRow->addWidget(search_);
        column->addLayout(searchRow);

        // The page order is fixed by the indexes refresh uses: 0 for progress, 1 for the message
        // and 2 for the list. A page inserted between them would shift those numbers.
        body_ = new QStackedWidget(this);
        auto* progressPage = new QWidget;
        auto* progressLayout = new QVBoxLayout(progressPage);
        auto* progress = new QProgressBar(progressPage);
        progress->setObjectName(QStringLiteral("skarboProgress"));
        // An empty range makes the bar a moving busy indicator with no percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        progressLayout->setContentsMargins(kPad, 24, kPad, 0);
        progressLayout->addWidget(progress);
        progressLayout->addStretch(1);
        body_->addWidget(progressPage);
        // Created without a parent; the stacked widget takes ownership when the page is added.
        bodyText_ = plainLabel(QString(), nullptr, "skarboBodyText");
        bodyText_->setAlignment(Qt::AlignCenter);
        bodyText_->setWordWrap(true);
        bodyText_->setContentsMargins(kPad, 0, kPad, 0);
        body_->addWidget(bodyText_);
        list_ = new QListView;
        list_->setObjectName(QStringLiteral("skarboList"));
        // The view does not take ownership of its model, which stays with rows_.
        list_->setModel(rows_.get());
        // setItemDelegate takes no ownership either, so the delegate is given the list as its
        // parent and is deleted with it.
        list_->setItemDelegate(new SkarboRowDelegate(list_));
        // The delegate gives each row the same height, so the view may measure one row and use
        // that size for the rest, which keeps long lists quick to lay out.
        list_->setUniformItemSizes(true);
        list_->setFrameShape(QFrame::NoFrame);
        list_->setMouseTracking(true);
        list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A click acts on the row at once, so the list keeps no selection and takes no keyboard
        // focus from the search field.
        list_->setSelectionMode(QAbstractItemView::NoSelection);
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        connect(list_, &QListView::clicked, this,
                [this](const QModelIndex& index) { pick(std::size_t(index.row())); });
        body_->addWidget(list_);
        column->addWidget(body_, 1);
    }

    void refresh() {
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            // A checkable button toggles itself when clicked, so a second click on the current
            // region would switch its chip off. Setting each chip from the model leaves at most
            // one checked. setChecked does not emit clicked, so this does not start another load.
            chips_[i]->setChecked(i == model_->regionIndex());
        }
        rows_->reload();
        // Loading comes before the message and the message before the list, so a message left from
        // earlier cannot show while a region loads.
        if (model_->loading()) {
            body_->setCurrentIndex(0);
        } else if (auto text = model_->bodyText()) {
            bodyText_->setText(qs(*text));
            body_->setCurrentIndex(1);
        } else {
            body_->setCurrentIndex(2);
        }
    }

    // The row is a position in the filtered list, the same numbering that SkarboRowsModel uses for
    // its indexes.
    void pick(std::size_t row) {
        // A download can end after the user has closed the sheet; both callbacks then find a null
        // pointer and drop the result.
        QPointer<SkarboBrowserView> self(this);
        model_->pick(
            row,
            [self](SkarboDownload download) {
                if (self) {
                    // The download is moved into the sheet's answer, and closing with it is what
                    // ends the sheet after a pick.
                    self->closer_.close(std::move(download));
                }
            },
            [self](std::string message) {
                if (self) {
                    self->closer_.screen().toast(qs(message));
                }
            });
    }

    void openSite() {
        const std::string home = model_->homeUri();
        // A site that cannot be opened is reported with its address, and the sheet stays as it is.
        if (!browser_.open(home)) {
            closer_.screen().toast(qs(model_->couldNotOpen(home)));
        }
    }

    // Held by reference, so the launcher has to live at least as long as the sheet.
    UrlLauncher& browser_;
    SheetCloser<SkarboDownload> closer_;
    // The order of these two matters: rows_ refers to *model_, and members are destroyed in
    // reverse order, so the row model goes first.
    std::unique_ptr<SkarboBrowserModel> model_;
    std::unique_ptr<SkarboRowsModel> rows_;
    std::vector<QPushButton*> chips_;
    QLineEdit* search_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLabel* bodyText_ = nullptr;
    QListView* list_ = nullptr;
};

}  // namespace

void showSkarboBrowserSheet(SkarboClient& client, Screen& screen, bool russian,
                            UrlLauncher& browser,
                            std::function<void(std::optional<SkarboDownload>)> done) {
    // On this path done is not called, so a caller cannot count on an answer when the screen is
    // not mounted.
    if (!screen.isMounted()) {
        return;
    }
    BottomSheetOptions sheet;
    sheet.startShare = 0.92;
    // The list inside scrolls by itself while the header, chips and search field stay in place, so
    // the sheet adds no scrolling of its own.
    sheet.scrollable = false;
    showBottomSheet<SkarboDownload>(
        screen,
        [&client, russian, &browser](const SheetCloser<SkarboDownload>& closer) -> QWidget* {
            return new SkarboBrowserView(client, russian, browser, closer);
        },
        sheet, std::move(done));
}

}  // namespace korvalt
