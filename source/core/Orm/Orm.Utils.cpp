/*
 * Converts between alias numbers and letter aliases in bijective base 26.
 */
#include "Orm.Utils.h"

namespace Orm {

std::string TUtils::IntToAlias(int number) {
    std::string alias;
    // For 26, n is 27: (27-1)%26 gives A, then (27-1)/26 = 1 gives A again, so AA.
    for (int n = number + 1; n > 0; n = (n - 1) / 26) {
        alias.insert(alias.begin(), static_cast<char>('A' + (n - 1) % 26));
    }
    for (const char* reserved : {"AS", "AT", "BY", "DO", "IF"}) {
        if (alias == reserved) {
            return alias + "_";
        }
    }
    return alias;
}

int TUtils::AliasToInt(std::string_view alias) {
    if (!alias.empty() && alias.back() == '_') {
        alias.remove_suffix(1);
    }
    int number = 0;
    for (const char c : alias) {
        number = number * 26 + (c - 'A' + 1);
    }
    // Minus one undoes IntToAlias's plus one: AA sums to 27, giving 26.
    return number - 1;
}

}  // namespace Orm
