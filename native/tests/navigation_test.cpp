// Which top-level documents a window shows, and where the rest go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/navigation.hpp"

namespace {

using shell::Navigation;

TEST(Navigation, TheWindowStaysOnItsOwnOriginsAndSendsOtherWebPagesToTheBrowser) {
  const std::vector<std::string> origins = {"http://localhost:3001", "https://auth.example.com:443"};
  struct Case {
    const char* url;
    Navigation top_level;
  };
  const std::vector<Case> cases = {
      {"http://localhost:3001/", Navigation::allow},
      {"http://localhost:3001/desktop-auth#access_token=a&id_token=b", Navigation::allow},
      {"HTTP://LOCALHOST:3001/privacy", Navigation::allow},
      {"https://auth.example.com/landing", Navigation::allow},
      // Same host, another scheme or port: another origin.
      {"https://localhost:3001/", Navigation::open_in_browser},
      {"http://localhost:3002/", Navigation::open_in_browser},
      {"http://localhost/", Navigation::open_in_browser},
      {"http://127.0.0.1:3001/", Navigation::open_in_browser},
      {"http://asset.localhost:3001/%2Fhome%2Fa.mp3", Navigation::open_in_browser},
      {"http://localhost.evil.example:3001/", Navigation::open_in_browser},
      {"http://auth.example.com/landing", Navigation::open_in_browser},
      {"https://www.youtube.com/watch?v=x", Navigation::open_in_browser},
      // No web address: refused, and nothing is opened.
      {"javascript:alert(1)", Navigation::drop},
      {"file:///etc/passwd", Navigation::drop},
      {"about:blank", Navigation::drop},
      {"data:text/html,hi", Navigation::drop},
      {"blob:http://localhost:3001/0b1c", Navigation::drop},
      {"mailto:a@example.com", Navigation::drop},
      {"ftp://example.com/x", Navigation::drop},
      {"http://user@example.com/", Navigation::drop},
      {"", Navigation::drop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::decide_top_level_navigation(c.url, origins), c.top_level) << c.url;
    // A new window never opens here, not even for the window's own pages.
    EXPECT_EQ(shell::decide_new_window(c.url),
              c.top_level == Navigation::drop ? Navigation::drop : Navigation::open_in_browser)
        << c.url;
  }
  EXPECT_EQ(shell::decide_top_level_navigation("http://localhost:3001/", {}), Navigation::open_in_browser);
}

}  // namespace
