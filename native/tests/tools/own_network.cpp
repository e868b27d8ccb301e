// pavix-own-network COMMAND [ARG...]
//
// Runs the command in a network namespace of its own whose loopback is up:
// every run of the real program serves on 127.0.0.1:3001, and in a namespace
// of their own the runs of tests running side by side each have that port to
// themselves. Where the system does not allow a new namespace (a user without
// the privilege), the command runs as it is, and the tests' port lock keeps
// their runs one at a time.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool bring_loopback_up() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pavix-own-network COMMAND [ARG...]\n");
    return 2;
  }
  if (::unshare(CLONE_NEWNET) == 0) {
    if (!bring_loopback_up()) {
      std::fprintf(stderr, "pavix-own-network: cannot bring the loopback up: %s\n", std::strerror(errno));
      return 125;
    }
    // The tests take no port lock in the namespace named here (port_lock.hpp).
    struct stat own {};
    if (::stat("/proc/self/ns/net", &own) == 0) ::setenv("PAVIX_OWN_NETWORK", std::to_string(own.st_ino).c_str(), 1);
    // A session bus of the machine's would join the runs' single-instance
    // claims across namespaces; each run's display starts a bus of its own.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ::execvp(argv[1], argv + 1);
  std::fprintf(stderr, "pavix-own-network: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
