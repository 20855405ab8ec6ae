#pragma once

#include <string>
#include <vector>

#include "Orm.Commands.Performer.h"

namespace Orm {

// Inserts one entity, drawing its identifier first when it has none, in a transaction of
// its own (a no-op inside an outer one).
class TInserter : public TCommandPerformer {
public:
    using TCommandPerformer::TCommandPerformer;
    void Insert(Base::TObject& entity);
};

// Updates the given columns of one entity (all columns when none are given).
class TUpdater : public TCommandPerformer {
public:
    using TCommandPerformer::TCommandPerformer;
    void Update(Base::TObject& entity, const std::vector<std::string>* changedColumns);
    bool CheckRowsAffected = false;
};

class TDeleter : public TCommandPerformer {
public:
    using TCommandPerformer::TCommandPerformer;
    void Delete(Base::TObject& entity);
    bool CheckRowsAffected = false;
};

}  // namespace Orm
