#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Orm.Commands.Performer.h"
#include "Orm.Criteria.Base.h"

namespace Orm {

// The objects a manager already holds, by class and identifier.
class IEntityCache {
public:
    virtual ~IEntityCache() = default;
    virtual Base::TObject* FindCached(const Base::TRttiClass& clazz, const Base::TValue& idValue) = 0;
};

// One fetched row: the object already held for its identifier, or a new one, and when asked
// for, the new one's values as read, where its members hold them as they are, by position in
// the class's columns (see TMappingExplorer::CompleteColumnValues).
struct TFetchedObject {
    Base::TObject* Cached = nullptr;
    std::unique_ptr<Base::TObject> Created;
    TColumnValues Values;
};

// Runs the SELECT of a criteria and turns its rows into entities (or result rows for a
// projected criteria), one open cursor at a time.
class TSelecter : public TCommandPerformer {
public:
    TSelecter(const TPerformerContext& context, const Base::TRttiClass& clazz, IEntityCache& cache);

    void BuildCommand(const TCriteria& criteria, TSelectCommand& command, TDBParams& params);
    void SelectBegin(const TCriteria& criteria);
    bool SelectNext();
    // The row's values are kept for a caller that snapshots the new object: they spare it
    // reading them back.
    TFetchedObject SelectFetch(bool keepValues = false);
    std::unique_ptr<TCriteriaResult> SelectFetchValues();
    void SelectEnd() { FCursor.reset(); }

private:
    struct TSelectColumn {
        const TColumn* Column;
        size_t Position;                   // in Columns()
        const std::string* FieldAlias;     // in FAliases
        std::optional<size_t> FieldIndex;  // looked up once per result set
    };
    struct TSelectCursor {
        const TCriteria* Criteria = nullptr;
        std::shared_ptr<IDBResultSet> ResultSet;
        IDBResultSet2* Indexed = nullptr;  // the result set, when it finds fields by name
        bool Fetching = false;
    };

    TSelectCursor& FetchingCursor();
    std::shared_ptr<const TCachedSql> SelectSql(const TCriteria& criteria, TSelectCommand& command) const;
    // The text of the criteria's SELECT; its parameters are appended to `params`.
    std::shared_ptr<const TCachedSql> SelectText(const TCriteria& criteria, TDBParams& params) const;
    Base::TValue ReadColumn(TSelectColumn& column);

    IEntityCache& FCache;
    // The aliases of the class's select fields, the same for every selecter of the class.
    std::shared_ptr<const TCachedSql> FAliases;
    std::vector<TSelectColumn> FSelectColumns;
    size_t FIdColumn = 0;                  // the identifier's position in FSelectColumns
    size_t FIdColumnCount = 0;             // how many identifier columns are selected: one is supported
    std::optional<TSelectCursor> FCursor;  // kept in place: a selecter runs one query or a few
};

}  // namespace Orm
