/*
 * Finds error entries in a diagnostic list: hasErrorDiagnostics can stop at the first one, while
 * count goes through the whole list, and infos and warnings affect neither.
 */
#include "activity_files/parse/parse_result.h"

#include <algorithm>

namespace korvalt {

int DiagnosticsFormatter::count() const {
    return static_cast<int>(
        std::count_if(diagnostics_.begin(), diagnostics_.end(),
                      [](const auto& d) { return d.severity == ParseSeverity::error; }));
}

bool hasErrorDiagnostics(const std::vector<ParseDiagnostic>& diagnostics) {
    return std::any_of(diagnostics.begin(), diagnostics.end(),
                       [](const auto& d) { return d.severity == ParseSeverity::error; });
}

}  // namespace korvalt
