#include <tovaro/base/Assert.h>

namespace tovaro {

void AssertionFailed(const std::string& message, const TSourceLocation& where) {
    std::string file = where.file_name();
    // Report the path from the source root, so messages read the same on every checkout.
    if (auto pos = file.rfind("/src/"); pos != std::string::npos) file = file.substr(pos + 1);
    throw EAssertionFailed(message + " (" + file + ", line " + std::to_string(where.line_number()) + ")");
}

}  // namespace tovaro
