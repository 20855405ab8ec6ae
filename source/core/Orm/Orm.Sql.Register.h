#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Orm.Sql.Interfaces.h"

namespace Orm {

// The process's SQL generators by upper-cased dialect name. The Firebird generator, the
// one dialect of this system, is registered when the register is first used.
class TSQLGeneratorRegister {
public:
    static TSQLGeneratorRegister& GetInstance();

    // Registers a generator under its dialect name, replacing any earlier one.
    void RegisterGenerator(std::shared_ptr<ISQLGenerator> generator);
    // Raises ESQLGeneratorNotFound for a dialect without a generator.
    std::shared_ptr<ISQLGenerator> GetGenerator(std::string_view sqlDialect) const;

private:
    TSQLGeneratorRegister();

    mutable std::mutex FLock;
    std::map<std::string, std::shared_ptr<ISQLGenerator>> FGenerators;
};

}  // namespace Orm
