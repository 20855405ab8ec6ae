/*
 * Collects every $expand property with a visitor on the first MustExpand call, then answers each
 * later call by set membership.
 */
#include "Rest.Server.Expander.h"

#include "Rest.Criteria.ExpandVisitor.h"

namespace Rest {

bool TServerExpander::MustExpand(const TRestProperty& prop) {
    if (!FExpandProps) {
        TQueryExpandVisitor visitor;
        for (const TQueryExpandInfo& item : FQueryInfo.ExpandItems()) item.FExpression->Accept(visitor);
        FExpandProps = visitor.ExpandProps();
    }
    return FExpandProps->contains(&prop);
}

}  // namespace Rest
