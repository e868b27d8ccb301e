#pragma once
// Where a window's top-level documents may come from, and what becomes of
// the rest: a window stays on its own pages; a page of another origin, or a
// new window a page asks for, goes to the user's browser when it is a web
// address, and nowhere otherwise.
#include <string>
#include <string_view>
#include <vector>

namespace shell {

enum class Navigation {
  allow,            // the window shows it
  open_in_browser,  // refused here, handed to the system's default browser
  drop,             // refused, and nothing is opened
};

// A top-level document of `url` in a window whose own pages come from one of
// `origins` ("scheme://host:port", the default port written out).
Navigation decide_top_level_navigation(std::string_view url, const std::vector<std::string>& origins);

// A page's request to open `url` in a new window (window.open, a link with a
// target): the window never opens here.
Navigation decide_new_window(std::string_view url);

}  // namespace shell
