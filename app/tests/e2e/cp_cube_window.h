#pragma once

// What the map-plan cube tests share: the window, the ways a user reaches a cube (a scenario's
// tile, the cube browser's tile, a pick between parallel cubes), the map and the course placed by
// presses on the map stage, and colour counts over grabs of it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <filesystem>

#include "app/field/map_view.h"
#include "app/scenario/marking_session.h"
#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"

namespace korvalt::e2e {

// The course the cube tests place on the 800 x 600 map of E2eWindow::drawMapJpeg: the start low
// on the left, a control above it, the finish on the right.
inline constexpr Pixel kCpStart{150, 450};
inline constexpr Pixel kCpControl{250, 250};
inline constexpr Pixel kCpFinish{600, 300};

using CpPixelTest = bool (*)(const QColor&);

// Pixels of `image` within `area` that pass `test`.
inline int cpColourPixels(const QImage& image, const QRect& area, CpPixelTest test) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.valid(x, y) && test(image.pixelColor(x, y))) {
                ++count;
            }
        }
    }
    return count;
}

// The red of the marking runs' mark squares (0xE53935).
inline bool cpMarkRed(const QColor& c) {
    return c.red() > 200 && c.green() > 35 && c.green() < 90 && c.blue() > 35 && c.blue() < 90;
}

// Pixels that differ between two grabs of the same size within `area`.
inline int cpChangedPixels(const QImage& a, const QImage& b, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.valid(x, y) && b.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) {
                ++count;
            }
        }
    }
    return count;
}

class CpCubeWindow : public E2eWindow {
  protected:
    const FieldSession& session() const { return fieldScreen()->controller().session(); }

    QWidget* stage() const { return find(QStringLiteral("mapStage")); }

    QPoint stagePoint(const Pixel& image) const {
        QWidget* w = stage();
        const StageOffset at =
            imageToStage(session().map, image, {double(w->width()), double(w->height())});
        return {static_cast<int>(std::lround(at.dx)), static_cast<int>(std::lround(at.dy))};
    }

    QImage stageImage() const {
        return stage()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    void pressMap(const Pixel& image) {
        QWidget* w = stage();
        ASSERT_NE(w, nullptr) << "no map stage";
        QTest::mouseClick(w, Qt::LeftButton, {}, stagePoint(image));
        ui_test::settle();
    }

    // A drag with the left button held from one image pixel to another.
    void dragMap(const Pixel& from, const Pixel& to) {
        QWidget* w = stage();
        ASSERT_NE(w, nullptr) << "no map stage";
        const QPoint a = stagePoint(from);
        const QPoint b = stagePoint(to);
        QTest::mousePress(w, Qt::LeftButton, {}, a);
        for (int i = 1; i <= 8; ++i) {
            QTest::mouseMove(w, a + (b - a) * i / 8);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, b);
        ui_test::settle();
    }

    // A mouse drag that carries the placement tip (drawn as the arrow) to an image pixel: it
    // moves by the pointer's movement, wherever the drag starts.
    void dragTipTo(const Pixel& to) {
        ASSERT_TRUE(session().map.tip.has_value());
        const Pixel tip = *session().map.tip;
        QWidget* w = stage();
        const QPoint a = stagePoint(tip);
        const QPoint b = stagePoint(to);
        ASSERT_GE((b - a).manhattanLength(), 30) << "too short a drag";
        QTest::mousePress(w, Qt::LeftButton, {}, a);
        QTest::mouseMove(w, b);
        QTest::mouseRelease(w, Qt::LeftButton, {}, b);
        ui_test::settle();
        ASSERT_NEAR(session().map.tip->x, to.x, 2.0);
        ASSERT_NEAR(session().map.tip->y, to.y, 2.0);
    }

    void tapTool(const QString& label) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (cell = toolCell(label)) != nullptr && cell->isEnabled();
        })) << "no tool cell "
            << label.toStdString() << "; messages: " << shown();
        click(cell);
    }

    // Taps a tool and waits for the message it should show.
    void tapToolFor(const QString& label, const QString& message) {
        const qsizetype from = messages().size();
        tapTool(label);
        ASSERT_TRUE(waitForMessage(message, from))
            << label.toStdString() << " did not say " << message.toStdString() << "; " << shown();
    }

    // A press that moves the tip, then a tool, then the message it shows.
    void placeAt(const Pixel& at, const QString& label, const QString& message) {
        const qsizetype from = messages().size();
        pressMap(at);
        tapTool(label);
        ASSERT_TRUE(waitForMessage(message, from))
            << label.toStdString() << " did not say " << message.toStdString() << "; " << shown();
    }

    void waitForCube(const QString& id) {
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr && cubeShown() == id; }))
            << "on " << cubeShown().toStdString() << " not " << id.toStdString() << "; " << shown();
    }

    // A scenario started from its tile under an intent of the hub (the home-maps one unless
    // told).
    void startMapScenario(const QString& id, const QString& intent = QStringLiteral("homeMaps")) {
        click(find<QPushButton>(QStringLiteral("intent_") + intent));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("scenarioTile_") + id)); }))
            << id.toStdString();
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] { return fieldScreen() != nullptr; }));
    }

    // A cube started alone from its tile in the cube browser.
    void startBrowserCube(const QString& id) {
        click(find<QPushButton>(QStringLiteral("intent_constructor")));
        QWidget* tile = nullptr;
        ASSERT_TRUE(waitFor([&] { return (tile = find(QStringLiteral("cubeTile_") + id)); }))
            << id.toStdString();
        click(tile->findChild<QToolButton*>(QStringLiteral("tileStart")));
        ASSERT_TRUE(waitFor([&] {
            return fieldScreen() != nullptr &&
                   cubeShown().startsWith(QStringLiteral("Browser: ") + id + " ");
        })) << cubeShown().toStdString();
    }

    // A picture picked with File, whichever cube offers it.
    void loadMapByFile() {
        const std::filesystem::path picture = root() / "pictures" / "forest.jpg";
        drawMapJpeg(picture);
        const qsizetype from = messages().size();
        tapTool(QStringLiteral("File"));
        answerFileDialog(picture);
        ASSERT_TRUE(waitForMessage(QStringLiteral("Map loaded from file"), from)) << shown();
        ASSERT_TRUE(waitFor([&] { return stage() != nullptr; }));
    }

    // CP01 of a chain: its map by File; the chain goes on to `next` by itself.
    void chainMap(const QString& next) {
        waitForCube(QStringLiteral("CP01"));
        shot(QStringLiteral("cp_CP01_main"));
        loadMapByFile();
        waitForCube(next);
    }

    // Start, one control and the finish, each put under the tip by a press.
    void placeCourse() {
        placeAt(kCpStart, QStringLiteral("Start"), QStringLiteral("Start fixed"));
        placeAt(kCpControl, QStringLiteral("Control"), QStringLiteral("Control 1"));
        placeAt(kCpFinish, QStringLiteral("Finish"), QStringLiteral("Finish marked"));
    }

    // The marking runner (CP16, CP18) set going by a press; at the control it waits, and a press
    // beside the control marks it. With the whole map in view instead of the fog, the red square
    // stands where the user pressed.
    void markTheControl(const QString& shotName) {
        ASSERT_TRUE(waitFor([&] { return session().modes.marking != nullptr; })) << shown();
        pressMap({700, 100});
        ASSERT_TRUE(waitFor([&] { return session().modes.marking->awaitingIndex().has_value(); }))
            << shown();
        const Pixel guess{kCpControl.x + 30, kCpControl.y + 20};
        const qsizetype from = messages().size();
        pressMap(guess);
        ASSERT_TRUE(waitFor([&] {
            return messages().mid(from).filter(QStringLiteral("Marked KP1 · Δ")).size() == 1;
        })) << "the press placed no mark; messages: "
            << shown();
        tapTool(QStringLiteral("View"));
        const QRect square(stagePoint(guess) - QPoint(14, 14), QSize(29, 29));
        EXPECT_GT(cpColourPixels(stageImage(), square, cpMarkRed), 20);
        shot(shotName);
    }

    // Types into the visible line edit `name` in place of its text.
    void typeInto(const QString& name, const QString& text) {
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitFor([&] { return (field = find<QLineEdit>(name)) != nullptr; }))
            << name.toStdString() << "; " << shown();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        ui_test::settle();
    }

    void clickNamed(const QString& name) {
        QWidget* w = nullptr;
        ASSERT_TRUE(waitFor([&] { return (w = find(name)) != nullptr && w->isEnabled(); }))
            << name.toStdString() << "; " << shown();
        click(w);
    }
};

}  // namespace korvalt::e2e
