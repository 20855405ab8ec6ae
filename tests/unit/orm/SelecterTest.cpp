#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Base.Rtti.Builder.h"
#include "EntitiesUnit.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Engine.ObjectManager.h"
#include "Orm.Mapping.Attributes.h"

using Base::TValue;
using Orm::Column;

namespace {

// A second entity with a table and columns of its own, so that what is built once per
// class can be told apart from what belongs to another class.
class TTag : public Base::TObject {
public:
    int32_t FTagId = 0;
    std::string FLabel;
};

const Base::TRttiClass& Tag = Base::TRttiRegistry::Instance().Register(
    Base::TClassBuilder<TTag>("SelecterTest", "TTag")
        .Attribute(Orm::Entity())
        .Attribute(Orm::Table("TAGS"))
        .Attribute(Orm::Id("FTagId", Orm::TIdGenerator::None))
        .Field("FTagId", &TTag::FTagId, {Column("TAG_ID", {Orm::TColumnProp::Required})})
        .Field("FLabel", &TTag::FLabel, {Column("LABEL", {}, 20)})
        .Build());

// One row of named fields; a name the row lacks fails as a driver would fail it.
class TRow : public Orm::IDBResultSet2 {
public:
    explicit TRow(std::map<std::string, TValue> fields) : FFields(std::move(fields)) {}

    bool Next() override { return !std::exchange(FRead, true); }
    TValue GetFieldValue(size_t index) override { return std::next(FFields.begin(), index)->second; }
    TValue GetFieldValue(std::string_view name) override { return GetFieldValue(GetFieldIndex(name)); }
    size_t GetFieldIndex(std::string_view name) override {
        const auto found = FFields.find(std::string(name));
        if (found == FFields.end()) throw std::runtime_error("no field " + std::string(name));
        return static_cast<size_t>(std::distance(FFields.begin(), found));
    }

private:
    std::map<std::string, TValue> FFields;
    bool FRead = false;
};

// Answers every query with the one row of the table it names.
class TTableRows : public Orm::IDBStatement {
public:
    explicit TTableRows(const std::map<std::string, std::map<std::string, TValue>>& tables) : FTables(tables) {}

    void SetSQLCommand(std::string_view sql) override { FSql = sql; }
    void SetParams(const Orm::TDBParams&) override {}
    int64_t Execute() override { return 1; }
    std::shared_ptr<Orm::IDBResultSet> ExecuteQuery() override {
        for (const auto& [table, row] : FTables) {
            if (FSql.find("FROM " + table + " ") != std::string::npos) return std::make_shared<TRow>(row);
        }
        throw std::runtime_error("no table in " + FSql);
    }

private:
    const std::map<std::string, std::map<std::string, TValue>>& FTables;
    std::string FSql;
};

class TNoTransaction : public Orm::IDBTransaction {
public:
    void Commit() override {}
    void Rollback() override {}
};

class TTablesConnection : public Orm::IDBConnection {
public:
    std::map<std::string, std::map<std::string, TValue>> Tables;

    void Connect() override {}
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    std::shared_ptr<Orm::IDBStatement> CreateStatement() override { return std::make_shared<TTableRows>(Tables); }
    std::shared_ptr<Orm::IDBTransaction> BeginTransaction() override { return std::make_shared<TNoTransaction>(); }
    std::string SqlDialect() override { return "Firebird"; }
};

}  // namespace

// Each class reads its rows by the aliases of its own select list, however the queries of
// different classes follow one another.
TEST(Selecter, EachClassReadsItsRowByItsOwnAliases) {
    const auto connection = std::make_shared<TTablesConnection>();
    connection->Tables["TAGS"] = {{"A_TAG_ID", 7}, {"A_LABEL", std::string("urgent")}};
    connection->Tables["TRX_DEP"] = {{"A_ID", 5},
                                     {"A_PRICE_VAL", 12.5},
                                     {"A_DATE_TRX", Base::TDateTime(45000.0)},
                                     {"A_EMAIL", std::string("someone@example.com")},
                                     {"A_DESCRIPTION", TValue()},
                                     {"A_CHANNEL", std::string("web")},
                                     {"A_ID_TRX_CORRECTION", TValue()}};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Orm::TObjectManager manager(connection);
        auto tags = manager.CreateCriteria(Tag);
        const std::vector<Base::TObject*> tagRows = tags->ListObjects();
        ASSERT_EQ(tagRows.size(), 1u);
        EXPECT_EQ(static_cast<TTag*>(tagRows.front())->FTagId, 7);
        EXPECT_EQ(static_cast<TTag*>(tagRows.front())->FLabel, "urgent");

        auto transactions = manager.Find<App::TTRX_DEP>();
        transactions->Where(Orm::Linq["ID"] == 5);
        const std::vector<App::TTRX_DEP*> rows = transactions->List<App::TTRX_DEP>();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front()->ID(), 5);
        EXPECT_EQ(rows.front()->EMAIL(), "someone@example.com");
        EXPECT_EQ(rows.front()->CHANNEL().Value(), "web");
    }
}
