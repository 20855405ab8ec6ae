/*
 * Keeps one process-wide table of query methods, filled with the standard methods on first use.
 * Lookup and addition both lower-case the name, so a query may write a method name in any letter
 * case.
 */
#include "Rest.Query.Method.h"

#include <map>

#include "Base.Text.h"

namespace Rest {

namespace {

using TMethodTable = std::map<std::string, TQueryMethod, std::less<>>;

TMethodTable StandardMethods() {
    TMethodTable table;
    // Each standard method takes a fixed count: its least and most argument counts are equal.
    const auto add = [&table](const char* name, int arguments, bool isBoolean) {
        table.emplace(name, TQueryMethod{name, arguments, arguments, isBoolean});
    };
    add("startswith", 2, true);
    add("endswith", 2, true);
    add("contains", 2, true);
    for (const char* part : {"year", "month", "day", "hour", "minute", "second"}) add(part, 1, false);
    add("concat", 2, false);
    add("upper", 1, false);
    add("lower", 1, false);
    add("length", 1, false);
    add("bytelength", 1, false);
    add("substring", 3, false);
    add("position", 2, false);
    return table;
}

TMethodTable& Methods() {
    static TMethodTable table = StandardMethods();
    return table;
}

}  // namespace

const TQueryMethod* FindQueryMethod(std::string_view name) {
    const TMethodTable& table = Methods();
    const auto found = table.find(Base::LowerCase(name));
    return found != table.end() ? &found->second : nullptr;
}

void AddQueryMethod(std::string_view name, TQueryMethod method) {
    // insert_or_assign replaces a standard method of the same name rather than failing.
    Methods().insert_or_assign(Base::LowerCase(name), std::move(method));
}

}  // namespace Rest
