#include <gtest/gtest.h>

#include "platform/fbclient/FbSql.h"

using Platform::ParseNamedParams;

TEST(FbSql, NamedParametersBecomePositionalMarkersOutsideTextAndComments) {
    struct TCase {
        const char* Sql;
        const char* Positional;
        std::vector<std::string> Names;
    };
    const TCase cases[] = {
        {"SELECT * FROM T WHERE ID = :id", "SELECT * FROM T WHERE ID = ?", {"ID"}},
        {"UPDATE T SET A = :p_0, B = ? WHERE ID = :p_1", "UPDATE T SET A = ?, B = ? WHERE ID = ?", {"P_0", "", "P_1"}},
        {"SELECT ':x', \"A:b\" FROM T WHERE A = :a OR B = :A", "SELECT ':x', \"A:b\" FROM T WHERE A = ? OR B = ?", {"A", "A"}},
        {"SELECT 'it''s :x' FROM T -- :y\nWHERE /* :z */ A = :w$1", "SELECT 'it''s :x' FROM T -- :y\nWHERE /* :z */ A = ?", {"W$1"}},
        {"SELECT A FROM T WHERE A = ':unterminated", "SELECT A FROM T WHERE A = ':unterminated", {}},
        {"SELECT 1 FROM T WHERE A = :1 OR B = : c", "SELECT 1 FROM T WHERE A = :1 OR B = : c", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        const auto parsed = ParseNamedParams(c.Sql);
        EXPECT_EQ(parsed.Positional, c.Positional);
        EXPECT_EQ(parsed.MarkerNames, c.Names);
    }
}
