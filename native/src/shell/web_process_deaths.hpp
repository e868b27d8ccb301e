#pragma once
// What the shell does when the web process behind a window's page ends
// unasked (a crash, the kernel's out-of-memory killer, the memory limit): it
// loads the window's page again, unless the page has died three times within
// a minute; then it stops and shows an error view, so that a page that kills
// its process at once is not started for ever.
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace shell {

// Why a web process ended, as the platform tells it.
enum class WebProcessEnd {
  crashed,       // killed by a signal or crashed
  memory_limit,  // ended by the web engine for using too much memory
};

std::string describe(WebProcessEnd end);

class WebProcessDeaths {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr std::chrono::seconds kWindow{60};

  enum class Verdict { reload, give_up };

  // Records a death at `now`: reload, or give up when it is the third within
  // the last minute.
  Verdict record(Clock::time_point now);
  // The user asked for the page again: counting starts afresh.
  void reset() { deaths_.clear(); }

 private:
  std::deque<Clock::time_point> deaths_;
};

}  // namespace shell
