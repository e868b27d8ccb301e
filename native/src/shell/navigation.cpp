#include "shell/navigation.hpp"

#include <algorithm>

#include "shell/ipc/bridge.hpp"

namespace shell {

Navigation decide_top_level_navigation(std::string_view url, const std::vector<std::string>& origins) {
  const auto origin = origin_of(url);
  if (origin && std::find(origins.begin(), origins.end(), *origin) != origins.end()) return Navigation::allow;
  return decide_new_window(url);
}

Navigation decide_new_window(std::string_view url) {
  // Only absolute http(s) addresses have an origin; javascript:, file:,
  // data:, about: and the like have none and go nowhere.
  return origin_of(url) ? Navigation::open_in_browser : Navigation::drop;
}

}  // namespace shell
