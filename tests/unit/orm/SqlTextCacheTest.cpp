// The cache of generated SQL text: one entry per key, built once, safe to share between
// threads, and bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "Orm.Sql.TextCache.h"

using namespace Orm;

namespace {

std::string KeyOf(std::initializer_list<std::string_view> parts) {
    TSqlKey key;
    for (const std::string_view part : parts) {
        AppendKeyPart(key, part);
    }
    return std::string(key.View());
}

}  // namespace

TEST(SqlTextCache, BuildsOncePerKeyAndKeepsKeysApart) {
    TSqlTextCache cache;
    int builds = 0;
    const auto get = [&](const std::string& key) {
        return cache.Get(key, [&] {
            ++builds;
            return TCachedSql{"text of " + key, {key}, {}};
        });
    };
    // Parts that join to the same characters are still different keys.
    const std::string first = KeyOf({"ab", "c"}), second = KeyOf({"a", "bc"}), third = KeyOf({"abc"});
    EXPECT_NE(first, second);
    EXPECT_NE(first, third);
    const auto a = get(first);
    EXPECT_EQ(get(first), a);
    EXPECT_EQ(get(second)->Sql, "text of " + second);
    EXPECT_EQ(get(third)->ParamNames, std::vector<std::string>{third});
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(a->Sql, "text of " + first);

    // A failed build leaves nothing behind: the next request builds again.
    EXPECT_THROW(cache.Get("fails", []() -> TCachedSql { throw std::runtime_error("no"); }), std::runtime_error);
    EXPECT_EQ(cache.Get("fails", [] { return TCachedSql{"built", {}, {}}; })->Sql, "built");
}

// A key is built on the stack up to a size and in a string of its own beyond: keys that
// differ only past that size, or only across it, are still different keys.
TEST(SqlTextCache, LongKeysAreKeptWhole) {
    const std::string stem(300, 'k');
    const std::string keys[] = {KeyOf({stem, "a"}), KeyOf({stem, "b"}), KeyOf({stem.substr(0, 230), "0123456789ab"}),
                                KeyOf({stem.substr(0, 230), "0123456789ac"})};
    EXPECT_EQ(keys[0], "300:" + stem + "1:a");
    TSqlTextCache cache;
    for (const std::string& key : keys) {
        EXPECT_EQ(cache.Get(key, [&] { return TCachedSql{key, {}, {}}; })->Sql, key);
    }
    EXPECT_EQ(cache.Size(), std::size(keys));
}

TEST(SqlTextCache, StopsGrowingAtItsCapacityButStillAnswers) {
    TSqlTextCache cache;
    for (size_t i = 0; i < TSqlTextCache::Capacity + 10; ++i) {
        const std::string key = std::to_string(i);
        EXPECT_EQ(cache.Get(key, [&] { return TCachedSql{key, {}, {}}; })->Sql, key);
    }
    EXPECT_EQ(cache.Size(), TSqlTextCache::Capacity);
    // Kept entries are still served from the cache.
    EXPECT_EQ(cache.Get("0", [] { return TCachedSql{"rebuilt", {}, {}}; })->Sql, "0");
}

TEST(SqlTextCache, ThreadsSharingKeysSeeOneTextPerKey) {
    TSqlTextCache cache;
    constexpr int threads = 8, keys = 64, rounds = 20;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                for (int k = 0; k < keys; ++k) {
                    const std::string key = std::to_string((k + t) % keys);
                    const auto text = cache.Get(key, [&] { return TCachedSql{"sql " + key, {key}, {}}; });
                    if (text->Sql != "sql " + key || text->ParamNames.front() != key) {
                        ++wrong;
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cache.Size(), size_t{keys});
}
