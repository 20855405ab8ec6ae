// Feeds arbitrary text, as a client can put it into a URL or header, through the text
// logger's line formatting: no crash, markup stripped within bounds, and no line break that
// would let the text start a line of its own in the log.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "OstrelLoggingCore.h"

using FuzzSupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Ostrel::TOstrelCustomLogger* logger = [] {
        auto* made = new Ostrel::TOstrelCustomLogger();
        made->SetOutputs({Ostrel::TOstrelLoggerOutput::loValue});
        return made;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string line = logger->FormatLine(Ostrel::TOstrelLoggerLogLevel::Error, text);

    Check(line.size() <= 2 * text.size() + 16, "output bounded by its input");
    for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 1)) {
        Check(at + 1 < line.size() && line[at + 1] == '\t', "every line break is followed by a tab");
    }
    if (text.find_first_of("<\n") == std::string::npos && !text.empty()) {
        Check(line == "[Value: " + text + "]", "plain text passes unchanged");
    }
    return 0;
}
