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
    const std::string key = Base::UpperCase(generator->SqlDialect());
    std::lock_guard lock(FLock);
    FGenerators[key] = std::move(generator);
}

std::shared_ptr<ISQLGenerator> TSQLGeneratorRegister::GetGenerator(std::string_view sqlDialect) const {
    std::lock_guard lock(FLock);
    const auto found = FGenerators.find(Base::UpperCase(sqlDialect));
    if (found == FGenerators.end()) {
        throw ESQLGeneratorNotFound(std::string(sqlDialect));
    }
    return found->second;
}

}  // namespace Orm
