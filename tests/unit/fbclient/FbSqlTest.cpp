/*
 * Checks ParseNamedParams, which rewrites :name markers into ? markers and leaves string literals,
 * quoted identifiers and comments untouched. It also reports the upper-cased names, how markers
 * map to distinct parameters, and whether the statement is a single-row INSERT.
 */
#include <gtest/gtest.h>

#include "FbSql.h"

using Platform::ParseNamedParams;

TEST(FbSql, NamedParametersBecomePositionalMarkersOutsideTextAndComments) {
    struct TCase {
        const char* Sql;
        const char* Positional;
        std::vector<std::string> Names;
    };
    // A name must start right after the colon with a non-digit, so ":1" and ": c" stay as written.
    // An unterminated literal swallows the rest of the text, and plain ? markers get an empty name
    // in MarkerNames.
    const TCase cases[] = {
        {"SELECT * FROM T WHERE ID = :id", "SELECT * FROM T WHERE ID = ?", {"ID"}},
        {"UPDATE T SET A = :p_0, B = ? WHERE ID = :p_1", "UPDATE T SET A = ?, B = ? WHERE ID = ?", {"P_0", "", "P_1"}},
        {"SELECT ':x', \"A:b\" FROM T WHERE A = :a OR B = :A",
         "SELECT ':x', \"A:b\" FROM T WHERE A = ? OR B = ?",
         {"A", "A"}},
        {"SELECT 'it''s :x' FROM T -- :y\nWHERE /* :z */ A = :w$1",
         "SELECT 'it''s :x' FROM T -- :y\nWHERE /* :z */ A = ?",
         {"W$1"}},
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

TEST(FbSql, EachNameIsOneParameterAndEachQuestionMarkAnother) {
    // Names fold to upper case and repeats share a parameter, while each ? gets a fresh one: :a,
    // ?, :b, :A, ? give ParamNames A, "", B, "" and markers 0, 1, 2, 0, 3.
    const auto parsed = ParseNamedParams("SELECT 1 FROM T WHERE A = :a AND B = ? AND C = :b OR D = :A AND E = ?");
    EXPECT_EQ(parsed.ParamNames, (std::vector<std::string>{"A", "", "B", ""}));
    EXPECT_EQ(parsed.MarkerParams, (std::vector<size_t>{0, 1, 2, 0, 3}));
}

TEST(FbSql, OnlyInsertValuesIsKnownToAddOneRow) {
    // Only a leading INSERT in any case, after optional white space, with VALUES or DEFAULT VALUES
    // outside strings, comments and quoted identifiers counts. INSERT ... SELECT and UPDATE OR
    // INSERT do not.
    const std::pair<const char*, bool> cases[] = {
        {"INSERT INTO T (A) VALUES (:a)", true},
        {"  insert into T default values returning ID", true},
        {"INSERT INTO T (A) SELECT A FROM U WHERE B = 'VALUES'", false},
        {"INSERT INTO T (A) /* VALUES */ SELECT A FROM U", false},
        {"UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A)", false},
        {"UPDATE T SET A = 1", false},
        {"INSERT INTO \"VALUES\" SELECT * FROM U", false},
    };
    for (const auto& [sql, oneRow] : cases) EXPECT_EQ(ParseNamedParams(sql).InsertsOneRow, oneRow) << sql;
}
