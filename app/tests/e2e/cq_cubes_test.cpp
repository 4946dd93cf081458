#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/screens/field/field_screen.h"
#include "app/services/cq01_mastery_record.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "app/views/isom_symbol_thumb.h"
#include "app/views/overlay_host.h"
#include "app/views/screen_stack.h"

namespace korvalt {
namespace {

using e2e::E2eWindow;

// The shipped quiz pack, as a user who knows the symbols knows it: code to English name and back.
struct CqPackNames {
    std::map<std::string, std::string> nameOf;
    std::map<std::string, std::string> codeOf;
};

const CqPackNames& cqPack() {
    static const CqPackNames pack = [] {
        CqPackNames out;
        std::ifstream in(std::string(KORVALT_SOURCE_DIR) +
                         "/assets/scenarios/cq01_quiz_pack_v1.json");
        const auto json = nlohmann::json::parse(in);
        for (const auto& category : json) {
            for (const auto& symbol : category["symbols"]) {
                const auto code = symbol["code"].get<std::string>();
                const auto name = symbol["name_en"].get<std::string>();
                out.nameOf[code] = name;
                out.codeOf[name] = code;
            }
        }
        return out;
    }();
    return pack;
}

// The colour at the centre of a widget as the window shows it now, over what lies behind it.
QColor cqCentreColour(QWidget* w) {
    QWidget* top = w->window();
    const QImage image = top->grab(QRect(w->mapTo(top, QPoint(0, 0)), w->size())).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The code of the symbol picture a tile shows, empty for a blank tile.
QString cqShownCode(QWidget* tile) {
    auto* thumb = tile->findChild<IsomSymbolThumb*>();
    return thumb != nullptr && thumb->isVisible() ? QString::fromStdString(thumb->code())
                                                  : QString();
}

class CqCubesTest : public E2eWindow {
  protected:
    // The cube opened alone from the cube browser, at the 1280 x 720 a small laptop gives.
    void openCube(const QString& id) {
        openWindow();
        window().resize(1280, 720);
        click(find<QPushButton>(QStringLiteral("intent_constructor")));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_") + id)); }));
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] {
            return fieldScreen() != nullptr &&
                   cubeShown().startsWith(QStringLiteral("Browser: ") + id + " ");
        })) << cubeShown().toStdString();
        ui_test::settle();
    }

    void pressTool(const QString& label) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] { return (cell = toolCell(label)) != nullptr; }))
            << label.toStdString();
        click(cell);
    }

    // The text of a visible label, empty when none is shown.
    QString text(const QString& name) const {
        auto* l = find<QLabel>(name);
        return l != nullptr ? l->text() : QString();
    }
    bool waitText(const QString& name, const QString& prefix, int timeoutMs = 5000) {
        const bool ok = waitFor([&] { return text(name).startsWith(prefix); }, timeoutMs);
        if (!ok) {
            ADD_FAILURE() << name.toStdString() << " shows \"" << text(name).toStdString()
                          << "\", not \"" << prefix.toStdString() << "\"; messages: " << shown();
        }
        return ok;
    }
    // Clicks a visible widget by name, then lets the answer reach the screen.
    void press(const QString& name) {
        QWidget* w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = find(name)) != nullptr && w->isEnabled(); }))
            << name.toStdString();
        click(w);
        ui_test::settle();
    }
    // Waits for `message` among the messages shown from `from` on; fails with what was shown.
    void expectMessage(const QString& message, qsizetype from) {
        EXPECT_TRUE(waitForMessage(message, from)) << message.toStdString() << " in " << shown();
    }

    bool nextEnabled() const {
        QWidget* next = barCell(QStringLiteral("next"));
        return next != nullptr && next->isEnabled();
    }

    // With the result shown, Next offers the next cube of the browser.
    void expectNextOffersCubes() {
        ASSERT_TRUE(waitFor([&] { return nextEnabled(); })) << "Next stays disabled; " << shown();
        click(barCell(QStringLiteral("next")));
        EXPECT_TRUE(waitFor([&] {
            auto* heading = find<QLabel>(QStringLiteral("pickerHeading"));
            return heading != nullptr && heading->text() == QStringLiteral("Pick the next cube");
        })) << shown();
    }

  public:
    // How each cube is answered, with its messages on the way.
    void runCq01();
    void runCq02();
    void runCq03();
    void runCq04();
    void runCq05();
    void runCq06();
    void runCq07();
    void runCq08();
    void runCq09();
    void runCq10();
};

// One row per cognitive cube: how it is answered and the closing text its stage shows.
struct CqCubeRow {
    const char* id;
    void (CqCubesTest::*run)();
    const char* doneLabel;
    const char* doneText;
};

void CqCubesTest::runCq01() {
    pressTool(QStringLiteral("Start"));
    ASSERT_TRUE(waitText(QStringLiteral("cq01Status"), QStringLiteral("MCQ · Filled 0 of 42")));
    // The next symbol's picture replaces this one once an answer lands.
    const auto currentCode = [&] {
        auto* card = find(QStringLiteral("cq01Card"));
        auto* thumb = card != nullptr ? card->findChild<IsomSymbolThumb*>() : nullptr;
        return thumb != nullptr ? QString::fromStdString(thumb->code()) : QString();
    };
    // The card names the category in the language shown, not the pack's two-language text.
    EXPECT_FALSE(text(QStringLiteral("cq01Category")).contains(QStringLiteral(" / ")))
        << text(QStringLiteral("cq01Category")).toStdString();
    shot(QStringLiteral("cq_CQ01_question"));
    qsizetype from = messages().size();
    press(QStringLiteral("cq01DontKnow"));
    expectMessage(QStringLiteral("Skip (+error)"), from);
    ASSERT_TRUE(
        waitText(QStringLiteral("cq01Status"), QStringLiteral("MCQ · Filled 0 of 42 · Wrong: 1")));
    for (int answered = 0; answered < 42; ++answered) {
        SCOPED_TRACE(answered);
        QString code;
        ASSERT_TRUE(waitFor([&] {
            code = currentCode();
            return !code.isEmpty() && find(QStringLiteral("cq01Choice0")) != nullptr;
        }));
        const QString name = QString::fromStdString(cqPack().nameOf.at(code.toStdString()));
        QPushButton* pick = nullptr;
        for (int i = 0; i < 4 && pick == nullptr; ++i) {
            auto* b = find<QPushButton>(QStringLiteral("cq01Choice%1").arg(i));
            if (b != nullptr && b->text().trimmed() == name) {
                pick = b;
            }
        }
        ASSERT_NE(pick, nullptr) << "no choice reads " << name.toStdString();
        from = messages().size();
        click(pick);
        expectMessage(QStringLiteral("Correct"), from);
        ASSERT_TRUE(waitFor([&] {
            return text(QStringLiteral("cq01Status"))
                .startsWith(QStringLiteral("MCQ · Filled %1 of 42").arg(answered + 1));
        })) << text(QStringLiteral("cq01Status")).toStdString();
    }
    // 42 right and 1 wrong: 97.7 %, recorded as this run's mastery score.
    expectMessage(QStringLiteral("Score 98 · 2 more ≥90%"), 0);
    EXPECT_EQ(loadCq01MasteryScores(preferences()).size(), 1u);
    // Stored with one decimal.
    EXPECT_DOUBLE_EQ(loadCq01MasteryScores(preferences()).at(0), 97.7);
    // The mastery is not reached with one run: Next waits until "Skip M".
    EXPECT_FALSE(nextEnabled());
    const qsizetype skipFrom = messages().size();
    pressTool(QStringLiteral("Skip M"));
    expectMessage(QStringLiteral("Mastery skipped"), skipFrom);
    EXPECT_TRUE(loadCq01MasterySkipped(preferences()));
}

void CqCubesTest::runCq02() {
    pressTool(QStringLiteral("Start"));
    // The pattern, as the lit cells show it while the status counts down.
    const auto litCells = [&](int n) {
        std::vector<int> lit;
        for (int i = 0; i < n * n; ++i) {
            QWidget* cell = find(QStringLiteral("cq02Cell%1").arg(i));
            if (cell == nullptr) {
                return std::vector<int>{-1};
            }
            const QColor c = cqCentreColour(cell);
            // Lit cells are green; the others a faint white wash on the dark page.
            if (c.green() > 140 && c.red() < 100) {
                lit.push_back(i);
            } else if (std::max({c.red(), c.green(), c.blue()}) > 80) {
                return std::vector<int>{-1};  // still fading
            }
        }
        return lit;
    };
    bool wrongDone = false;
    for (int n = 2; n <= 8;) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(waitText(QStringLiteral("cq02Status"), QStringLiteral("Memorize")));
        std::vector<int> pattern;
        ASSERT_TRUE(waitFor([&] {
            pattern = litCells(n);
            return !pattern.empty() && pattern.front() >= 0 &&
                   find(QStringLiteral("cq02Cell%1").arg(n * n - 1)) != nullptr &&
                   find(QStringLiteral("cq02Cell%1").arg(n * n)) == nullptr;
        })) <<
            [&] {
                std::string out;
                for (int i = 0; i < n * n; ++i) {
                    QWidget* cell = find(QStringLiteral("cq02Cell%1").arg(i));
                    out += cell != nullptr
                               ? cqCentreColour(cell).name(QColor::HexArgb).toStdString()
                               : std::string("none");
                    out += " ";
                }
                return out + text(QStringLiteral("cq02Status")).toStdString();
            }();
        if (n == 2 && !wrongDone) {
            shot(QStringLiteral("cq_CQ02_question"));
        }
        // The pattern goes after its display time and Check is offered.
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("cq02Check")) != nullptr; }));
        const qsizetype from = messages().size();
        if (!wrongDone) {
            // A check of an empty answer is a miss: the same size again.
            press(QStringLiteral("cq02Check"));
            expectMessage(QStringLiteral("Miss · again"), from);
            wrongDone = true;
            continue;
        }
        for (int cell : pattern) {
            press(QStringLiteral("cq02Cell%1").arg(cell));
        }
        press(QStringLiteral("cq02Check"));
        if (n < 8) {
            expectMessage(QStringLiteral("OK · N=%1").arg(n + 1), from);
        } else {
            expectMessage(QStringLiteral("CQ02 done"), from);
        }
        ++n;
    }
}

void CqCubesTest::runCq03() {
    pressTool(QStringLiteral("Start"));
    ASSERT_TRUE(waitText(QStringLiteral("cq03Level"), QStringLiteral("Level 1")));
    shot(QStringLiteral("cq_CQ03_question"));
    // A check before the pieces are in order says so.
    qsizetype from = messages().size();
    press(QStringLiteral("cq03Check"));
    expectMessage(QStringLiteral("Not solved yet"), from);
    static const QRegularExpression shownAs(QStringLiteral("^(\\d+) · (\\d+)°$"));
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(waitText(QStringLiteral("cq03Level"), QStringLiteral("Level %1").arg(level)));
        // Every cell as its tile reads: number and turn.
        const auto read = [&](int i, int* number, int* turn) {
            QWidget* cell = find(QStringLiteral("cq03Cell%1").arg(i));
            const auto m =
                cell != nullptr ? shownAs.match(cell->accessibleName()) : QRegularExpressionMatch();
            *number = m.hasMatch() ? m.captured(1).toInt() : 0;
            *turn = m.hasMatch() ? m.captured(2).toInt() : 0;
            return m.hasMatch();
        };
        int count = 0;
        for (int n = 0, t = 0; read(count, &n, &t);) {
            ++count;
        }
        ASSERT_GT(count, 1);
        for (int target = 0; target < count; ++target) {
            int n = 0;
            int t = 0;
            int at = target;
            for (int i = target; i < count; ++i) {
                ASSERT_TRUE(read(i, &n, &t));
                if (n == target + 1) {
                    at = i;
                    break;
                }
            }
            if (at != target) {
                // Select the cell that holds the piece, then the cell it belongs in: they swap.
                press(QStringLiteral("cq03Cell%1").arg(at));
                press(QStringLiteral("cq03Cell%1").arg(target));
            }
            ASSERT_TRUE(read(target, &n, &t));
            ASSERT_EQ(n, target + 1);
            if (t != 0) {
                press(QStringLiteral("cq03Cell%1").arg(target));
                for (int turns = 0; turns < 4 && t != 0; ++turns) {
                    press(QStringLiteral("cq03Rotate"));
                    ASSERT_TRUE(read(target, &n, &t));
                }
                ASSERT_EQ(t, 0);
                // Selecting it again leaves it selected; a tap on itself puts it down.
                press(QStringLiteral("cq03Cell%1").arg(target));
            }
        }
        from = messages().size();
        press(QStringLiteral("cq03Check"));
        expectMessage(
            level < 5 ? QStringLiteral("OK · L%1").arg(level + 1) : QStringLiteral("CQ03 done"),
            from);
    }
}

void CqCubesTest::runCq04() {
    pressTool(QStringLiteral("Start"));
    bool wrongDone = false;
    for (int leg = 0; leg < 3;) {
        SCOPED_TRACE(leg);
        ASSERT_TRUE(waitText(QStringLiteral("cq04Status"), QStringLiteral("Memorize path")));
        // The path as its cells number it: 1 to 5.
        std::vector<int> path(5, -1);
        ASSERT_TRUE(waitFor([&] {
            std::fill(path.begin(), path.end(), -1);
            for (int i = 0; i < 16; ++i) {
                auto* cell = find<QAbstractButton>(QStringLiteral("cq04Cell%1").arg(i));
                const int k = cell != nullptr ? cell->text().toInt() : 0;
                if (k >= 1 && k <= 5) {
                    path[k - 1] = i;
                }
            }
            return std::find(path.begin(), path.end(), -1) == path.end();
        }));
        if (leg == 0 && !wrongDone) {
            shot(QStringLiteral("cq_CQ04_question"));
        }
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("cq04Check")) != nullptr; }));
        EXPECT_TRUE(text(QStringLiteral("cq04Status")).startsWith("Reproduce in order"));
        const qsizetype from = messages().size();
        if (!wrongDone) {
            // The path in reverse order is a miss and a new path follows.
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                press(QStringLiteral("cq04Cell%1").arg(*it));
            }
            press(QStringLiteral("cq04Check"));
            expectMessage(QStringLiteral("Miss · again"), from);
            wrongDone = true;
            continue;
        }
        for (int cell : path) {
            press(QStringLiteral("cq04Cell%1").arg(cell));
        }
        press(QStringLiteral("cq04Check"));
        expectMessage(leg < 2 ? QStringLiteral("Leg OK") : QStringLiteral("CQ04 done"), from);
        ++leg;
    }
}

void CqCubesTest::runCq05() {
    pressTool(QStringLiteral("Start"));
    bool wrongDone = false;
    for (int round = 0; round < 3;) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(waitText(QStringLiteral("cq05Status"),
                             QStringLiteral("Mark zoomed cells · round %1/3").arg(round + 1)));
        // A new round shows no marks; the round that was missed keeps its number.
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 16; ++i) {
                QWidget* cell = find(QStringLiteral("cq05Cell%1").arg(i));
                if (cell == nullptr || cell->property("marked").toBool()) {
                    return false;
                }
            }
            return true;
        }));
        std::vector<int> zoomed;
        for (int i = 0; i < 16; ++i) {
            QWidget* cell = find(QStringLiteral("cq05Cell%1").arg(i));
            ASSERT_NE(cell, nullptr);
            if (cell->property("zoom").toDouble() > 1.0) {
                zoomed.push_back(i);
            }
        }
        ASSERT_FALSE(zoomed.empty());
        const qsizetype from = messages().size();
        if (!wrongDone) {
            shot(QStringLiteral("cq_CQ05_question"));
            // Every zoomed cell and one more: a miss, and a new round.
            for (int i = 0; i < 16; ++i) {
                if (std::find(zoomed.begin(), zoomed.end(), i) == zoomed.end()) {
                    zoomed.push_back(i);
                    break;
                }
            }
            for (int cell : zoomed) {
                press(QStringLiteral("cq05Cell%1").arg(cell));
            }
            press(QStringLiteral("cq05Check"));
            expectMessage(QStringLiteral("Miss · again"), from);
            wrongDone = true;
            continue;
        }
        for (int cell : zoomed) {
            press(QStringLiteral("cq05Cell%1").arg(cell));
            EXPECT_TRUE(find(QStringLiteral("cq05Cell%1").arg(cell))->property("marked").toBool());
        }
        press(QStringLiteral("cq05Check"));
        expectMessage(round < 2 ? QStringLiteral("Round OK") : QStringLiteral("CQ05 done"), from);
        ++round;
    }
}

void CqCubesTest::runCq06() {
    pressTool(QStringLiteral("Start"));
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    bool wrongDone = false;
    for (int pick = 1; pick <= 6;) {
        SCOPED_TRACE(pick);
        ASSERT_TRUE(waitText(QStringLiteral("cq06Status"),
                             QStringLiteral("Tap source cell · %1/6").arg(pick)));
        auto* sample = find(QStringLiteral("cq06Sample"));
        ASSERT_NE(sample, nullptr);
        const QColor want = cqCentreColour(sample);
        // The cells by how near their colour is to the sample's.
        std::vector<std::pair<int, int>> byDistance;
        for (int i = 0; i < 16; ++i) {
            QWidget* cell = find(QStringLiteral("cq06Cell%1").arg(i));
            ASSERT_NE(cell, nullptr);
            byDistance.emplace_back(distance(cqCentreColour(cell), want), i);
        }
        std::sort(byDistance.begin(), byDistance.end());
        const qsizetype from = messages().size();
        if (!wrongDone) {
            shot(QStringLiteral("cq_CQ06_question"));
            press(QStringLiteral("cq06Cell%1").arg(byDistance.back().second));
            expectMessage(QStringLiteral("Wrong cell"), from);
            wrongDone = true;
            continue;
        }
        // The sample is told apart from every other cell.
        EXPECT_LE(byDistance[0].first, 6) << "no cell has the sample's colour";
        EXPECT_GT(byDistance[1].first, 30)
            << "cells " << byDistance[0].second << " and " << byDistance[1].second
            << " look the same as the sample";
        press(QStringLiteral("cq06Cell%1").arg(byDistance.front().second));
        if (pick == 6) {
            expectMessage(QStringLiteral("CQ06 done"), from);
        }
        ++pick;
    }
}

void CqCubesTest::runCq07() {
    pressTool(QStringLiteral("Start"));
    ASSERT_TRUE(waitText(QStringLiteral("cq07Status"), QStringLiteral("Author: tap 0 cells")));
    // Two points are too few for a pack.
    press(QStringLiteral("cq07Cell0"));
    press(QStringLiteral("cq07Cell14"));
    qsizetype from = messages().size();
    press(QStringLiteral("cq07Seal"));
    expectMessage(QStringLiteral("Need ≥3 points"), from);
    const std::vector<int> points{0, 14, 35};
    press(QStringLiteral("cq07Cell35"));
    ASSERT_TRUE(waitText(QStringLiteral("cq07Status"), QStringLiteral("Author: tap 3 cells")));
    shot(QStringLiteral("cq_CQ07_question"));
    from = messages().size();
    press(QStringLiteral("cq07Seal"));
    expectMessage(QStringLiteral("Pack ready — Run"), from);
    ASSERT_TRUE(waitText(QStringLiteral("cq07Status"), QStringLiteral("Pack 3 pts — Run")));
    press(QStringLiteral("cq07Run"));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(waitText(QStringLiteral("cq07Status"),
                             QStringLiteral("Find: P%1 · %2/3").arg(k + 1).arg(k + 1)));
        from = messages().size();
        if (k == 0) {
            // A cell far from P1 is a miss.
            press(QStringLiteral("cq07Cell21"));
            expectMessage(QStringLiteral("Miss"), from);
            from = messages().size();
        }
        press(QStringLiteral("cq07Cell%1").arg(points[k]));
    }
    EXPECT_TRUE(waitFor([&] {
        return messages().indexOf(QRegularExpression(QStringLiteral("^CQ07 done · \\d+$")), from) >=
               0;
    })) << shown();
}

void CqCubesTest::runCq08() {
    pressTool(QStringLiteral("Start"));
    static const QRegularExpression prompt(QStringLiteral("^Find: (.+) · ✓(\\d+) ✗(\\d+)$"));
    bool wrongDone = false;
    for (int hits = 0; hits < 12;) {
        SCOPED_TRACE(hits);
        QRegularExpressionMatch m;
        ASSERT_TRUE(waitFor([&] {
            m = prompt.match(text(QStringLiteral("cq08Prompt")));
            return m.hasMatch() && m.captured(2).toInt() == hits;
        })) << text(QStringLiteral("cq08Prompt")).toStdString();
        const std::string code = cqPack().codeOf.at(m.captured(1).toStdString());
        const qsizetype from = messages().size();
        if (!wrongDone) {
            // The legend's columns are headed in English, the number first.
            EXPECT_EQ(text(QStringLiteral("cq08Heading0")), QStringLiteral("1 Landforms"));
            shot(QStringLiteral("cq_CQ08_question"));
            const std::string other = code == "102" ? "103" : "102";
            press(QStringLiteral("cq08Tile_") + QString::fromStdString(other));
            expectMessage(QStringLiteral("Wrong"), from);
            wrongDone = true;
            continue;
        }
        // The legend scrolls: the tile is brought into view as a user would scroll to it.
        auto* tile = window().findChild<QWidget*>(QStringLiteral("cq08Tile_") +
                                                  QString::fromStdString(code));
        ASSERT_NE(tile, nullptr) << code;
        auto* legend = find<QScrollArea>(QStringLiteral("cq08Legend"));
        ASSERT_NE(legend, nullptr);
        legend->ensureWidgetVisible(tile);
        ui_test::settle();
        click(tile);
        expectMessage(QStringLiteral("Correct"), from);
        ++hits;
    }
}

void CqCubesTest::runCq09() {
    pressTool(QStringLiteral("Start"));
    bool wrongDone = false;
    for (int n = 2; n <= 5;) {
        SCOPED_TRACE(n);
        // The set, as its cells show it while it is on show.
        std::map<int, QString> set;
        ASSERT_TRUE(waitFor([&] {
            set.clear();
            if (find(QStringLiteral("cq09Cell%1").arg(n * n - 1)) == nullptr ||
                find(QStringLiteral("cq09Tray")) != nullptr) {
                return false;
            }
            for (int i = 0; i < n * n; ++i) {
                const QString code = cqShownCode(find(QStringLiteral("cq09Cell%1").arg(i)));
                if (!code.isEmpty()) {
                    set[i] = code;
                }
            }
            return static_cast<int>(set.size()) == n;
        }));
        if (n == 2 && !wrongDone) {
            shot(QStringLiteral("cq_CQ09_question"));
        }
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("cq09Check")) != nullptr; }));
        EXPECT_TRUE(text(QStringLiteral("cq09Prompt")).startsWith("Reproduce") ||
                    text(QStringLiteral("cq09Status")).startsWith("Reproduce"));
        const qsizetype from = messages().size();
        if (!wrongDone) {
            press(QStringLiteral("cq09Check"));
            expectMessage(QStringLiteral("Miss · again"), from);
            wrongDone = true;
            continue;
        }
        if (n == 2) {
            shot(QStringLiteral("cq_CQ09_reproduce"));
        }
        for (const auto& [cell, code] : set) {
            press(QStringLiteral("cq09Tray_") + code);
            press(QStringLiteral("cq09Cell%1").arg(cell));
            EXPECT_EQ(cqShownCode(find(QStringLiteral("cq09Cell%1").arg(cell))), code);
        }
        press(QStringLiteral("cq09Check"));
        expectMessage(n < 5 ? QStringLiteral("OK · N=%1").arg(n + 1) : QStringLiteral("CQ09 done"),
                      from);
        ++n;
    }
}

void CqCubesTest::runCq10() {
    pressTool(QStringLiteral("Start"));
    static const QRegularExpression prompt(QStringLiteral("^Find “(.+)” in the grid$"));
    bool wrongDone = false;
    qsizetype from = messages().size();
    for (int answered = 0; answered < 100; ++answered) {
        if (waitFor([&] { return find(QStringLiteral("cq10Done")) != nullptr; }, 0)) {
            break;
        }
        QRegularExpressionMatch m;
        ASSERT_TRUE(waitFor([&] {
            m = prompt.match(text(QStringLiteral("cq10Prompt")));
            return m.hasMatch();
        })) << text(QStringLiteral("cq10Prompt")).toStdString();
        const QString code =
            QString::fromStdString(cqPack().codeOf.at(m.captured(1).toStdString()));
        int at = -1;
        int empty = -1;
        for (int i = 0; i < 25; ++i) {
            QWidget* cell = find(QStringLiteral("cq10Cell%1").arg(i));
            if (cell == nullptr) {
                break;
            }
            const QString shownCode = cqShownCode(cell);
            if (shownCode == code) {
                at = i;
            } else if (shownCode.isEmpty() && empty < 0) {
                empty = i;
            }
        }
        ASSERT_GE(at, 0) << "the grid lacks " << code.toStdString();
        from = messages().size();
        if (!wrongDone && empty >= 0) {
            shot(QStringLiteral("cq_CQ10_question"));
            press(QStringLiteral("cq10Cell%1").arg(empty));
            expectMessage(QStringLiteral("Wrong"), from);
            wrongDone = true;
            from = messages().size();
        }
        press(QStringLiteral("cq10Cell%1").arg(at));
        expectMessage(QStringLiteral("Correct"), from);
    }
    EXPECT_TRUE(wrongDone);
    ASSERT_NE(find(QStringLiteral("cq10Done")), nullptr) << shown();
}

// CQ01 in matching mode: each batch's pictures paired with their names; a batch with two names
// swapped is "Some wrong" and keeps those two to pair again, the run ends with its error rate
// and its mastery score is recorded.
TEST_F(CqCubesTest, Cq01MatchingPairsEveryBatchToTheResult) {
    openCube(QStringLiteral("CQ01"));
    press(QStringLiteral("cq01ChipMatching"));
    pressTool(QStringLiteral("Start"));
    ASSERT_TRUE(
        waitText(QStringLiteral("cq01Status"), QStringLiteral("Matching · Filled 0 of 42")));
    static const QRegularExpression tileName(QStringLiteral("^cq01Tile_(.+)$"));
    // The whole batch is seen at once in the window a 1280 x 720 screen gives: no tile is cut by
    // the grid.
    window().resize(1280, 690);
    {
        // The stage may be built anew while events run: the grid is looked up after they have.
        ui_test::settle();
        auto* grid = find<QScrollArea>(QStringLiteral("cq01Batch"));
        ASSERT_NE(grid, nullptr);
        const QRect view(grid->viewport()->mapToGlobal(QPoint(0, 0)), grid->viewport()->size());
        int seen = 0;
        for (QWidget* tile : window().findChildren<QWidget*>(tileName)) {
            if (tile->isVisible()) {
                ++seen;
                const QRect at(tile->mapToGlobal(QPoint(0, 0)), tile->size());
                EXPECT_TRUE(view.contains(at))
                    << tile->objectName().toStdString() << " is cut by the batch grid";
            }
        }
        EXPECT_EQ(seen, 4);
        // The names' scroll bar is drawn for the dark page, not as white boxes.
        auto* names = find<QScrollArea>(QStringLiteral("cq01Names"));
        ASSERT_NE(names, nullptr);
        if (names->verticalScrollBar()->isVisible()) {
            const QImage bar = names->verticalScrollBar()->grab().toImage();
            int white = 0;
            for (int y = 0; y < bar.height(); ++y) {
                for (int x = 0; x < bar.width(); ++x) {
                    const QColor c = bar.pixelColor(x, y);
                    white += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
                }
            }
            EXPECT_EQ(white, 0) << "white pixels in the names' scroll bar";
        }
    }
    const auto batch = [&] {
        QStringList codes;
        for (QWidget* tile : window().findChildren<QWidget*>(tileName)) {
            if (tile->isVisible()) {
                codes << tileName.match(tile->objectName()).captured(1);
            }
        }
        codes.sort();
        return codes;
    };
    const auto pair = [&](const QString& code, const QString& name) {
        press(QStringLiteral("cq01Tile_") + code);
        QPushButton* row = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (int i = 0; i < 4 && row == nullptr; ++i) {
                auto* b = find<QPushButton>(QStringLiteral("cq01Name%1").arg(i));
                if (b != nullptr && b->isEnabled() && b->text().trimmed() == name) {
                    row = b;
                }
            }
            return row != nullptr;
        })) << "no name row reads "
            << name.toStdString();
        click(row);
        ui_test::settle();
    };
    const auto nameOf = [](const QString& code) {
        return QString::fromStdString(cqPack().nameOf.at(code.toStdString()));
    };
    bool wrongDone = false;
    for (int round = 0; round < 30 && find(QStringLiteral("cq01Done")) == nullptr; ++round) {
        SCOPED_TRACE(round);
        QStringList codes;
        ASSERT_TRUE(waitFor([&] { return !(codes = batch()).isEmpty(); }));
        // Check stays off until every picture of a new batch has a name; the wrong pairs of a
        // checked batch stay shown, so it is on again at once.
        EXPECT_EQ(find<QPushButton>(QStringLiteral("cq01Check"))->isEnabled(), round == 1);
        const qsizetype from = messages().size();
        if (!wrongDone && codes.size() >= 2) {
            pair(codes[0], nameOf(codes[1]));
            pair(codes[1], nameOf(codes[0]));
            for (int i = 2; i < codes.size(); ++i) {
                pair(codes[i], nameOf(codes[i]));
            }
            shot(QStringLiteral("cq_CQ01_matching"));
            press(QStringLiteral("cq01Check"));
            expectMessage(QStringLiteral("Some wrong"), from);
            // The two wrong pictures stay to be paired again.
            ASSERT_TRUE(waitFor([&] {
                return batch() == (QStringList{codes[0], codes[1]});
            })) << batch().join(' ').toStdString();
            wrongDone = true;
            continue;
        }
        for (const QString& code : codes) {
            pair(code, nameOf(code));
        }
        press(QStringLiteral("cq01Check"));
        EXPECT_TRUE(waitFor([&] {
            return messages().indexOf(QStringLiteral("Correct"), from) >= 0 ||
                   messages().indexOf(QStringLiteral("Done"), from) >= 0;
        })) << shown();
    }
    ASSERT_TRUE(waitText(QStringLiteral("cq01Done"), QStringLiteral("Done · error 4.5%")));
    // 42 known and 2 errors: 95.45, said without decimals.
    expectMessage(QStringLiteral("Score 95 · 2 more ≥90%"), 0);
    EXPECT_EQ(loadCq01MasteryScores(preferences()).size(), 1u);
    shot(QStringLiteral("cq_CQ01_matching_result"));
    EXPECT_TRUE(warnings().unexpected().empty());
}

// The cognitive route S12 from the hub: CQ07 answered to its result, whose score the message
// tells; a cognitive cube is done by its result, so the route goes on to CQ04 by itself, and the
// progress is kept: back at the hub, Continue opens the route again on CQ04.
TEST_F(CqCubesTest, RouteGoesOnFromItsResultAndContinuesFromTheHub) {
    openWindow();
    window().resize(1280, 720);
    click(find<QPushButton>(QStringLiteral("intent_tests")));
    QWidget* tile = nullptr;
    ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_S12"))); }));
    click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
    ASSERT_TRUE(waitFor([&] {
        return fieldScreen() != nullptr && cubeShown().contains(QStringLiteral("CQ07"));
    })) << cubeShown().toStdString();
    EXPECT_FALSE(nextEnabled()) << "Next before the test was run";
    runCq07();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return cubeShown().contains(QStringLiteral("CQ04")); }))
        << cubeShown().toStdString();
    EXPECT_TRUE(waitText(QStringLiteral("cq04Hint"), QStringLiteral("Start — show corridor")));
    shot(QStringLiteral("cq_route_S12_next"));

    click(find(QStringLiteral("exitCell")));
    ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    QPushButton* resume = nullptr;
    ASSERT_TRUE(waitFor([&] {
        resume = find<QPushButton>(QStringLiteral("continueCard"));
        return resume != nullptr && resume->text().contains(QStringLiteral("S12"));
    })) << (resume != nullptr ? resume->text().toStdString() : std::string("no card"));
    click(resume);
    EXPECT_TRUE(waitFor([&] {
        return fieldScreen() != nullptr && cubeShown().contains(QStringLiteral("CQ04"));
    })) << cubeShown().toStdString();
    EXPECT_TRUE(warnings().unexpected().empty());
}

class CqCubeCase : public CqCubesTest, public ::testing::WithParamInterface<CqCubeRow> {};

// Each cognitive cube, opened from the cube browser and started from the toolbar, answered on
// its own stage widgets through a wrong answer and then to its end: the stage shows its closing
// text, and Next then offers the next cube.
TEST_P(CqCubeCase, AnsweredToItsResult) {
    const CqCubeRow row = GetParam();
    const QString id = QString::fromLatin1(row.id);
    openCube(id);
    ASSERT_FALSE(nextEnabled()) << "Next before the test was run";
    (this->*row.run)();
    if (HasFatalFailure()) {
        shot(QStringLiteral("cq_") + id + QStringLiteral("_failed"));
        return;
    }
    EXPECT_TRUE(waitFor([&] {
        return text(QString::fromLatin1(row.doneLabel))
            .contains(QRegularExpression(QString::fromUtf8(row.doneText)));
    })) << text(QString::fromLatin1(row.doneLabel)).toStdString();
    shot(QStringLiteral("cq_") + id + QStringLiteral("_result"));
    expectNextOffersCubes();
    EXPECT_TRUE(warnings().unexpected().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cube, CqCubeCase,
    ::testing::Values(
        CqCubeRow{"CQ01", &CqCubesTest::runCq01, "cq01Done", "^Done · error 2\\.3%\nPress Next$"},
        CqCubeRow{"CQ02", &CqCubesTest::runCq02, "cq02Done", "^Done · achieved N=8\nNext$"},
        CqCubeRow{"CQ03", &CqCubesTest::runCq03, "cq03Done", "^Done · level 5\nNext$"},
        CqCubeRow{"CQ04", &CqCubesTest::runCq04, "cq04Done", "^Done · legs 3 · errors 1\nNext$"},
        CqCubeRow{"CQ05", &CqCubesTest::runCq05, "cq05Done", "^Done · errors 1\nNext$"},
        CqCubeRow{"CQ06", &CqCubesTest::runCq06, "cq06Done", "^Done · 6/6 · errors 1\nNext$"},
        CqCubeRow{"CQ07", &CqCubesTest::runCq07, "cq07Status", "^Done · score \\d+$"},
        CqCubeRow{"CQ08", &CqCubesTest::runCq08, "cq08Done", "^Done · accuracy 92%$"},
        CqCubeRow{"CQ09", &CqCubesTest::runCq09, "cq09Done", "^Done · N=5$"},
        CqCubeRow{"CQ10", &CqCubesTest::runCq10, "cq10Done", "^Done$"}),
    [](const ::testing::TestParamInfo<CqCubeRow>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace korvalt
