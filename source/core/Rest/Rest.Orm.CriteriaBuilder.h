#pragma once

#include <memory>
#include <vector>

#include "Orm.Criteria.Base.h"
#include "Rest.Criteria.AliasVisitor.h"
#include "Rest.Criteria.CriterionVisitor.h"
#include "Rest.Criteria.ExpandVisitor.h"
#include "Rest.Criteria.ProjectionVisitor.h"
#include "Rest.Module.QueryInfo.h"

namespace Rest {

// Applies the parsed query options of one request to a criteria: the filters as
// conditions (several are combined with AND), the orderings, the associations they and the
// expansions reach, and the paging. Client text reaches the SQL only as statement
// parameters: names are resolved against the model before they get here.
class TRestCriteriaBuilder {
public:
    // The query info must be solved, and outlive the builder.
    explicit TRestCriteriaBuilder(const TRestQueryInfo& queryInfo);

    // Adds everything the query asks for, or nothing at all when any of it fails. Does
    // nothing for an empty query. $top and $skip go to the criteria as given.
    void UpdateCriteria(Orm::TCriteria& criteria);

private:
    const TRestQueryInfo& FQueryInfo;
    TQueryAliasVisitor FAliasVisitor;
    TQueryAliasExpandVisitor FExpandVisitor;
    TQueryCriterionVisitor FCriterionVisitor;
    TQueryProjectionVisitor FProjectionVisitor;
    std::vector<Orm::TCriterion> FCriterionList;
    std::vector<std::unique_ptr<Orm::TOrder>> FOrderList;
};

}  // namespace Rest
