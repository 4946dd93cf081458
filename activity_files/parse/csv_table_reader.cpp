/*
 * Cuts delimited text into records with one forward cursor and guesses the separator when none was
 * declared. Each call to next resumes where the last one stopped, so records come in text order
 * and the cursor is the sole state between calls. Fields are built from an optional quoted part
 * followed by plain text, and the two boundary tests decide where both parts end.
 * detectCsvSeparator is independent of the reader and scans the text itself, ignoring quotes.
 */
#include "activity_files/parse/csv_table_reader.h"

#include <array>

namespace korvalt {

// An empty separator compares equal at every position, and next would then stop without moving on.
// The comparison is cut at the end of the text, so a partial separator there does not match.
bool CsvTableReader::atSeparator(std::size_t pos) const {
    return text_.compare(pos, separator_.size(), separator_) == 0 && !separator_.empty();
}

// Reads text_[pos_] unchecked, so call it only after atLineBreak(pos_) has held.
void CsvTableReader::skipLineBreak() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') {
        pos_ += 2;
    } else {
        ++pos_;
    }
}

bool CsvTableReader::next(std::vector<std::string>& fields) {
    fields.clear();
    if (pos_ >= text_.size()) {
        return false;
    }
    std::string field;
    while (true) {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            ++pos_;
            // Quoted: runs to a quote that closes it; separators and line breaks belong to it.
            while (pos_ < text_.size()) {
                const char c = text_[pos_];
                if (c == '"') {
                    // The doubled quote is tested before the closing one. In "a""b", the middle
                    // pair gives one quote and the field goes on as a"b.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                        field.push_back('"');
                        pos_ += 2;
                        continue;
                    }
                    if (pos_ + 1 == text_.size() || atSeparator(pos_ + 1) ||
                        atLineBreak(pos_ + 1)) {
                        ++pos_;
                        break;
                    }
                }
                // A quote followed by anything else lands here and stays in the field. Without a
                // closing quote, the field runs to the end of the text.
                field.push_back(c);
                ++pos_;
            }
        }
        // Unquoted text, or whatever follows a closing quote, up to a separator or line break.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !atLineBreak(pos_) && !atSeparator(pos_)) {
            ++pos_;
        }
        field.append(text_.substr(start, pos_ - start));
        fields.push_back(std::move(field));
        field.clear();
        if (pos_ >= text_.size()) {
            return true;
        }
        if (atLineBreak(pos_)) {
            skipLineBreak();
            return true;
        }
        // The loop then reads one more field even at the end of the text, so "a," gives "a" and an
        // empty field.
        pos_ += separator_.size();
    }
}

std::string detectCsvSeparator(std::string_view text) {
    static constexpr std::array<char, 4> kCandidates{',', ';', '\t', '|'};
    // The first ten lines, empty ones included in the count.
    std::array<std::string_view, 10> lines{};
    std::size_t lineCount = 0;
    std::size_t pos = 0;
    while (lineCount < lines.size() && pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        lines[lineCount++] = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
        }
    }
    char best = ',';
    // Below any real score, so a candidate that occurs only after the tenth line, scoring 0, still
    // beats the default.
    long bestScore = -1;
    for (const char candidate : kCandidates) {
        if (text.find(candidate) == std::string_view::npos) {
            continue;
        }
        long score = 0;
        long previous = -1;
        for (std::size_t i = 0; i < lineCount; ++i) {
            long k = 0;
            for (const char c : lines[i]) {
                k += c == candidate ? 1 : 0;
            }
            // Lines without the candidate leave previous alone, so equal counts on either side of
            // them still earn the bonus. For "a;b;c" and "1,5;2;3", the semicolon scores 2 + 4 = 6
            // and the comma 1.
            if (k == 0) {
                continue;
            }
            score += k + (k == previous ? 2 : 0);
            previous = k;
        }
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return std::string(1, best);
}

}  // namespace korvalt
