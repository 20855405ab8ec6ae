/*
 * Each struct describes one statement as plain data that an SQL generator turns into text: a
 * table, plus the field, join, condition, grouping and ordering lists of a select, update or
 * delete, the fields of an insert, or a sequence step. Paging is kept as a first row and a row
 * count, and LastRow derives the inclusive end row from the two.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Orm.Sql.BaseTypes.h"

namespace Orm {

struct TDMLCommand {
    TSQLTable Table;
};

struct TSelectCommand : TDMLCommand {
    std::vector<TSQLSelectField> SelectFields;
    std::vector<TSQLJoin> Joins;
    std::vector<TSQLWhereField> WhereFields;
    std::vector<TSQLField> GroupByFields;
    std::vector<TSQLOrderField> OrderByFields;
    std::string WhereStatement;
    std::string SelectStatement;
    std::string GroupByStatement;
    std::string HavingStatement;
    std::string OrderByStatement;
    int32_t FirstRow = 0;
    // Negative means no count. 0 still counts as a limit: with FirstRow 10, LastRow gives 9, one
    // before the first row.
    int32_t MaxRows = -1;

    bool HasFirstRow() const { return FirstRow > 0; }
    bool HasMaxRows() const { return MaxRows >= 0; }
    bool HasLimits() const { return HasFirstRow() || HasMaxRows(); }
    // The 0-based last row; computed wide so that large pages cannot wrap around.
    int32_t LastRow() const {
        constexpr int64_t unlimited = 2147483646;
        if (!HasMaxRows()) {
            return static_cast<int32_t>(unlimited);
        }
        const int64_t first = HasFirstRow() ? FirstRow : 0;
        // FirstRow 10 and MaxRows 5 give 14. FirstRow 2147483647 with MaxRows 10 is summed in 64
        // bits and clipped to 2147483646.
        const int64_t last = std::max<int64_t>(first + MaxRows - 1, first - 1);
        return static_cast<int32_t>(std::min(last, unlimited));
    }
};

struct TInsertCommand : TDMLCommand {
    std::vector<TSQLField> InsertFields;
    std::string OutputColumn;
};

struct TUpdateCommand : TDMLCommand {
    std::vector<TSQLField> UpdateFields;
    std::vector<TSQLWhereField> WhereFields;
    std::string WhereStatement;
};

struct TDeleteCommand : TDMLCommand {
    std::vector<TSQLWhereField> WhereFields;
    std::string WhereStatement;
};

struct TGetNextSequenceValueCommand {
    std::string SequenceName;
    int32_t Increment = 1;
};

}  // namespace Orm
