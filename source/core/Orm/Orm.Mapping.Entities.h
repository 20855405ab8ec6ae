#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orm.Mapping.Metadata.h"

namespace Orm {

// The mapping of one entity class. Built once by the mapping explorer, which owns it and
// the columns it lists.
struct TMetaEntity {
    std::string Name;  // qualified class name
    const Base::TRttiClass* Clazz = nullptr;
    std::optional<TMetaTable> Table;
    std::unique_ptr<TMetaId> Id;
    std::optional<TSequence> Sequence;
    const TMetaEntity* Parent = nullptr;
    std::vector<const TColumn*> DeclaredColumns;
    std::vector<const TColumn*> AllColumns;
    std::vector<const TColumn*> DBColumns;
    std::vector<const TColumn*> PrimaryJoinColumns;
};

}  // namespace Orm
