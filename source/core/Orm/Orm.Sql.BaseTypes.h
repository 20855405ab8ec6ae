#pragma once

#include <string>
#include <vector>

namespace Orm {

// Dialect-neutral pieces of a statement, filled by the command performers and written
// out by an SQL generator.
struct TSQLTable {
    std::string Name;
    std::string Schema;
    std::string Alias;
};

struct TSQLField {
    TSQLTable Table;
    std::string Field;  // column name
};

enum class TAggregateFunction { Count, Sum, Average, Max, Min, List };

struct TSQLSelectField : TSQLField {
    bool IsAggregated = false;
    TAggregateFunction AggregateFunction = TAggregateFunction::Count;
};

enum TWhereOperator {
    woEqual,
    woDifferent,
    woGreater,
    woLess,
    woGreaterOrEqual,
    woLessOrEqual,
    woLike,
    woIsNull,
    woIsNotNull,
    woIn,
    woILike,
};

struct TSQLWhereField : TSQLField {
    TWhereOperator WhereOperator = woEqual;
    std::string ParamName;  // for woIn: the names separated by "," or ";"
};

enum class TOrderDirection { Ascending, Descending };

struct TSQLOrderField : TSQLField {
    TOrderDirection Direction = TOrderDirection::Ascending;
};

enum class TJoinType { Inner, Left };

struct TSQLJoinSegment {
    TSQLField PKField;  // the joined table's key
    TSQLField FKField;
};

struct TSQLJoin {
    TJoinType JoinType = TJoinType::Inner;
    std::vector<TSQLJoinSegment> Segments;
    std::vector<std::string> CustomSegments;
};

}  // namespace Orm
