#pragma once

#include <string>
#include <string_view>

namespace Rest {

// A function a query may call: its name (also the function name the ORM renders), how many
// arguments it takes and whether it answers true or false, so that it can stand as a
// condition of its own.
struct TQueryMethod {
    std::string FSQLFunctionName;
    int FArgumentCount = 0;
    int FMaxArgumentCount = 0;
    bool FIsBoolean = false;
};

// The methods by lower-case name, filled with the standard ones on first use. Adding is
// meant for start-up, before requests run; afterwards the table is only read.
const TQueryMethod* FindQueryMethod(std::string_view name);
void AddQueryMethod(std::string_view name, TQueryMethod method);

}  // namespace Rest
