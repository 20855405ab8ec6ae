// Parses and translates 16 KiB of one query option, of each of several shapes, into the
// statement the list would run: what a client can make the gateway do with one request
// line. Each shape runs beside percent-decoding the same text (the pass the request path
// makes over it anyway), in the same run. Shapes that end in a refusal (too deep, a syntax
// error at the very end, more orderings than the database sorts on) count as well: a
// refusal must not cost more than an answer.
// The last line gives each shape's median in microseconds and its ratio to the decoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Base.Text.h"
#include "Orm.Commands.SelectBuilder.h"
#include "Orm.Sql.Firebird.h"
#include "Rest.Model.Manager.h"
#include "Rest.Module.QueryInfo.h"
#include "Rest.Orm.CriteriaBuilder.h"
#include "Rest.Query.Exceptions.h"
#include "Web.Utils.h"
#include "support/AggregateReporter.h"

namespace {

constexpr size_t kSize = 16 * 1024;

// `item` repeated with `separator` until the text has kSize characters or just under.
std::string Repeated(const std::string& item, const std::string& separator) {
    std::string text = item;
    while (text.size() + separator.size() + item.size() <= kSize) text += separator + item;
    return text;
}

// The leaves joined pairwise into one balanced tree of `op`, each pair in parentheses.
std::string Balanced(std::vector<std::string> terms, const char* op) {
    while (terms.size() > 1) {
        std::vector<std::string> joined;
        for (size_t i = 0; i + 1 < terms.size(); i += 2)
            joined.push_back("(" + terms[i] + " " + op + " " + terms[i + 1] + ")");
        if (terms.size() % 2) joined.push_back(terms.back());
        terms = std::move(joined);
    }
    return terms.front();
}

// As many leaves as fit in kSize once joined; `leaf` writes the i-th.
std::string BalancedOf(const std::function<std::string(size_t)>& leaf, const char* op) {
    std::vector<std::string> terms;
    std::string text;
    for (size_t i = 0;; ++i) {
        terms.push_back(leaf(i));
        std::string next = Balanced(terms, op);
        if (next.size() > kSize) return text;
        text = std::move(next);
    }
}

struct TShape {
    const char* Name;
    const char* Option;
    std::string Text;
};

const std::vector<TShape>& Shapes() {
    static const std::vector<TShape> shapes = [] {
        const auto comparison = [](size_t i) {
            const std::string n = std::to_string(i);
            switch (i % 3) {
                case 0: return "ID eq " + n;
                case 1: return "EMAIL ne 'x" + n + "@example.com'";
                default: return "PRICE_VAL gt " + n + ".5";
            }
        };
        const auto call = [](size_t i) {
            return i % 2 ? "startswith(EMAIL,'a" + std::to_string(i) + "') eq true"
                         : "length(EMAIL) gt " + std::to_string(i) + " and year(DATE_TRX) eq 2026";
        };
        std::string errorAtEnd = BalancedOf(comparison, "or");
        errorAtEnd = errorAtEnd.substr(0, errorAtEnd.rfind(" or ")) + " or )";
        return std::vector<TShape>{
            {"orderby_constants", "$orderby", Repeated("1", ",")},
            {"orderby_members", "$orderby", Repeated("ID desc,EMAIL,PRICE_VAL asc", ",")},
            {"orderby_255_keys", "$orderby", Repeated("EMAIL desc", ",").substr(0, 255 * 11 - 1)},
            {"filter_comparisons", "$filter", BalancedOf(comparison, "or")},
            {"filter_methods", "$filter", BalancedOf(call, "and")},
            {"filter_chain_too_deep", "$filter", Repeated("ID eq 7", " or ")},
            {"filter_error_at_end", "$filter", errorAtEnd},
        };
    }();
    return shapes;
}

const Rest::TRestEntityType& TrxType() {
    static const Rest::TRestEntityType& type = *Rest::TRestOrmModel::Default().GetEntitySet("TRX_DEP").EntityType();
    return type;
}

// The request's query for the option, escaped as a client sends it.
std::string QueryOf(const TShape& shape) {
    return std::string(shape.Option) + "=" + Web::TWebUtils::PercentEncode(shape.Text);
}

// Parsed, translated and the statement built; 1 when the options are refused instead.
int ParseAndTranslate(const std::string& query) {
    static const Orm::TFirebirdSQLGenerator generator;
    try {
        Rest::TRestQueryInfo info(TrxType(), query);
        info.Solve();
        Orm::TCriteria criteria(*TrxType().EntityClass(), Orm::TMappingExplorer::Default());
        Rest::TRestCriteriaBuilder(info).UpdateCriteria(criteria);
        Orm::TDBParams params;
        benchmark::DoNotOptimize(
            Orm::TCriteriaSelectBuilder(Orm::TMappingExplorer::Default(), generator).BuildSql(criteria, params));
        return 0;
    } catch (const Rest::ERestHttpException&) {
        return 1;
    }
}

void BM_Query(benchmark::State& state) {
    const std::string query = QueryOf(Shapes()[state.range(0)]);
    int refused = 0;
    for (auto _ : state) refused = ParseAndTranslate(query);
    state.SetLabel(refused ? "refused" : "translated");
}

void BM_Decode(benchmark::State& state) {
    const std::string query = QueryOf(Shapes()[state.range(0)]);
    for (auto _ : state) benchmark::DoNotOptimize(Base::PercentDecodeBytes(query));
}

void Register() {
    for (size_t i = 0; i < Shapes().size(); ++i) {
        const std::string name = Shapes()[i].Name;
        benchmark::RegisterBenchmark(("query/" + name).c_str(), BM_Query)
            ->Arg(static_cast<int>(i))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), BM_Decode)
            ->Arg(static_cast<int>(i))
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    BenchSupport::TAggregateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::string line;
    for (size_t i = 0; i < Shapes().size(); ++i) {
        const std::string name = Shapes()[i].Name;
        const double ours = reporter.Time("median", "query/" + name);
        const double peer = reporter.Time("median", "decode/" + name);
        char part[160];
        std::snprintf(part, sizeof part, "%s%s=%.0fus(x%.1f)", line.empty() ? "" : " ", name.c_str(), ours,
                      peer > 0 ? ours / peer : 0.0);
        line += part;
    }
    std::printf("%s\n", line.c_str());
    benchmark::Shutdown();
    return 0;
}
