/*
 * Supplies the entity types that query tests parse against: the transaction type from the default
 * ORM model, and a small shop schema built in memory with an enumeration, a stream, a single
 * navigation and a list navigation. The TQueryShopModel constructor adds all types, keys and sets
 * before it calls Prepare. ParsedFilter turns a filter text into a printed tree, so tests can
 * compare plain strings.
 */
#include "QueryTestSupport.h"

#include "Rest.Query.Parser.h"
#include "support/QueryPrinter.h"

using namespace Rest;

// The entity type pointer is dereferenced without a check, so this relies on the default model
// having a TRX_DEP set whose type is resolved.
const TRestEntityType& TrxType() { return *TRestOrmModel::Default().GetEntitySet("TRX_DEP").EntityType(); }

namespace {

void AddProperty(TRestEntityType& type, const char* name, const char* typeName) {
    // The property's type is given only as a name, such as "Int32" or "Color", not as a type
    // object.
    type.AddProperty(std::make_unique<TRestSimpleProperty>(name)).SetTypeRef(typeName);
}

void AddNavigation(TRestEntityType& type, const char* name, const char* target) {
    type.AddNavigationProperty(std::make_unique<TRestNavigationProperty>(name)).SetTargetRef(target);
}

}  // namespace

TQueryShopModel::TQueryShopModel() {
    auto& schema = FModel.AddSchema(std::make_unique<TRestSchema>("Shop"));
    auto& color = schema.AddEnumType(std::make_unique<TRestEnumType>("Color"));
    color.AddMember("Red", 0);
    color.AddMember("Green", 1);
    color.AddMember("Blue", 2);

    auto& country = schema.AddEntityType(std::make_unique<TRestEntityType>("Country"));
    AddProperty(country, "Code", "String");
    country.AddKeyRef("Code");
    auto& item = schema.AddEntityType(std::make_unique<TRestEntityType>("Item"));
    AddProperty(item, "Id", "Int32");
    AddProperty(item, "Name", "String");
    item.AddKeyRef("Id");
    auto& customer = schema.AddEntityType(std::make_unique<TRestEntityType>("Customer"));
    AddProperty(customer, "Id", "Int32");
    AddProperty(customer, "Name", "String");
    AddProperty(customer, "Photo", "Stream");
    AddProperty(customer, "Paint", "Color");
    customer.AddKeyRef("Id");
    AddNavigation(customer, "Country", "Country");
    // The target "Collection(Item)" makes Orders a list navigation, while the plain "Country"
    // above is a single one.
    AddNavigation(customer, "Orders", "Collection(Item)");

    auto& container = schema.AddContainer(std::make_unique<TRestEntityContainer>("Default"));
    // Each set is named after its type plus "s": Customer gives Customers, which is the name
    // Customer() looks up, and Country gives Countrys.
    for (const char* name : {"Customer", "Item", "Country"}) {
        container.AddEntitySet(std::make_unique<TRestEntitySet>(std::string(name) + "s")).SetEntityTypeRef(name);
    }
    FModel.Prepare();
}

std::string ParsedFilter(const std::string& text, const TRestEntityType& type) {
    // A new parser is built for each call, so nothing carries over from one filter text to the
    // next.
    return TQueryPrinter::Print(*TQueryParser(text, type).Parse(), true);
}
