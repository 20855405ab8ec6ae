/*
 * Declares TTRX_DEP as private fields with one getter and setter each. The mapping reaches the
 * fields through the member pointers that Describe publishes, so the accessors serve application
 * code. The three Nullable fields are the ones whose columns are not marked required.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Base.DateTime.h"
#include "Base.Rtti.h"
#include "Orm.Types.Nullable.h"

namespace App {

// One row of TRX_DEP: a booked transaction, or the reversal of one (ID_TRX_CORRECTION).
class TTRX_DEP : public Base::TObject {
public:
    int32_t ID() const { return FID; }
    void SetID(int32_t value) { FID = value; }
    double PRICE_VAL() const { return FPRICE_VAL; }
    void SetPRICE_VAL(double value) { FPRICE_VAL = value; }
    Base::TDateTime DATE_TRX() const { return FDATE_TRX; }
    void SetDATE_TRX(Base::TDateTime value) { FDATE_TRX = value; }
    const std::string& EMAIL() const { return FEMAIL; }
    void SetEMAIL(const std::string& value) { FEMAIL = value; }
    const Orm::Nullable<std::string>& DESCRIPTION() const { return FDESCRIPTION; }
    void SetDESCRIPTION(const Orm::Nullable<std::string>& value) { FDESCRIPTION = value; }
    const Orm::Nullable<std::string>& CHANNEL() const { return FCHANNEL; }
    void SetCHANNEL(const Orm::Nullable<std::string>& value) { FCHANNEL = value; }
    const Orm::Nullable<int32_t>& ID_TRX_CORRECTION() const { return FID_TRX_CORRECTION; }
    void SetID_TRX_CORRECTION(const Orm::Nullable<int32_t>& value) { FID_TRX_CORRECTION = value; }

    // The class's mapping and members, as registered with the type registry.
    static Base::TRttiClass Describe();

private:
    // Zero in a new object; the stored identifier is drawn when the object is saved.
    int32_t FID = 0;
    double FPRICE_VAL = 0;
    Base::TDateTime FDATE_TRX;
    std::string FEMAIL;
    Orm::Nullable<std::string> FDESCRIPTION;
    Orm::Nullable<std::string> FCHANNEL;
    // Null for an ordinary transaction; on a reversal, the ID of the row it reverses, as the
    // correction service sets it.
    Orm::Nullable<int32_t> FID_TRX_CORRECTION;
};

}  // namespace App
