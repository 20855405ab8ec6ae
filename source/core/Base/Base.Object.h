#pragma once

namespace Base {

// Root of every class the registry describes, of streams and of criteria: such an object can
// be owned, created, handed around as a tagged value and freed without its class being
// known where that happens.
class TObject {
public:
    virtual ~TObject() = default;
};

}  // namespace Base
