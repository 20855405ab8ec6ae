#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
    struct TEntry {
        std::string Dialect;  // as the generator spells it, as connections mostly do
        std::shared_ptr<ISQLGenerator> Generator;
    };

    TSQLGeneratorRegister();

    mutable std::mutex FLock;
    std::map<std::string, std::unique_ptr<const TEntry>> FGenerators;
    // Every object manager asks for its dialect's generator, nearly always the same one: the
    // entry found last answers without the lock. Entries are never freed while the register
    // lives, so that a reader may still hold one that a registration has just replaced.
    mutable std::atomic<const TEntry*> FLast = nullptr;
    std::vector<std::unique_ptr<const TEntry>> FReplaced;
};

}  // namespace Orm
