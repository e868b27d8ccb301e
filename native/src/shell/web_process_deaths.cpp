/*
 * Words the reason for a web process's end and counts recent deaths in a sliding window.
 */
#include "shell/web_process_deaths.hpp"

namespace shell {

std::string describe(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::memory_limit:
      return "it used more memory than allowed";
    case WebProcessEnd::crashed:
      break;
  }
  return "it crashed or was killed";
}

WebProcessDeaths::Verdict WebProcessDeaths::record(Clock::time_point now) {
  while (!deaths_.empty() && now - deaths_.front() >= kWindow) deaths_.pop_front();
  // Added after the pruning, so this death counts too: deaths at 0, 30 and 59 seconds give up, at
  // 0, 30 and 60 they reload.
  deaths_.push_back(now);
  return deaths_.size() >= kLimit ? Verdict::give_up : Verdict::reload;
}

}  // namespace shell
