// The object manager on a real Firebird database: the correction's path, the identity
// map, change detection, merge, remove, failures and concurrent saves.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "EntitiesUnit.h"
#include "ErrorText.h"
#include "Orm.Commands.Exceptions.h"
#include "Orm.Criteria.Linq.h"
#include "Orm.Engine.Exceptions.h"
#include "Orm.Engine.ObjectManager.h"
#include "support/DbFixture.h"

using namespace Orm;
using App::TTRX_DEP;
using Base::TValue;

namespace {

// Listener that appends each statement and its parameters in execution order; the tests read
// entries by position, so any extra statement shifts every index that follows it.
struct TSqlLog : ICommandExecutionListener {
    void ExecutingCommand(const std::string& sql, const TDBParams& params) override {
        Sql.push_back(sql);
        Params.push_back(params);
    }
    std::vector<std::string> Sql;
    std::vector<TDBParams> Params;
};

// Built on the heap because Save and Update take ownership through unique_ptr.
std::unique_ptr<TTRX_DEP> NewTrx(const std::string& email, double price) {
    auto trx = std::make_unique<TTRX_DEP>();
    trx->SetEMAIL(email);
    trx->SetPRICE_VAL(price);
    trx->SetDATE_TRX(Base::TDateTime::FromParts({2026, 3, 4, 5, 6, 7, 0}));
    return trx;
}

// Every manager made through NewManager reports to the one Log of the fixture, so the log collects
// statements from all managers in a test, seeding and readers included.
class ObjectManagerTest : public DbTest {
protected:
    // Each manager gets its own Connect() connection, so a second manager only sees what the first
    // has committed.
    std::unique_ptr<TObjectManager> NewManager() {
        auto manager = std::make_unique<TObjectManager>(Connect());
        manager->AddExecutionListener(Log);
        return manager;
    }

    // Saves `count` rows through a manager of their own and returns their identifiers.
    std::vector<int32_t> Seed(int count) {
        const auto manager = NewManager();
        std::vector<int32_t> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(manager->Save(NewTrx("seed" + std::to_string(i) + "@example.com", 10.0 + i)).ID());
        }
        // Clearing the log after seeding makes later position checks count only the statements of
        // the test itself.
        Log.Sql.clear();
        Log.Params.clear();
        return ids;
    }

    int64_t CountRows() {
        // A fresh manager on its own connection counts the committed rows, unaffected by any
        // cached objects of the manager under test.
        const auto manager = NewManager();
        auto count = manager->Find<TTRX_DEP>();
        count->Select(TProjections::Sql("Count(*)", &Base::TypeOf<int64_t>()));
        return count->UniqueValue()->GetValue(0).As<int64_t>();
    }

    TSqlLog Log;
};

}  // namespace

TEST_P(ObjectManagerTest, CorrectionPathBooksTheReversal) {
    // The seeded row has price 10.0, with DESCRIPTION and CHANNEL left Null.
    const int32_t original = Seed(1).front();
    {
        const auto manager = NewManager();
        auto criteria = manager->Find<TTRX_DEP>();
        criteria->Where(Linq["ID"] == original);
        const std::vector<TTRX_DEP*> list = criteria->List<TTRX_DEP>();
        ASSERT_EQ(list.size(), 1u);
        auto reversal = std::make_unique<TTRX_DEP>();
        reversal->SetPRICE_VAL(-list[0]->PRICE_VAL());
        reversal->SetDATE_TRX(Base::TDateTime::Now());
        reversal->SetEMAIL(list[0]->EMAIL());
        reversal->SetDESCRIPTION(list[0]->DESCRIPTION());
        reversal->SetCHANNEL(list[0]->CHANNEL());
        // The reversal points back to the original row, and its price is the original's negated.
        reversal->SetID_TRX_CORRECTION(list[0]->ID());
        const TTRX_DEP& saved = manager->Save(std::move(reversal));
        EXPECT_EQ(saved.ID(), original + 1);
        // Three statements are logged: the criteria's SELECT, the sequence draw and the INSERT.
        ASSERT_EQ(Log.Sql.size(), 3u);
        EXPECT_EQ(Log.Sql[1], "SELECT GEN_ID(GEN_TRX_DEP_ID, 1) FROM RDB$DATABASE");
        // DESCRIPTION and CHANNEL were copied as Null from the seeded row, so they are missing
        // from the INSERT's column list.
        EXPECT_EQ(Log.Sql[2],
                  "INSERT INTO TRX_DEP (\r\n  ID, PRICE_VAL, DATE_TRX, EMAIL, ID_TRX_CORRECTION)\r\n VALUES (\r\n"
                  "  :A_ID, :A_PRICE_VAL, :A_DATE_TRX, :A_EMAIL, :A_ID_TRX_CORRECTION)");
    }
    // Another connection sees the committed row.
    const auto other = NewManager();
    // A separate connection finding the row shows that Save committed it.
    const TTRX_DEP* stored = other->Find<TTRX_DEP>(original + 1);
    ASSERT_NE(stored, nullptr);
    // The seeded price is 10.0 + 0, so the reversal stores -10.0.
    EXPECT_EQ(stored->PRICE_VAL(), -10.0);
    EXPECT_EQ(stored->ID_TRX_CORRECTION(), original);
    EXPECT_TRUE(stored->DESCRIPTION().IsNull());
}

TEST_P(ObjectManagerTest, IdentityMapKeepsOneObjectPerRow) {
    const std::vector<int32_t> ids = Seed(2);
    const auto manager = NewManager();
    TTRX_DEP* first = manager->Find<TTRX_DEP>(ids[0]);
    ASSERT_NE(first, nullptr);
    // The same row asked for with an int64_t key returns the same object; the log still holds one
    // statement, so the second lookup never reached the database.
    EXPECT_EQ(manager->Find<TTRX_DEP>(int64_t{ids[0]}), first);
    EXPECT_EQ(Log.Sql.size(), 1u);
    EXPECT_TRUE(manager->IsAttached(*first));
    // A missing identifier yields nullptr, not an error.
    EXPECT_EQ(manager->Find<TTRX_DEP>(999), nullptr);

    // A row already loaded keeps its in-memory state unless the query refreshes.
    first->SetEMAIL("changed@example.com");
    auto all = manager->Find<TTRX_DEP>();
    all->OrderBy("ID");
    const auto list = all->List<TTRX_DEP>();
    ASSERT_EQ(list.size(), 2u);
    // The query returns the object already in the identity map and leaves its unsaved email in
    // place.
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(first->EMAIL(), "changed@example.com");
    // Refresh rereads the row into the same object and resets its snapshot, so nothing counts as
    // changed afterwards.
    manager->Refresh(*first);
    EXPECT_EQ(first->EMAIL(), "seed0@example.com");
    EXPECT_FALSE(manager->HasChanges());

    TTRX_DEP& saved = manager->Save(NewTrx("new@example.com", 1));
    const size_t statements = Log.Sql.size();
    // A saved object goes into the identity map, so finding it issues no statement.
    EXPECT_EQ(manager->Find<TTRX_DEP>(saved.ID()), &saved);
    EXPECT_EQ(Log.Sql.size(), statements);
    // A saved object's snapshot is what was written: only a later change is flushed.
    EXPECT_FALSE(manager->HasChanges(saved));
    saved.SetCHANNEL(std::string("web"));
    Log.Sql.clear();
    manager->Flush();
    ASSERT_EQ(Log.Sql.size(), 1u);
    // Only the changed column is written; the key goes into a separate WHERE parameter.
    EXPECT_EQ(Log.Sql[0], "UPDATE TRX_DEP SET \r\n  CHANNEL = :A_CHANNEL\r\nWHERE ID = :p_1");

    auto unique = manager->Find<TTRX_DEP>();
    unique->Where(Linq["PRICE_VAL"] < 100);
    // Three rows are priced under 100 (the two seeds at 10 and 11 and the new one at 1), so
    // UniqueResult throws and reports the count.
    EXPECT_EQ(ErrorOf([&] { unique->UniqueResult<TTRX_DEP>(); }),
              "EResultsNotUnique: Criteria did not return an unique object. Rows returned: 3");
    auto none = manager->Find<TTRX_DEP>();
    none->Where(Linq["EMAIL"] == "nobody");
    // With no matching row, UniqueResult returns nullptr rather than throwing.
    EXPECT_EQ(none->UniqueResult<TTRX_DEP>(), nullptr);
}

TEST_P(ObjectManagerTest, FlushWritesOnlyChangedColumns) {
    const int32_t id = Seed(1).front();
    const auto manager = NewManager();
    TTRX_DEP& trx = *manager->Find<TTRX_DEP>(id);
    Log.Sql.clear();
    manager->Flush();
    // A flush with no changes issues no statement at all.
    EXPECT_TRUE(Log.Sql.empty());

    trx.SetEMAIL("x@example.com");
    EXPECT_TRUE(manager->HasChanges(trx));
    manager->Flush();
    ASSERT_EQ(Log.Sql.size(), 1u);
    EXPECT_EQ(Log.Sql[0], "UPDATE TRX_DEP SET \r\n  EMAIL = :A_EMAIL\r\nWHERE ID = :p_1");
    EXPECT_FALSE(manager->HasChanges());

    trx.SetDESCRIPTION(std::string("d"));
    manager->Flush(trx);
    trx.SetDESCRIPTION(SNull);
    // The first flush took "d" into the snapshot, so setting Null afterwards is a change in its
    // own right and gets its own UPDATE.
    manager->Flush(trx);
    EXPECT_EQ(Log.Sql.back(), "UPDATE TRX_DEP SET \r\n  DESCRIPTION = :A_DESCRIPTION\r\nWHERE ID = :p_1");
    // The Null is sent as an empty parameter value.
    EXPECT_TRUE(Log.Params.back()[0].ParamValue().IsEmpty());

    // A detached object taken over by Update has no snapshot: all columns are written.
    const auto other = NewManager();
    auto detached = NewTrx("detached@example.com", 5);
    detached->SetID(id);
    // Update takes over a detached object with no snapshot to compare against, so every mapped
    // column is treated as changed.
    other->Update(std::move(detached));
    Log.Sql.clear();
    other->Flush();
    ASSERT_EQ(Log.Sql.size(), 1u);
    // All seven columns, ID included, go into SET; the seven SET parameters come first, so the
    // WHERE parameter is named p_7.
    EXPECT_EQ(Log.Sql[0],
              "UPDATE TRX_DEP SET \r\n  ID = :A_ID, \r\n  PRICE_VAL = :A_PRICE_VAL, \r\n  DATE_TRX = :A_DATE_TRX, \r\n"
              "  EMAIL = :A_EMAIL, \r\n  DESCRIPTION = :A_DESCRIPTION, \r\n  CHANNEL = :A_CHANNEL, \r\n"
              "  ID_TRX_CORRECTION = :A_ID_TRX_CORRECTION\r\nWHERE ID = :p_7");
    EXPECT_EQ(NewManager()->Find<TTRX_DEP>(id)->EMAIL(), "detached@example.com");
}

// Statement text is kept per shape of command: every shape must get its own text, also
// when it comes back after others, and the values must stay the caller's.
TEST_P(ObjectManagerTest, StatementTextFollowsTheShapeOfEachCommand) {
    // Three rows give the counts expected below: >= ids[0] matches all three.
    const std::vector<int32_t> ids = Seed(3);
    const auto manager = NewManager();
    using TShape = std::function<void(TCriteria&)>;
    // Each shape is paired with the row count it must return. Shapes 0 and 1 differ only in a
    // value and must share one text; every other shape must have a text of its own, including the
    // Take(2), Take(1) and Skip(1).Take(1) variants.
    const std::vector<std::pair<TShape, size_t>> shapes = {
        {[&](TCriteria& c) { c.Where(Linq["ID"] == ids[0]); }, 1},
        {[&](TCriteria& c) { c.Where(Linq["ID"] == ids[1]); }, 1},
        {[](TCriteria& c) { c.Where(Linq["EMAIL"] == "seed2@example.com"); }, 1},
        {[&](TCriteria& c) { c.Where(Linq["ID"] >= ids[0]); }, 3},
        {[&](TCriteria& c) { c.Where(Linq["ID"] >= ids[0]).OrderBy("ID").Take(2); }, 2},
        {[&](TCriteria& c) { c.Where(Linq["ID"] >= ids[0]).OrderBy("ID").Take(1); }, 1},
        {[&](TCriteria& c) { c.Where(Linq["ID"] >= ids[0]).OrderBy("ID").Skip(1).Take(1); }, 1},
    };
    const auto run = [&](const TShape& shape) {
        auto criteria = manager->Find<TTRX_DEP>();
        shape(*criteria);
        return criteria->List<TTRX_DEP>().size();
    };
    std::vector<std::string> texts;
    // The second pass runs every shape again after all the others have run, and checks that each
    // gets the same text it got in the first pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            EXPECT_EQ(run(shapes[i].first), shapes[i].second) << "shape " << i << ", pass " << pass;
            if (pass == 0) {
                texts.push_back(Log.Sql.back());
            } else {
                EXPECT_EQ(Log.Sql.back(), texts[i]) << "shape " << i;
            }
        }
    }
    EXPECT_EQ(texts[0], texts[1]);  // only the value differs
    // Leaving out shape 0, which shares its text with shape 1, the remaining six texts must all
    // differ.
    EXPECT_EQ(std::set<std::string>(texts.begin() + 1, texts.end()).size(), shapes.size() - 1);
    // A projection over the same class reads no entity columns.
    auto count = manager->Find<TTRX_DEP>();
    count->Select(TProjections::Sql("Count(*)", &Base::TypeOf<int64_t>())).Where(Linq["ID"] == ids[0]);
    EXPECT_EQ(count->UniqueValue()->GetValue(0).As<int64_t>(), 1);
    // rfind at position 0 checks that the statement starts with the projection, with no entity
    // columns before it.
    EXPECT_EQ(Log.Sql.back().rfind("SELECT Count(*)", 0), 0u) << Log.Sql.back();

    // An optional column left Null is left out of the INSERT, set it is written: in turn.
    for (const bool described : {true, false, true, false}) {
        auto trx = NewTrx(described ? "described@example.com" : "plain@example.com", 1);
        if (described) {
            trx->SetDESCRIPTION(std::string("text"));
        }
        const int32_t id = manager->Save(std::move(trx)).ID();
        EXPECT_EQ(Log.Sql.back().find("DESCRIPTION") != std::string::npos, described) << Log.Sql.back();
        // With DESCRIPTION set, five parameters are bound: ID, PRICE_VAL, DATE_TRX, EMAIL and
        // DESCRIPTION; without it, four.
        EXPECT_EQ(Log.Params.back().size(), described ? 5u : 4u);
        // A fresh manager reads the row from the database rather than from this manager's cache.
        const auto reader = NewManager();
        const TTRX_DEP* stored = reader->Find<TTRX_DEP>(id);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->DESCRIPTION().IsNull(), !described);
        EXPECT_EQ(stored->EMAIL(), described ? "described@example.com" : "plain@example.com");
    }
}

TEST_P(ObjectManagerTest, MergeReplicateRemoveAndTheirErrors) {
    const int32_t id = Seed(1).front();
    const auto manager = NewManager();
    TTRX_DEP detached = *NewTrx("merged@example.com", 7);
    detached.SetID(id);
    // Merge returns the managed object for that identifier, not the argument, and copies the
    // argument's values into it.
    TTRX_DEP& merged = dynamic_cast<TTRX_DEP&>(manager->Merge(detached));
    EXPECT_NE(&merged, &detached);
    EXPECT_EQ(merged.EMAIL(), "merged@example.com");
    manager->Flush();
    EXPECT_EQ(NewManager()->Find<TTRX_DEP>(id)->EMAIL(), "merged@example.com");

    detached.SetID(500);
    // Merge requires a row with that identifier, and no row has 500.
    EXPECT_EQ(ErrorOf([&] { manager->Merge(detached); }),
              "EIdNotFoundInMerge: ORM Internal error: Cannot merge object of type TTRX_DEP. Object with Id 500 does "
              "not exist.");
    // Replicate inserts the object under the identifier it already carries, so a row with ID 500
    // now exists.
    EXPECT_EQ(dynamic_cast<TTRX_DEP&>(manager->Replicate(detached)).ID(), 500);
    EXPECT_NE(NewManager()->Find<TTRX_DEP>(500), nullptr);

    manager->Remove(merged);
    EXPECT_EQ(NewManager()->Find<TTRX_DEP>(id), nullptr);
    // Remove deletes the row and also drops the object from the identity map.
    EXPECT_FALSE(manager->IsCached(*Base::TRttiRegistry::Instance().FindClass(typeid(TTRX_DEP)), id));

    TTRX_DEP stranger = *NewTrx("s@example.com", 1);
    stranger.SetID(500);
    // stranger has the same identifier as an object this manager holds, yet it is not that object,
    // so it counts as detached.
    EXPECT_EQ(ErrorOf([&] { manager->Remove(stranger); }),
              "EObjectAlreadyDetached: Cannot remove or detach object of class TTRX_DEP. The object is not in "
              "persistent context.");
    auto withId = NewTrx("w@example.com", 1);
    withId->SetID(3);
    EXPECT_EQ(
        ErrorOf([&] { manager->Save(std::move(withId)); }),
        "ECannotSaveWithId: Cannot save object of class TTRX_DEP. The object already has an id, use merge instead.");
    auto duplicate = NewTrx("d@example.com", 1);
    duplicate->SetID(500);
    // After Replicate, this manager already holds an object with identifier 500, so turning a
    // second one persistent is refused.
    EXPECT_EQ(ErrorOf([&] { manager->Update(std::move(duplicate)); }),
              "EObjectAlreadyPersistent: Cannot turn persistent object of class TTRX_DEP with id 500. The object is "
              "already in persistent context.");
    EXPECT_EQ(ErrorOf([&] { manager->Update(NewTrx("n@example.com", 1)); }),
              "ECannotUpdateWithoutId: Cannot update object of class TTRX_DEP. The object doesn't have an id, use Save "
              "instead.");

    // Evict hands ownership of the object back to the caller and detaches it.
    std::unique_ptr<Base::TObject> evicted = manager->Evict(*manager->Find<TTRX_DEP>(500));
    EXPECT_FALSE(manager->IsAttached(*evicted));
}

TEST_P(ObjectManagerTest, FailedSaveLeavesNoRow) {
    Seed(1);
    const auto manager = NewManager();
    // 61 characters are too long for EMAIL, so the INSERT fails.
    EXPECT_THROW(manager->Save(NewTrx(std::string(61, 'e'), 1)), Base::Exception);
    // Only the seeded row remains, so the failed save left nothing behind.
    EXPECT_EQ(CountRows(), 1);
    // The manager goes on working after the failure.
    EXPECT_GT(manager->Save(NewTrx("ok@example.com", 1)).ID(), 0);
    EXPECT_EQ(CountRows(), 2);
}

// A flush that fails part-way is rolled back whole, so a retry must write every change
// again, also those of entities written before the failure.
TEST_P(ObjectManagerTest, RetriedFlushWritesWhatTheFailedOneRolledBack) {
    const std::vector<int32_t> ids = Seed(2);
    // The retry check below depends on first being flushed before second, which holds for these
    // two identifiers on a fresh database.
    ASSERT_EQ(ids, (std::vector<int32_t>{1, 2}));  // flushed in this order
    const auto manager = NewManager();
    TTRX_DEP& first = *manager->Find<TTRX_DEP>(ids[0]);
    TTRX_DEP& second = *manager->Find<TTRX_DEP>(ids[1]);
    first.SetEMAIL("first@example.com");
    second.SetEMAIL(std::string(61, 'e'));  // too long for the column
    // first's UPDATE runs before second's fails, but the whole flush is rolled back; the next
    // lines show both the database and the snapshot unchanged.
    EXPECT_THROW(manager->Flush(), Base::Exception);
    EXPECT_EQ(NewManager()->Find<TTRX_DEP>(ids[0])->EMAIL(), "seed0@example.com");
    // first still counts as changed, so the retry writes its UPDATE again.
    EXPECT_TRUE(manager->HasChanges(first));

    second.SetEMAIL("second@example.com");
    manager->Flush();
    const auto reader = NewManager();
    EXPECT_EQ(reader->Find<TTRX_DEP>(ids[0])->EMAIL(), "first@example.com");
    EXPECT_EQ(reader->Find<TTRX_DEP>(ids[1])->EMAIL(), "second@example.com");
    EXPECT_FALSE(manager->HasChanges());
}

TEST_P(ObjectManagerTest, ConcurrentSavesOnSeparateConnections) {
    constexpr int threads = 4, perThread = 5;
    // Each thread writes only its own element of ids, and the outer vector is sized before any
    // thread starts, so the threads share no element.
    std::vector<std::vector<int32_t>> ids(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread owns a manager and connection of its own; only the database sequence and
            // the table are shared.
            TObjectManager manager(Connect());
            for (int i = 0; i < perThread; ++i) {
                ids[t].push_back(manager.Save(NewTrx("t" + std::to_string(t) + "@example.com", i)).ID());
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::set<int32_t> distinct;
    for (const auto& list : ids) {
        distinct.insert(list.begin(), list.end());
    }
    // Twenty identifiers, all different, show that the sequence gave each save a unique value.
    EXPECT_EQ(distinct.size(), size_t{threads * perThread});
    EXPECT_EQ(CountRows(), threads * perThread);
}

TEST_P(ObjectManagerTest, SelecterCursorStates) {
    Seed(1);
    const auto manager = NewManager();
    const auto& clazz = *Base::TRttiRegistry::Instance().FindClass(typeid(TTRX_DEP));
    // The selecter must be driven in order: SelectBegin, then SelectNext before each SelectFetch,
    // then SelectEnd. Each call below out of that order throws its own exception.
    TSelecter selecter(manager->Context(), clazz, *manager);
    EXPECT_THROW(selecter.SelectNext(), ESelectNotOpen);
    auto criteria = manager->Find<TTRX_DEP>();
    selecter.SelectBegin(*criteria);
    EXPECT_THROW(selecter.SelectBegin(*criteria), ESelectAlreadyOpen);
    // The cursor is open but no row has been advanced to yet.
    EXPECT_THROW(selecter.SelectFetch(), ECursorNotFetching);
    ASSERT_TRUE(selecter.SelectNext());
    TFetchedObject row = selecter.SelectFetch();
    ASSERT_NE(row.Created, nullptr);
    EXPECT_EQ(dynamic_cast<TTRX_DEP&>(*row.Created).EMAIL(), "seed0@example.com");
    // The single seeded row has been read, so the next call reports the end.
    EXPECT_FALSE(selecter.SelectNext());
    selecter.SelectEnd();
    EXPECT_THROW(selecter.SelectFetch(), ESelectNotOpen);
}

// An adapter that only observes its connection outlives it when the owner frees it first:
// whatever then needs a statement or a transaction fails with a clear error.
TEST(ObjectManagerWithoutConnection, RaisesInsteadOfCrashing) {
    auto platform = std::make_shared<Platform::TFbConnection>();
    const auto adapter = std::make_shared<TFbClientConnectionAdapter>(platform, false, "Firebird");
    // Only the adapter is left holding the connection, which is now freed, so the adapter reports
    // itself disconnected.
    platform.reset();
    ASSERT_FALSE(adapter->IsConnected());
    const std::string gone = "EDBConnectionGone: The database connection is no longer available";
    TObjectManager manager(adapter);
    EXPECT_EQ(ErrorOf([&] { manager.Find<TTRX_DEP>(1); }), gone);
    EXPECT_EQ(ErrorOf([&] { manager.Save(NewTrx("gone@example.com", 1)); }), gone);
    // The path without transactions also needs a statement, so it fails with the same error.
    manager.UseTransactions = false;
    EXPECT_EQ(ErrorOf([&] { manager.Save(NewTrx("gone@example.com", 1)); }), gone);
    EXPECT_EQ(ErrorOf([&] { adapter->ExecuteBatch("DELETE FROM TRX_DEP", {}, 1); }), gone);
}

TEST_P(ObjectManagerTest, TypedCursorVisitsManagedRowsInOrder) {
    const std::vector<int32_t> ids = Seed(3);
    const auto manager = NewManager();
    auto criteria = manager->Find<TTRX_DEP>();
    // false sorts descending, so the cursor yields the highest identifier first.
    criteria->OrderBy("ID", false);
    TCriteriaCursor<TTRX_DEP> cursor = criteria->Open<TTRX_DEP>();
    const Base::TRttiClass& trxClass = *Base::TRttiRegistry::Instance().FindClass(typeid(TTRX_DEP));
    EXPECT_EQ(&cursor.BaseClass(), &trxClass);
    EXPECT_EQ(&cursor.ResultClass(), &trxClass);
    std::vector<int32_t> seen;
    for (TTRX_DEP* trx : cursor) {
        seen.push_back(trx->ID());
        // Every object the cursor yields is the one the identity map holds for that row.
        EXPECT_EQ(trx, manager->FindCached(trxClass, trx->ID()));
        EXPECT_EQ(&cursor.ResultClass(), &trxClass);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{ids[2], ids[1], ids[0]}));
    // Once the cursor is exhausted, Next stays false and Get returns nullptr.
    EXPECT_FALSE(cursor.Next());
    EXPECT_EQ(cursor.Get(), nullptr);
}

// A cursor that keeps its rows itself leaves the identity map as it was: rows it read are
// not held afterwards, and a row whose object the manager already held comes out as that
// object, unsaved changes and all.
TEST_P(ObjectManagerTest, CursorKeepingItsRowsLeavesTheIdentityMapAsItWas) {
    const std::vector<int32_t> ids = Seed(3);
    const auto manager = NewManager();
    const Base::TRttiClass& trxClass = *Base::TRttiRegistry::Instance().FindClass(typeid(TTRX_DEP));
    TTRX_DEP* held = manager->Find<TTRX_DEP>(TValue(ids[1]));
    ASSERT_NE(held, nullptr);
    held->SetEMAIL("changed@example.com");
    auto criteria = manager->Find<TTRX_DEP>();
    criteria->OrderBy("ID");
    // UntilNextRow keeps each fetched object only until the cursor moves on, so these rows are not
    // added to the identity map.
    const auto cursor = criteria->Open(TCursorObjects::UntilNextRow);
    std::vector<std::string> emails;
    while (cursor->Next()) {
        auto& trx = dynamic_cast<TTRX_DEP&>(*cursor->Fetch());
        emails.push_back(trx.EMAIL());
        // Only the row already held comes out as the held object.
        EXPECT_EQ(&trx == held, trx.ID() == ids[1]) << trx.ID();
    }
    EXPECT_EQ(emails, (std::vector<std::string>{"seed0@example.com", "changed@example.com", "seed2@example.com"}));
    EXPECT_FALSE(manager->IsCached(trxClass, TValue(ids[0])));
    EXPECT_FALSE(manager->IsCached(trxClass, TValue(ids[2])));
    // The object that was held before is still cached, with its change in place.
    EXPECT_EQ(manager->FindCached(trxClass, TValue(ids[1])), held);
}

// Every test runs in both connection modes, with the mode as the name suffix.
INSTANTIATE_TEST_SUITE_P(Embedded, ObjectManagerTest, ::testing::Values(TDbMode::Embedded),
                         [](const auto&) { return std::string("Embedded"); });
INSTANTIATE_TEST_SUITE_P(Tcp, ObjectManagerTest, ::testing::Values(TDbMode::Tcp),
                         [](const auto&) { return std::string("Tcp"); });
