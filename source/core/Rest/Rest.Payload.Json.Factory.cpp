/*
 * Creates the JSON payload writers and the parameter reader. Each one gets the stream it works on
 * together with the factory's model and base URL, and is returned as a shared pointer to its
 * interface.
 */
#include "Rest.Payload.Json.Factory.h"

#include "Rest.Payload.Json.ParamsReader.h"
#include "Rest.Payload.Json.Writer.h"

namespace Rest {

std::shared_ptr<IEntityWriter> TRestPayloadJsonFactory::CreateEntityWriter(Base::TStream& AStream) {
    return std::make_shared<TJsonEntityWriter>(AStream, FModel, FBaseUrl);
}

std::shared_ptr<IEntityCollectionWriter> TRestPayloadJsonFactory::CreateEntityCollectionWriter(Base::TStream& AStream) {
    return std::make_shared<TJsonEntityCollectionWriter>(AStream, FModel, FBaseUrl);
}

std::shared_ptr<IPropertyWriter> TRestPayloadJsonFactory::CreatePropertyWriter(Base::TStream& AStream) {
    return std::make_shared<TJsonPropertyWriter>(AStream, FModel, FBaseUrl);
}

std::shared_ptr<IResultWriter> TRestPayloadJsonFactory::CreateResultWriter(Base::TStream& AStream) {
    return std::make_shared<TJsonResultWriter>(AStream, FModel, FBaseUrl);
}

std::shared_ptr<IServiceDocumentWriter> TRestPayloadJsonFactory::CreateServiceDocumentWriter(Base::TStream& AStream) {
    return std::make_shared<TJsonServiceDocumentWriter>(AStream, FModel, FBaseUrl);
}

std::shared_ptr<IErrorWriter> TRestPayloadJsonFactory::CreateErrorWriter(Base::TStream& AStream) {
    return std::make_shared<TJsonErrorWriter>(AStream, FModel, FBaseUrl);
}

std::shared_ptr<IParamsReader> TRestPayloadJsonFactory::CreateParamsReader(
    Base::TStream& AStream, std::unordered_set<Base::TObject*>& AManagedObjects) {
    // The reader also gets the request's managed-object set, so the objects it creates are freed
    // with the request.
    return std::make_shared<TJsonParamsReader>(AStream, AManagedObjects, FModel, FBaseUrl);
}

}  // namespace Rest
