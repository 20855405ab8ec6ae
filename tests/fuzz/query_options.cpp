// Feeds arbitrary bytes to the query options as a client sends them. The first byte
// chooses what the rest is: a whole query string, or the text of one $filter, $orderby or
// $expand option. Every rejection must be a query error with status 400. What is accepted
// must translate into criteria (or be refused the same way) whose SQL can be built, and a
// filter must print back into text that parses into the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/QueryPrinter.h"
#include "Orm.Commands.SelectBuilder.h"
#include "Orm.Sql.Firebird.h"
#include "Rest.Module.QueryInfo.h"
#include "Rest.Orm.CriteriaBuilder.h"
#include "Rest.Query.Exceptions.h"
#include "Web.Utils.h"

namespace {

void Check(bool condition, const char* property) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

const Rest::TRestEntityType& TrxType() {
    static const Rest::TRestEntityType& type = *Rest::TRestOrmModel::Default().GetEntitySet("TRX_DEP").EntityType();
    return type;
}

void Translate(const Rest::TRestQueryInfo& info) {
    static const Orm::TFirebirdSQLGenerator generator;
    Orm::TCriteria criteria(*TrxType().EntityClass(), Orm::TMappingExplorer::Default());
    Rest::TRestCriteriaBuilder(info).UpdateCriteria(criteria);
    Orm::TDBParams params;
    const std::string sql =
        Orm::TCriteriaSelectBuilder(Orm::TMappingExplorer::Default(), generator).BuildSql(criteria, params);
    Check(sql.starts_with("SELECT "), "statement built");
}

void RoundTrip(const std::string& filter) {
    const std::string printed = TQueryPrinter::Print(*Rest::TQueryParser(filter, TrxType()).Parse());
    std::string again;
    try {
        again = TQueryPrinter::Print(*Rest::TQueryParser(printed, TrxType()).Parse());
    } catch (const Rest::EQueryError&) {
        Check(false, "a printed filter parses");
    }
    Check(again == printed, "printed filter parses into the same tree");
}

// The text as the value of one option, escaped so that it arrives as it is.
std::string Option(const char* name, const std::string& text) {
    return std::string(name) + "=" + Web::TWebUtils::PercentEncode(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int mode = data[0] % 4;
    static const char* const kOptions[] = {nullptr, "$filter", "$orderby", "$expand"};
    try {
        Rest::TRestQueryInfo info(TrxType(), mode == 0 ? text : Option(kOptions[mode], text));
        info.Solve();
        if (mode == 1) RoundTrip(text);
        Translate(info);
    } catch (const Rest::ERestHttpException& e) {
        Check(e.StatusCode() == 400, "every rejection answers 400");
        Check(dynamic_cast<const Rest::EQueryError*>(&e) != nullptr ||
                  dynamic_cast<const Rest::ERestHttpUnsupportedQuery*>(&e) != nullptr,
              "every rejection is a query error");
    }
    return 0;
}
