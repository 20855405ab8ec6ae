#pragma once

#include <string>
#include <string_view>

namespace Orm {

// Table aliases: 0 is A, 25 Z, 26 AA and so on; aliases that are SQL keywords get a
// trailing "_" (AS_, AT_, BY_, DO_, IF_).
struct TUtils {
    static std::string IntToAlias(int number);
    static int AliasToInt(std::string_view alias);
};

}  // namespace Orm
