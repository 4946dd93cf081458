// The one instance of the value type and of its text reader and writer (declared extern in
// base/json.h).

#include <string>

#include "base/json.h"

template class nlohmann::basic_json<korvalt::JsonObjectMap>;
namespace nlohmann::detail {
template class serializer<korvalt::Json>;
template class lexer<korvalt::Json, iterator_input_adapter<const char*>>;
template class parser<korvalt::Json, iterator_input_adapter<const char*>>;
template class lexer<korvalt::Json, iterator_input_adapter<std::string::const_iterator>>;
template class parser<korvalt::Json, iterator_input_adapter<std::string::const_iterator>>;
template class json_sax_dom_parser<korvalt::Json>;
template class json_sax_dom_callback_parser<korvalt::Json>;
}  // namespace nlohmann::detail
