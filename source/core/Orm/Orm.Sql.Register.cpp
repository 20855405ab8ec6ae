/*
 * Keeps the generators under upper-cased dialect names and serves look-ups, with a lock-free fast
 * path through the entry found last.
 */
#include "Orm.Sql.Register.h"

#include "Base.Text.h"
#include "Orm.Sql.Exceptions.h"
#include "Orm.Sql.Firebird.h"

namespace Orm {

TSQLGeneratorRegister::TSQLGeneratorRegister() { RegisterGenerator(std::make_shared<TFirebirdSQLGenerator>()); }

TSQLGeneratorRegister& TSQLGeneratorRegister::GetInstance() {
    static TSQLGeneratorRegister instance;
    return instance;
}

void TSQLGeneratorRegister::RegisterGenerator(std::shared_ptr<ISQLGenerator> generator) {
    std::string dialect = generator->SqlDialect();
    std::string key = Base::UpperCase(dialect);
    auto entry = std::make_unique<const TEntry>(TEntry{std::move(dialect), std::move(generator)});
    std::lock_guard lock(FLock);
    // operator[] makes an empty slot for a new dialect. A replaced entry moves to FReplaced, so a
    // pointer a reader took from FLast stays valid.
    std::unique_ptr<const TEntry>& slot = FGenerators[std::move(key)];
    if (slot != nullptr) {
        FReplaced.push_back(std::move(slot));
    }
    slot = std::move(entry);
    // Cleared so that no look-up keeps answering with the replaced generator.
    FLast.store(nullptr, std::memory_order_release);
}

std::shared_ptr<ISQLGenerator> TSQLGeneratorRegister::GetGenerator(std::string_view sqlDialect) const {
    if (const TEntry* last = FLast.load(std::memory_order_acquire);
        last != nullptr && Base::SameText(last->Dialect, sqlDialect)) {
        return last->Generator;
    }
    std::lock_guard lock(FLock);
    const auto found = FGenerators.find(Base::UpperCase(sqlDialect));
    if (found == FGenerators.end()) {
        throw ESQLGeneratorNotFound(std::string(sqlDialect));
    }
    FLast.store(found->second.get(), std::memory_order_release);
    return found->second->Generator;
}

}  // namespace Orm
