#include "core/json.h"

namespace core {

std::string describe_found(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: {
            std::string s = v.dump();
            if (s == "null") s = "NaN";  // not reachable from parsed JSON
            return "floating point `" + s + "`";
        }
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "unknown";
    }
}

std::string invalid_type(const json& value, const std::string& expected) {
    return "invalid type: " + describe_found(value) + ", expected " + expected;
}

std::string invalid_value(const json& value, const std::string& expected) {
    return "invalid value: " + describe_found(value) + ", expected " + expected;
}

}  // namespace core
