#pragma once

// What the CF and CE cube runs share: starting an entry from its hub tile, the command row of
// the top bar, the messages shown and the sheets that open over the field screen.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/screens/field/field_screen.h"
#include "app/tests/e2e/e2e_window.h"
#include "app/tests/support/ui_test_harness.h"
#include "base/atomic_file_writer.h"

namespace korvalt::e2e {

class CfCeDriver : public E2eWindow {
  protected:
    const FieldSession& session() const { return fieldScreen()->controller().session(); }

    void exitField() {
        click(barCell(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return hubShown(); })) << shown();
    }

    // The labels of the command row as the top bar shows them now.
    QStringList toolLabels() const {
        QStringList labels;
        static const QRegularExpression toolName(QStringLiteral("^tool\\d+$"));
        for (QWidget* cell : window().findChildren<QWidget*>(toolName)) {
            if (cell->isVisible()) {
                labels << cell->accessibleName();
            }
        }
        return labels;
    }

    // A command of the top bar's row, waited for until it takes taps.
    void tool(const QString& label) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] {
            return (cell = toolCell(label)) != nullptr && cell->isEnabled();
        })) << label.toStdString()
            << " not offered; row: " << toolLabels().join(QLatin1Char(',')).toStdString()
            << "; messages: " << shown();
        click(cell);
    }

    // Runs a command and waits for the message it shows.
    void toolSays(const QString& label, const QString& message) {
        const qsizetype from = messages().size();
        tool(label);
        ASSERT_TRUE(waitForMessage(message, from))
            << label.toStdString() << " did not say " << message.toStdString() << "; shown "
            << shown();
    }

    void next(const QString& cube) {
        QWidget* cell = nullptr;
        ASSERT_TRUE(waitFor([&] {
            cell = barCell(QStringLiteral("next"));
            return cell != nullptr && cell->isEnabled();
        })) << "Next takes no tap on "
            << cubeShown().toStdString() << "; messages: " << shown();
        click(cell);
        ASSERT_TRUE(waitFor([&] { return cubeShown() == cube; }))
            << "after Next: " << cubeShown().toStdString() << " | " << shown();
    }

    // A visible push button of a dialog over the window, by its text.
    QAbstractButton* dialogButton(const QString& text) const {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) {
                continue;
            }
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && b->text() == text) {
                    return b;
                }
            }
        }
        return nullptr;
    }

    QAbstractButton* waitForButton(const QString& text) {
        QAbstractButton* b = nullptr;
        EXPECT_TRUE(waitFor([&] { return (b = dialogButton(text)) != nullptr; }))
            << "no button " << text.toStdString() << "; messages: " << shown();
        return b;
    }

    // Text of every visible label of the sheet or dialog named `name`.
    QStringList labelsOf(const QString& name) const {
        QStringList out;
        if (QWidget* w = find(name)) {
            for (QLabel* l : w->findChildren<QLabel*>()) {
                if (l->isVisible() && !l->text().isEmpty()) {
                    out << l->text();
                }
            }
        }
        return out;
    }

    // Memorial places as the phone leaves them in the local catalogue, at pixels of the
    // picture E2eWindow draws taken north up at one pixel a metre.
    void writeMemorialCatalogue(const std::vector<std::pair<const char*, Pixel>>& places) {
        nlohmann::json items = nlohmann::json::array();
        int n = 0;
        for (const auto& [name, at] : places) {
            const double metresPerDegLat = 111195.0;
            const double metresPerDegLon = metresPerDegLat * std::cos(59.33 * M_PI / 180.0);
            items.push_back({{"id", "m-" + std::to_string(++n)},
                             {"name", name},
                             {"lat", 59.33 + (300.0 - at.y) / metresPerDegLat},
                             {"lon", 18.06 + (at.x - 400.0) / metresPerDegLon},
                             {"accuracyM", 3.0}});
        }
        const std::filesystem::path file =
            folders().documents() / "korvalt" / "memorials" / "catalog.json";
        std::filesystem::create_directories(file.parent_path());
        writeFileAtomically(file, nlohmann::json{{"items", items}}.dump(1));
    }

    // A GPX run through the hub's exchange sheet, applied to what the hub continues.
    void importRun(const std::filesystem::path& gpx) {
        click(find<QPushButton>(QStringLiteral("exchangeButton")));
        click(find<QPushButton>(QStringLiteral("importRow")));
        answerFileDialog(gpx);
        QWidget* sheet = nullptr;
        ASSERT_TRUE(waitFor([&] { return (sheet = find(QStringLiteral("metricImportSheet"))); }))
            << shown();
        click(ui_test::findByName<QPushButton>(sheet, QStringLiteral("applyButton")));
    }
};

}  // namespace korvalt::e2e
