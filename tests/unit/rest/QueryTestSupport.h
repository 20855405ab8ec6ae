#pragma once

#include <string>

#include "Rest.Model.h"

// The transaction entity type of the server's own model.
const Rest::TRestEntityType& TrxType();

// What the server's own entity lacks: Customer(Id) with Name, Photo (a stream), Paint (of
// the enumeration Color: Red, Green, Blue), Country (a single navigation to Country(Code))
// and Orders (a list navigation to Item(Id, Name)).
class TQueryShopModel {
public:
    TQueryShopModel();
    const Rest::TRestEntityType& Customer() const { return *FModel.GetEntitySet("Customers").EntityType(); }

private:
    Rest::TRestBaseModel FModel;
};

// The option text parsed as a filter against `type` and printed with its grouping in [ ].
std::string ParsedFilter(const std::string& text, const Rest::TRestEntityType& type = TrxType());
