/*
 * Builds the run-time description of TTRX_DEP and registers it when the unit initialises. The
 * description carries the entity, table, sequence and identifier attributes, each private field
 * bound to its column, and one named property per field. The built value goes to the type
 * registry, and the registered class is then declared to the mapping as an entity.
 */
#include "EntitiesUnit.h"

#include "Orm.Mapping.Attributes.h"
#include "Orm.Mapping.Explorer.h"

namespace App {

using Orm::Column;
using Orm::TColumnProp;

// Fields and properties are bound by member pointer, so the mapping reads and writes the private
// members directly, and each property names the same member under its column's name.
Base::TRttiClass TTRX_DEP::Describe() {
    // Shared by the ID, PRICE_VAL, DATE_TRX and EMAIL columns; the other columns pass an empty
    // set, matching their Nullable fields.
    const Orm::TColumnProps required{TColumnProp::Required};
    return Base::TClassBuilder<TTRX_DEP>("EntitiesUnit", "TTRX_DEP")
        .Attribute(Orm::Entity())
        .Attribute(Orm::Table("TRX_DEP"))
        .Attribute(Orm::Sequence("GEN_TRX_DEP_ID"))
        .Attribute(Orm::Id("FID", Orm::TIdGenerator::IdentityOrSequence))
        .Field("FID", &TTRX_DEP::FID, {Column("ID", required)})
        .Field("FPRICE_VAL", &TTRX_DEP::FPRICE_VAL, {Column("PRICE_VAL", required)})
        .Field("FDATE_TRX", &TTRX_DEP::FDATE_TRX, {Column("DATE_TRX", required)})
        .Field("FEMAIL", &TTRX_DEP::FEMAIL, {Column("EMAIL", required, 60)})
        .Field("FDESCRIPTION", &TTRX_DEP::FDESCRIPTION, {Column("DESCRIPTION", {}, 100)})
        .Field("FCHANNEL", &TTRX_DEP::FCHANNEL, {Column("CHANNEL", {}, 10)})
        .Field("FID_TRX_CORRECTION", &TTRX_DEP::FID_TRX_CORRECTION, {Column("ID_TRX_CORRECTION", {})})
        .Property("ID", &TTRX_DEP::FID)
        .Property("PRICE_VAL", &TTRX_DEP::FPRICE_VAL)
        .Property("DATE_TRX", &TTRX_DEP::FDATE_TRX)
        .Property("EMAIL", &TTRX_DEP::FEMAIL)
        .Property("DESCRIPTION", &TTRX_DEP::FDESCRIPTION)
        .Property("CHANNEL", &TTRX_DEP::FCHANNEL)
        .Property("ID_TRX_CORRECTION", &TTRX_DEP::FID_TRX_CORRECTION)
        .Build();
}

namespace {

// Unit initialisation: describe the entity and declare it to the mapping.
const bool EntitiesRegistered =
    (Orm::DeclareEntityClass(&Base::TRttiRegistry::Instance().Register(TTRX_DEP::Describe())), true);

}  // namespace

}  // namespace App
