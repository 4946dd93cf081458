#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json.h"

namespace korvalt::testing {

// Values of parsed text, as a reader counts them: every value but the names of members. Tests of
// the counters hold their figures against what a parse of the written text finds.
class JsonValueTally : public nlohmann::json_sax<Json> {
  public:
    std::uint64_t values = 0;
    bool null() override { return ++values; }
    bool boolean(bool) override { return ++values; }
    bool number_integer(number_integer_t) override { return ++values; }
    bool number_unsigned(number_unsigned_t) override { return ++values; }
    bool number_float(number_float_t, const string_t&) override { return ++values; }
    bool string(string_t&) override { return ++values; }
    bool binary(binary_t&) override { return ++values; }
    bool start_object(std::size_t) override { return ++values; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return ++values; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

}  // namespace korvalt::testing
