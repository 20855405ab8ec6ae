#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// SQL with `:name` parameters rewritten to Firebird's positional `?` markers.
struct TFbSqlText {
    std::string Positional;
    // One entry per marker, in order: the parameter's name upper-cased as Firebird folds
    // unquoted identifiers, or empty for a `?` written as such.
    std::vector<std::string> MarkerNames;
    // The statement's parameters: each name once, in order of first use, and an unnamed
    // one per `?`; and for each marker the index of its parameter.
    std::vector<std::string> ParamNames;
    std::vector<size_t> MarkerParams;
    // INSERT ... VALUES (or DEFAULT VALUES): by its grammar it adds exactly one row when
    // it succeeds, so its count needs no question to the server.
    bool InsertsOneRow = false;
};

// Finds the parameters of a statement. Colons inside string literals, quoted identifiers
// and comments are text, not parameters.
TFbSqlText ParseNamedParams(std::string_view sql);

// Firebird compares unquoted names as Base::SameText does: ASCII letters without regard to
// case.

}  // namespace Platform
