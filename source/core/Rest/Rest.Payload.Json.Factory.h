/*
 * The JSON format of the payload factory: every body is typed "application/json" and is written or
 * read by the JSON writer and reader classes.
 */
#pragma once

#include "Rest.Payload.Factory.h"

namespace Rest {

class TRestPayloadJsonFactory final : public TRestPayloadFactory {
public:
    using TRestPayloadFactory::TRestPayloadFactory;

    std::string ContentType() const override { return "application/json"; }

    std::shared_ptr<IEntityWriter> CreateEntityWriter(Base::TStream& AStream) override;
    std::shared_ptr<IEntityCollectionWriter> CreateEntityCollectionWriter(Base::TStream& AStream) override;
    std::shared_ptr<IPropertyWriter> CreatePropertyWriter(Base::TStream& AStream) override;
    std::shared_ptr<IResultWriter> CreateResultWriter(Base::TStream& AStream) override;
    std::shared_ptr<IServiceDocumentWriter> CreateServiceDocumentWriter(Base::TStream& AStream) override;
    std::shared_ptr<IErrorWriter> CreateErrorWriter(Base::TStream& AStream) override;
    std::shared_ptr<IParamsReader> CreateParamsReader(Base::TStream& AStream,
                                                      std::unordered_set<Base::TObject*>& AManagedObjects) override;
};

}  // namespace Rest
