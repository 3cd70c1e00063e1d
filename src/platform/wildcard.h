// The wildcard matcher of file searches and of KEEP patterns.
#ifndef ECHOREAP_PLATFORM_WILDCARD_H_
#define ECHOREAP_PLATFORM_WILDCARD_H_

#include <string_view>

namespace echoreap::host {

// True when `text` matches `pattern`, where "*" stands for any run of
// characters (also none) and "?" for exactly one; a-z compared as capitals.
bool PatternMatch(std::string_view pattern, std::string_view text);

// True when `name` matches the DOS wildcard `pattern`, case folded: as
// PatternMatch, and "NAME.*" also matches NAME without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when a name holds a wildcard character ("*" or "?").
inline bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_WILDCARD_H_
