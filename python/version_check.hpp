// The import check: a build for "3.12" runs only under an interpreter whose version string
// starts with "3.12" and has no further digit right after it ("3.120" is another version).
#pragma once

#include <cstring>

namespace zumra_python {

inline bool version_accepted(const char *build_version, const char *runtime_version)
{
    const size_t length = std::strlen(build_version);
    if (std::strncmp(runtime_version, build_version, length) != 0)
        return false;
    const char next = runtime_version[length];
    return next < '0' || next > '9';
}

} // namespace zumra_python
