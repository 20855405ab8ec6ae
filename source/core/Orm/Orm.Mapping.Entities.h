#pragma once

#include <cstddef>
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
    // For each of DBColumns, the position of the nearest earlier state column of the same
    // name (NoNamesake when none): the state of a column whose name an earlier one already
    // holds is remembered under that one, and a snapshot is taken for every entity read.
    static constexpr size_t NoNamesake = static_cast<size_t>(-1);
    std::vector<size_t> EarlierNamesakes;
    std::vector<const TColumn*> PrimaryJoinColumns;
};

}  // namespace Orm
