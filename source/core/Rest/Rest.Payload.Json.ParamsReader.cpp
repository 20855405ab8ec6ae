/*
 * Reads an operation's body parameters from JSON and stores each one in Params under its parameter
 * name. Each value is built from the parameter's RTTI type and filled by the converter that the
 * model's converter set gives for that type. Every object those converters finish is recorded in
 * the request's managed objects.
 */
#include "Rest.Payload.Json.ParamsReader.h"

#include "Rest.Model.Controllers.h"

namespace Rest {

TJsonParamsReader::TJsonParamsReader(Base::TStream& AStream, std::unordered_set<Base::TObject*>& AManagedObjects,
                                     TRestOrmModel& AModel, std::string ABaseUrl)
    : TRestPayloadReader(AStream, AManagedObjects, AModel, std::move(ABaseUrl)), FReader(AStream), FConverters(AModel) {
    // Every object a converter finishes goes into FManagedObjects, so the request can free it at
    // its end.
    FConverters.FOnObjectProcessed = [this](Base::TObject& object) { FManagedObjects.insert(&object); };
}

void TJsonParamsReader::ReadParams(const TRestAction& Action, IRestActionParams& Params) {
    // A lone body parameter of class kind takes the whole body as its value. For example, a body
    // {"Name":"x"} for one entity parameter is read as that entity, not as a member named "Name".
    if (Action.BodyParamCount() == 1) {
        const TRestParamDef& param = Action.GetBodyParam(0);
        if (param.RttiType() != nullptr && param.RttiType()->Kind == Base::TTypeKind::Class) {
            ReadParam(param, Params);
            return;
        }
    }
    // An empty body sets no parameters.
    if (FReader.Eof()) return;
    FReader.ReadBeginObject();
    while (FReader.HasNext()) {
        const std::string name = FReader.ReadName();
        if (const TRestParamDef* param = BodyParamNamed(Action, name)) {
            ReadParam(*param, Params);
        } else {
            // A member that names no body parameter is skipped as a whole value, nested objects
            // included.
            FReader.SkipValue();
        }
    }
    FReader.ReadEndObject();
}

const TRestParamDef* TJsonParamsReader::BodyParamNamed(const TRestAction& Action, const std::string& Name) const {
    const TRestParamDef* param = Action.FindParameter(Name);
    // "value" is only a fallback: it applies when no parameter has that name and the action has
    // exactly one body parameter.
    if (param == nullptr && Name == "value" && Action.BodyParamCount() == 1) param = &Action.GetBodyParam(0);
    // A name that matches a parameter bound elsewhere than the body is treated like an unknown
    // member.
    return param != nullptr && param->BindingMode() == TBindingMode::FromBody ? param : nullptr;
}

void TJsonParamsReader::ReadParam(const TRestParamDef& Param, IRestActionParams& Params) {
    const Base::TRttiType& type = *Param.RttiType();
    // A type without a factory cannot be read, and it is reported as a read failure under the
    // type's name.
    if (!type.NewValue) Base::TJsonTypeConverter::FailRead(type.Name);
    const std::shared_ptr<void> value = type.NewValue();
    FConverters.Get(type).ReadJson(FReader, value.get());
    // The storage from NewValue lives only until this method returns, so Params gets what
    // type.Read produces from it.
    Params.SetValue(Param.Name(), type.Read(value.get()));
}

}  // namespace Rest
