#pragma once
// Reading a served page's content-security policy in tests.
#include <string>
#include <string_view>
#include <vector>

#include "shell/server/content_policy.hpp"

namespace test_support {

// The sources of the policy's directive `name`; none when it has no such directive.
inline std::vector<std::string> sources_of(const std::string& policy, std::string_view name) {
  for (const auto& directive : shell::parse_policy(policy)) {
    if (directive.name == name) return directive.sources;
  }
  return {};
}

}  // namespace test_support
