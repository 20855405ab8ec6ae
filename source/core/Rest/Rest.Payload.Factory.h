#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "Rest.Payload.Reader.h"
#include "Rest.Payload.Writer.h"

namespace Rest {

// Makes the payload writers of one format for a response stream. The module keeps one
// factory with its model and base URL.
class TRestPayloadFactory {
public:
    TRestPayloadFactory(TRestOrmModel& AModel, std::string ABaseUrl) : FModel(AModel), FBaseUrl(std::move(ABaseUrl)) {}
    virtual ~TRestPayloadFactory() = default;

    TRestOrmModel& Model() const { return FModel; }
    const std::string& BaseUrl() const { return FBaseUrl; }
    // The media type of every body this format writes and reads.
    virtual std::string ContentType() const = 0;

    virtual std::shared_ptr<IEntityWriter> CreateEntityWriter(Base::TStream& AStream) = 0;
    virtual std::shared_ptr<IEntityCollectionWriter> CreateEntityCollectionWriter(Base::TStream& AStream) = 0;
    virtual std::shared_ptr<IPropertyWriter> CreatePropertyWriter(Base::TStream& AStream) = 0;
    virtual std::shared_ptr<IResultWriter> CreateResultWriter(Base::TStream& AStream) = 0;
    virtual std::shared_ptr<IServiceDocumentWriter> CreateServiceDocumentWriter(Base::TStream& AStream) = 0;
    virtual std::shared_ptr<IErrorWriter> CreateErrorWriter(Base::TStream& AStream) = 0;
    // Objects the reader creates go to `AManagedObjects`, the request's objects to free.
    virtual std::shared_ptr<IParamsReader> CreateParamsReader(Base::TStream& AStream,
                                                              std::unordered_set<Base::TObject*>& AManagedObjects) = 0;

protected:
    TRestOrmModel& FModel;
    std::string FBaseUrl;
};

}  // namespace Rest
