#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "activity_files/models/raw_activity.h"
#include "base/enum_names.h"

namespace korvalt {

// The order is the dispatch order of the readers.
enum class ActivityFileFormat { gpx, tcx, fit, csv, geojson };

template <>
struct EnumTraits<ActivityFileFormat> {
    static constexpr std::string_view typeName = "ActivityFileFormat";
    static constexpr std::array<std::string_view, 5> names{"gpx", "tcx", "fit", "csv", "geojson"};
};

enum class ParseSeverity { info, warning, error };

template <>
struct EnumTraits<ParseSeverity> {
    static constexpr std::string_view typeName = "ParseSeverity";
    static constexpr std::array<std::string_view, 3> names{"info", "warning", "error"};
};

// Where in the file a diagnostic points.
struct ParseNodeReference {
    std::string path{};          // dotted, beginning with the format's name: "gpx.trk.trkseg.trkpt"
    std::optional<int> index{};  // 0-based among like elements
    std::optional<std::string> description{};

    friend bool operator==(const ParseNodeReference&, const ParseNodeReference&) = default;
};

// One finding of a reader.
struct ParseDiagnostic {
    ParseSeverity severity = ParseSeverity::info;
    std::string code{};  // dotted, lower case, first component the format or "parser"
    std::string message{};
    std::optional<ParseNodeReference> node{};
    std::optional<std::string> hint{};  // FIT reader only
    std::optional<int> hintKind{};      // 0 to 3, with `hint`

    friend bool operator==(const ParseDiagnostic&, const ParseDiagnostic&) = default;
};

// Counts the error diagnostics of a list it holds its own copy of.
class DiagnosticsFormatter {
  public:
    explicit DiagnosticsFormatter(std::vector<ParseDiagnostic> diagnostics)
        : diagnostics_(std::move(diagnostics)) {}

    // The number of diagnostics of severity error.
    int count() const;
    bool hasErrors() const { return count() > 0; }

  private:
    std::vector<ParseDiagnostic> diagnostics_{};
};

bool hasErrorDiagnostics(const std::vector<ParseDiagnostic>& diagnostics);

// What every reader returns.
struct ActivityParseResult {
    RawActivity activity;
    std::vector<ParseDiagnostic> diagnostics{};  // in the reader's order
};

// What ActivityFiles::load returns.
struct ActivityLoadResult {
    RawActivity activity;
    std::vector<ParseDiagnostic> diagnostics{};
    ActivityFileFormat format = ActivityFileFormat::gpx;
    std::string source = "bytes";

    // True when at least one diagnostic is an error.
    bool hasErrors() const { return hasErrorDiagnostics(diagnostics); }
};

}  // namespace korvalt
