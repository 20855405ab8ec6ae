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
    // `hasId` tells whether the entity holds an identifier already (the caller has looked).
    // When `written` is given, it receives each value written at its column's position in
    // Columns(), as the entity holds it, for a snapshot to start from.
    void Insert(Base::TObject& entity, bool hasId, TColumnValues* written = nullptr);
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
