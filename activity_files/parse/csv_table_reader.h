#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvalt {

// Splits CSV text into records, one at a time, in the dialect of activity tables: fields are
// separated by a separator of one or more characters; records end at CR LF, CR or LF; a field
// that begins with a double quote runs to a double quote followed by the separator, a line
// break or the end, with "" standing for one quote and any other quote kept; fields are neither
// trimmed nor converted.
class CsvTableReader {
  public:
    CsvTableReader(std::string_view text, std::string separator)
        : text_(text), separator_(std::move(separator)) {}

    // Reads the next record into `fields`; false when the text is used up. A final line break
    // adds no empty record; an empty line in the middle is a record of one empty field.
    bool next(std::vector<std::string>& fields);

  private:
    bool atSeparator(std::size_t pos) const;
    bool atLineBreak(std::size_t pos) const {
        return pos < text_.size() && (text_[pos] == '\n' || text_[pos] == '\r');
    }
    // Moves past the line break at `pos_`, a CR LF pair counting as one.
    void skipLineBreak();

    std::string_view text_;
    std::string separator_;
    std::size_t pos_ = 0;
};

// The separator of a text without a "sep=" line: the candidate of ",", ";", tab and "|" that
// scores highest over the first ten lines (k occurrences in a line add k, and 2 more when k
// equals the count of the previous line that had it), the earlier on a tie; "," when none
// occurs.
std::string detectCsvSeparator(std::string_view text);

}  // namespace korvalt
