#pragma once

// A list of record ids handed to one statement as a single parameter: a JSON array, whose rows the
// engine's table-valued function json_each gives. One statement for thousands of ids instead of one
// for each, which would make the engine take and drop its lock on the file once an id.

#include <cstdint>
#include <string>
#include <vector>

namespace IdList {

// The rows of such a parameter, for a FROM clause, each id in the column "value". The function is
// named under the connection's own temporary schema: the engine finds a table of the name before its
// function, and the file (a user's table, another program's) may hold one named json_each, while no
// one but this connection can make a table in its temporary schema.
inline constexpr char kRows[] = "temp.json_each(?)";

// The ids as the parameter of kRows: "[1,2,3]".
inline std::string json(const std::vector<std::int64_t>& ids) {
    std::string json = "[";
    for (const std::int64_t id : ids) {
        if (json.size() > 1) json += ',';
        json += std::to_string(id);
    }
    json += ']';
    return json;
}

}  // namespace IdList
