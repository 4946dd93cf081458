/*
 * Builds the bottom sheet of hub settings and passes each change on through the callbacks. The
 * content widget keeps its own copy of the values and draws all controls from it in rebuild, which
 * runs again after a language, catalogue or refused autosave change. Handlers therefore change the
 * fields first and queue a rebuild, instead of correcting single buttons. A language change is the
 * one step that waits for an answer, and langBusy_ locks the language buttons until it comes. The
 * autosave switch writes to the preferences directly, without a callback.
 */
#include "app/views/hub_settings_sheet.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

#include "app/services/account/lk_autosave_prefs.h"
#include "app/services/account/lk_autosave_queue.h"
#include "app/services/account/lk_autosave_service.h"
#include "app/services/settings_writes.h"
#include "app/views/hub_analytics_filter_bar.h"
#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_closer.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// Both strings are text keys, not finished texts: the label is looked up when the row is built,
// while the address key is handed to onOpenLink as it is.
struct LinkRow {
    const char* label;
    const char* address;
    IconId icon;
};

// The drawn icon set has no shop front, megaphone or gavel: the nearest shapes stand in.
constexpr std::array<LinkRow, 9> kLinks{{
    {"hub.link.lk", "hub.link.lk.url", IconId::group},
    {"hub.link.market", "hub.link.market.url", IconId::category},
    {"hub.link.board", "hub.link.board.url", IconId::flag},
    {"hub.link.help", "hub.link.help.url", IconId::help},
    {"hub.link.faq", "hub.link.faq.url", IconId::school},
    {"hub.footer.site", "hub.link.site.url", IconId::globeSearch},
    {"hub.link.offer", "hub.link.offer.url", IconId::mapSheet},
    {"hub.link.terms", "hub.link.terms.url", IconId::check},
    {"hub.link.privacy", "hub.link.privacy.url", IconId::eyeOff},
}};

// The same colour as #1A237E in the style sheet; it is repeated because icons are drawn from a
// QColor and do not follow the style sheet.
const QColor kDarkBlue(0x1A, 0x23, 0x7E);

// Plain text format keeps characters such as < in a translation from being read as markup.
QLabel* textLabel(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// The buttons are checkable but belong to no group, so a click flips only the clicked one and Qt
// does not clear its neighbour. The correct pair of states comes back with the next rebuild, which
// is why the click handlers ask for one even when nothing changed.
QPushButton* segment(const QString& text, bool selected, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(buttonText(text), parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setChecked(selected);
    // Inside a dialog, an auto-default button could be triggered by Enter; this turns that off.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #CFD8DC;"));
    return line;
}

// A flat row with an icon and a label, the whole row clickable.
QPushButton* settingsActionRow(const QString& text, IconId icon, const QString& name, bool compact,
                               QWidget* parent) {
    auto* row = new QPushButton(buttonText(text), parent);
    row->setObjectName(name);
    row->setProperty("row", true);
    row->setIcon(makeIcon(icon, kDarkBlue));
    row->setIconSize(QSize(compact ? 18 : 22, compact ? 18 : 22));
    row->setMinimumHeight(compact ? 34 : 44);
    row->setAutoDefault(false);
    row->setCursor(Qt::PointingHandCursor);
    return row;
}

class HubSettingsContent : public QWidget {
  public:
    HubSettingsContent(Screen& screen, AppServices& services, HubSettingsValues values,
                       HubSettingsCallbacks callbacks, SheetCloser<bool> closer)
        : screen_(&screen),
          services_(services),
          values_(std::move(values)),
          callbacks_(std::move(callbacks)),
          closer_(std::move(closer)) {
        setObjectName(QStringLiteral("hubSettingsSheet"));
        // A QWidget subclass does not paint a style sheet background by itself; without this
        // attribute the background rule below would have no effect.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral(
            "QWidget#hubSettingsSheet { background: #F5F9FC; }"
            "QWidget#hubSettingsSheet QLabel { background: transparent; }"
            "QPushButton[segment=\"true\"] { min-height: 32px; padding: 0 14px; color: #1A237E;"
            " border: 1px solid #90A4AE; background: white; border-radius: 0; font-weight: 600; }"
            "QPushButton[segment=\"true\"]:checked { background: #C5CAE9; }"
            "QPushButton[segment=\"true\"]:disabled { color: #9E9E9E; background: #ECEFF1; }"
            "QPushButton[row=\"true\"] { text-align: left; padding: 0 8px; border: none;"
            " background: transparent; color: #1A237E; font-size: 14px; }"
            "QPushButton[row=\"true\"]:hover { background: rgba(26, 35, 126, 20); }"));
        // Must exist before rebuild runs, since rebuild begins by emptying it.
        column_ = new QVBoxLayout(this);
        // The stored switch is a preference read, so it is there from the first frame.
        lkAutosave_ = LkAutosavePrefs::isEnabled(services_.preferences);
        rebuild();
    }

  private:
    // Needs a non-null copy, which showHubSettingsSheet checks before opening. Reading through
    // values_ at each call is what makes a rebuild after a language change come out in the new
    // language.
    std::string text(const char* key) const { return (*values_.copy)[key]; }

    // Empties the column and builds it anew from values_, lkAutosave_ and langBusy_. State held
    // only in a widget is lost here, so whatever must survive has to be written to those fields
    // first.
    void rebuild() {
        // takeAt gives up the layout item but leaves its widget a child of the sheet. The widget
        // is hidden at once, so that old and new controls never show together, and deleted later,
        // when control is back in the event loop. A nested layout is emptied before it is deleted,
        // because deleting a layout does not delete the widgets it arranged.
        while (QLayoutItem* item = column_->takeAt(0)) {
            if (item->widget() != nullptr) {
                item->widget()->hide();
                item->widget()->deleteLater();
            } else if (item->layout() != nullptr) {
                clearLayout(item->layout());
            }
            delete item;
        }
        // The old bar has just been scheduled for deletion, and without analytics no new one
        // replaces it, so the pointer must not keep its address.
        filterBar_ = nullptr;
        column_->setContentsMargins(18, 4, 18, 16);
        column_->setSpacing(8);

        auto* handle = new QFrame(this);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(QStringLiteral("background: #B0BEC5; border-radius: 2px;"));
        column_->addWidget(handle, 0, Qt::AlignHCenter);

        auto* head = new QHBoxLayout;
        QLabel* title =
            textLabel(qs(text("hub.settings")),
                      QStringLiteral("color: #1A237E; font-size: 20px; font-weight: 700;"), this);
        title->setObjectName(QStringLiteral("settingsTitle"));
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("settingsClose"));
        close->setIcon(makeIcon(IconId::close, kDarkBlue));
        close->setIconSize(QSize(22, 22));
        close->setAutoRaise(true);
        QObject::connect(close, &QToolButton::clicked, this, [this] { closer_.dismiss(); });
        head->addWidget(title, 1);
        head->addWidget(close);
        column_->addLayout(head);

        column_->addWidget(section("hub.settings.language"));
        auto* langs = new QHBoxLayout;
        langs->setSpacing(0);
        for (HelpLang lang : {HelpLang::ru, HelpLang::en}) {
            QPushButton* b = segment(
                lang == HelpLang::ru ? QStringLiteral("RU") : QStringLiteral("EN"),
                values_.lang == lang,
                lang == HelpLang::ru ? QStringLiteral("langRu") : QStringLiteral("langEn"), this);
            // The style sheet selects on this property, so it is set while the button is still
            // being built, before it is first styled for display.
            b->setProperty("segment", true);
            // Both languages are locked while a change is pending, so a second request cannot
            // overtake the first.
            b->setEnabled(!langBusy_);
            QObject::connect(b, &QPushButton::clicked, this, [this, lang] { changeLang(lang); });
            langs->addWidget(b);
        }
        langs->addStretch(1);
        column_->addLayout(langs);

        column_->addWidget(section("hub.settings.catalog"));
        auto* modes = new QHBoxLayout;
        modes->setSpacing(0);
        for (HubCatalogMode mode : {HubCatalogMode::chain, HubCatalogMode::cubeBrowser}) {
            const bool chain = mode == HubCatalogMode::chain;
            QPushButton* b = segment(
                qs(text(chain ? "hub.catalog.chain" : "hub.catalog.cubeBrowser")),
                values_.catalogMode == mode,
                chain ? QStringLiteral("catalogChain") : QStringLiteral("catalogCubes"), this);
            b->setProperty("segment", true);
            QObject::connect(b, &QPushButton::clicked, this, [this, mode] { changeCatalog(mode); });
            modes->addWidget(b);
        }
        modes->addStretch(1);
        column_->addLayout(modes);
        column_->addWidget(textLabel(qs(text("hub.catalog.hint")),
                                     QStringLiteral("color: #757575; font-size: 12px;"), this));

        auto* autosave = rowCheckBox(qs(text("hub.settings.lkAutosave")), this);
        autosave->setObjectName(QStringLiteral("lkAutosaveSwitch"));
        // Set before the signal is connected. The other way round, each rebuild with the switch on
        // would run setLkAutosave, writing the preference and starting a flush without a click.
        autosave->setChecked(lkAutosave_);
        autosave->setStyleSheet(QStringLiteral("color: #1A237E; font-size: 14px;"));
        QObject::connect(autosave, &QCheckBox::toggled, this,
                         [this](bool on) { setLkAutosave(on); });
        column_->addWidget(autosave);
        column_->addWidget(textLabel(qs(text("hub.settings.lkAutosaveHint")),
                                     QStringLiteral("color: #757575; font-size: 12px;"), this));

        // The catalogue only decides here whether the bar exists; its contents come from the
        // filter, the text lookup and the marked ids.
        if (values_.analytics) {
            // The lookup captures the shared pointer by value, so this bar keeps its text table
            // alive even after a language change has put another one into values_. The rebuild
            // that follows makes a bar with the new table.
            filterBar_ = new HubAnalyticsFilterBar(
                values_.filter,
                [copy = values_.copy](const std::string& key) { return (*copy)[key]; },
                values_.markedIds,
                [this](const HubAnalyticsFilterState& next) {
                    // Stored first, so that a later rebuild, for example after a language change,
                    // starts the new bar with the filter the user chose. The bar itself is updated
                    // in place, without a rebuild.
                    values_.filter = next;
                    if (filterBar_ != nullptr) {
                        filterBar_->setFilter(next);
                    }
                    if (callbacks_.onFilterChanged) {
                        callbacks_.onFilterChanged(next);
                    }
                },
                this);
            column_->addWidget(filterBar_);
        }

        column_->addWidget(divider(this));
        addClosingRow("log.hubAction", IconId::timeline, "rowSessionLog",
                      callbacks_.onOpenSessionLog);
        addClosingRow("assign.hubAction", IconId::doneAll, "rowAssignments",
                      callbacks_.onOpenAssignments);
        addClosingRow("sprint.hubAction", IconId::runner, "rowSprint",
                      callbacks_.onOpenSprintHomework);

        // Every page has its row, with an address in the texts or not: the hub answers a row
        // without a usable one with "hub.link.missing", so the user learns the page is not there
        // yet rather than never seeing it.
        column_->addWidget(divider(this));
        column_->addWidget(section("hub.settings.links"));
        for (const LinkRow& link : kLinks) {
            QPushButton* row = settingsActionRow(
                qs(text(link.label)), link.icon,
                QStringLiteral("link_%1").arg(QLatin1String(link.label)), true, this);
            const std::string address = link.address;
            // Unlike the rows made by addClosingRow, a link row leaves the sheet open, so several
            // pages can be opened in turn.
            QObject::connect(row, &QPushButton::clicked, this, [this, address] {
                if (callbacks_.onOpenLink) {
                    callbacks_.onOpenLink(address);
                }
            });
            column_->addWidget(row);
        }
        addClosingRow("hub.quit", IconId::exitDoor, "rowQuit", callbacks_.onQuit);
        // Takes up spare height at the bottom, which keeps the rows together at the top when the
        // sheet is tall.
        column_->addStretch(1);
    }

    // Does for nested layouts what the loop in rebuild does for the column, going down as deep as
    // they are nested. The layout passed in is left empty but not deleted; the caller does that.
    static void clearLayout(QLayout* layout) {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (item->widget() != nullptr) {
                item->widget()->hide();
                item->widget()->deleteLater();
            } else if (item->layout() != nullptr) {
                clearLayout(item->layout());
            }
            delete item;
        }
    }

    QLabel* section(const char* key) {
        return textLabel(qs(text(key)),
                         QStringLiteral("color: #455A64; font-size: 13px; font-weight: 600;"
                                        " padding-top: 6px;"),
                         this);
    }

    // The sheet goes first, so what the callback opens is not covered by it.
    void addClosingRow(const char* key, IconId icon, const char* name,
                       const std::function<void()>& callback) {
        QPushButton* row = settingsActionRow(qs(text(key)), icon, QLatin1String(name), false, this);
        QObject::connect(row, &QPushButton::clicked, this, [this, callback] {
            // The copy lives on the stack. Dismissing may destroy the sheet, and with it the
            // button and this lambda's captures, so the callback must not be read from them
            // afterwards.
            const std::function<void()> then = callback;
            closer_.dismiss();
            if (then) {
                then();
            }
        });
        column_->addWidget(row);
    }

    // Asks the hub to switch and leaves the sheet in the old language until the answer arrives.
    // With RU active, a click on EN locks both buttons, still shows RU as selected after the
    // rebuild, and moves the mark only in finishLang.
    void changeLang(HelpLang lang) {
        if (lang == values_.lang || langBusy_) {
            rebuildSoon();  // undoes the click's own check mark
            return;
        }
        langBusy_ = true;
        rebuildSoon();
        // With nobody to ask, the lock is released at once. The rebuild queued above has not run
        // yet, so it already sees the released state and draws enabled buttons with the old
        // language selected.
        if (!callbacks_.onLangChanged) {
            langBusy_ = false;
            return;
        }
        // The answer may come after the sheet has been closed or destroyed. The weak pointer
        // covers the second case and isOpen the first; in both, the answer is dropped.
        QPointer<HubSettingsContent> self(this);
        callbacks_.onLangChanged(lang, [self, lang](std::optional<std::string> error) {
            if (self == nullptr || !self->closer_.isOpen()) {
                return;
            }
            self->finishLang(lang, error.has_value());
        });
    }

    // Ends the pending change, whatever its result. The rebuild at the end is needed after a
    // failure too, to unlock the buttons.
    void finishLang(HelpLang lang, bool failed) {
        langBusy_ = false;
        if (!failed) {
            // The hub has just loaded this table into the run's cache; a failure here keeps the
            // sheet in its old language, like a failure of the hub's own load.
            try {
                // If load throws, the assignment to copy does not happen and the line for lang is
                // skipped, so table and language stay a matching pair.
                values_.copy =
                    ScenarioCopy::load(lang, services_.assets, services_.scenarioCopyCache);
                values_.lang = lang;
            } catch (const std::exception&) {
            }
        }
        rebuildSoon();
    }

    void changeCatalog(HubCatalogMode mode) {
        // Clicking the selected mode unchecks its button. With chain active, a click on chain
        // leaves neither button checked until the rebuild marks chain again; the hub is not told,
        // as nothing changed.
        if (mode == values_.catalogMode) {
            rebuildSoon();
            return;
        }
        values_.catalogMode = mode;
        rebuildSoon();
        if (callbacks_.onCatalogModeChanged) {
            callbacks_.onCatalogModeChanged(mode);
        }
    }

    void setLkAutosave(bool on) {
        lkAutosave_ = on;
        SettingsWrites writes(services_.preferences);
        // The write is tried before anything is sent, and a refusal ends the method, so the queue
        // is not flushed on the strength of a setting that was not stored.
        if (!writes.note(LkAutosavePrefs::setEnabled(services_.preferences, on))) {
            // The autosave reads the switch from the store when a run ends: the switch shows
            // what it will find there, and the user hears why the change did not hold.
            lkAutosave_ = LkAutosavePrefs::isEnabled(services_.preferences);
            // The sheet's content may outlast the screen, in which case there is nowhere to show
            // the message.
            if (screen_ != nullptr) {
                screen_->toastFailure(qs(*writes.refusalText(values_.lang)));
            }
            rebuildSoon();
            return;
        }
        // Switching off only stores the choice. Switching on also sends what is already queued,
        // and the empty callback below means the sheet does not report how that went.
        if (!on) {
            return;
        }
        // Sent over the run's transport: the upload goes on when the sheet has closed, and a
        // flush already running over the queue is joined rather than repeated.
        LkAutosaveService(ApiClient(services_.runHttp, services_.preferences, services_.secrets,
                                    services_.random),
                          LkAutosaveQueue(services_.folders, services_.clock, services_.random),
                          services_.sessionLogStore, services_.preferences, services_.secrets)
            .flushQueue([](LkAutosaveFlushResult) {});
    }

    // After the click that asked for it has finished, since the clicked button goes too.
    void rebuildSoon() {
        // Passing this as the context drops the queued call if the sheet is destroyed first. The
        // lambda reads the fields when it runs, not when it is queued, so it shows the latest
        // state.
        QMetaObject::invokeMethod(
            this, [this] { rebuild(); }, Qt::QueuedConnection);
    }

    QPointer<Screen> screen_;
    // Held by reference and used on later clicks, so the services must outlive the sheet.
    AppServices& services_;
    HubSettingsValues values_;
    HubSettingsCallbacks callbacks_;
    SheetCloser<bool> closer_;
    QVBoxLayout* column_;
    HubAnalyticsFilterBar* filterBar_ = nullptr;
    // True from a language click until finishLang, or until it turns out that there is no
    // callback.
    bool langBusy_ = false;
    bool lkAutosave_ = false;
};

}  // namespace

void showHubSettingsSheet(Screen& screen, AppServices& services, HubSettingsValues values,
                          HubSettingsCallbacks callbacks, std::function<void()> done) {
    // When nothing opens, done is not called either, so a caller must not wait for it. The null
    // check protects the text lookups, which dereference copy without asking.
    if (!screen.isMounted() || values.copy == nullptr) {
        return;
    }
    OverlayOptions overlay;
    overlay.placement = OverlayPlacement::bottom;
    overlay.heightFraction = 0.85;
    overlay.dragRange = std::make_pair(0.45, 0.95);
    overlay.darkSurface = false;
    // The lambda is not mutable, so values and callbacks are copied into the content rather than
    // moved out. Screen and services are captured by reference and must still exist when the
    // content is built.
    std::function<QWidget*(const SheetCloser<bool>&)> content =
        [&screen, &services, values = std::move(values),
         callbacks = std::move(callbacks)](const SheetCloser<bool>& closer) -> QWidget* {
        return new HubSettingsContent(screen, services, values, callbacks, closer);
    };
    // The result is ignored: changes have already gone out through the callbacks as they were
    // made, so closing by any route means the same to the caller.
    OverlayRoute* route = openOverlay<bool>(screen, std::move(overlay), content,
                                            [done = std::move(done)](std::optional<bool>) {
                                                if (done) {
                                                    done();
                                                }
                                            });
    if (route != nullptr) {
        // Appended after the panel's own style sheet, because of two rules with equal weight the
        // later one wins. Only the top corners are rounded, since the sheet stands on the bottom
        // edge.
        route->panel()->setStyleSheet(
            route->panel()->styleSheet() +
            QStringLiteral("QFrame#sheetPanel { background-color: #F5F9FC;"
                           " border-top-left-radius: 16px; border-top-right-radius: 16px;"
                           " border-bottom-left-radius: 0; border-bottom-right-radius: 0; }"));
    }
}

}  // namespace korvalt
