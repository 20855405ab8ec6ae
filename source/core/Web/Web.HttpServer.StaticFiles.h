#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Base.Exceptions.h"
#include "Web.HttpServer.Module.h"

namespace Web {

QM_DECLARE_EXCEPTION(EStaticFileError, Base::Exception);

// A file served from memory, with what a cache needs to keep it: a strong validator (a
// digest of the bytes) and the file's modification time.
struct TStaticFile {
    std::string Name;
    std::string ContentType;
    std::string Body;
    std::string ETag;
    std::string LastModified;
};

// Reads `folder`/`name` whole, once. EStaticFileError when it cannot be read, is not a
// regular file or is larger than `maxSize`.
TStaticFile LoadStaticFile(const std::string& folder, std::string name, std::string contentType, size_t maxSize);

// Serves a fixed set of files under its base URL, each by its exact name as the single
// segment after the base. The files are read before the module is made; a request never
// reaches the file system, so no path a client sends can lead anywhere else. GET and HEAD
// answer the file (or 304 when the client's copy is current); any other name is 404 and
// any other method 405.
class TStaticFilesModule : public THttpServerModule {
public:
    TStaticFilesModule(std::string_view baseUrl, std::vector<TStaticFile> files, int maxAgeSeconds);

    const std::vector<TStaticFile>& Files() const { return FFiles; }

protected:
    void ProcessRequest(THttpServerContext& context) override;

private:
    const TStaticFile* Find(const TUri& uri) const;

    std::vector<TStaticFile> FFiles;
    std::string FCacheControl;
};

}  // namespace Web
