#pragma once
// A deliberately plain HTTP/1.1 client for tests: sends a request line with
// any target bytes to a loopback port and reads the whole answer (the
// connection is closed by the request), with a receive time-out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace test_http {

// encodeURIComponent, as the web UI turns a path into one URI component:
// everything but ASCII letters, digits and -_.!~*'() is escaped.
inline std::string encode_component(std::string_view text) {
  static constexpr std::string_view kKeep = "-_.!~*'()";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || kKeep.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  [[nodiscard]] std::optional<std::string> header(const std::string& lower_name) const {
    const auto found = headers.find(lower_name);
    if (found == headers.end()) return std::nullopt;
    return found->second;
  }
};

// Status line and headers of an answer; nothing when it is not HTTP/1.1.
inline std::optional<Answer> parse_head(const std::string& raw) {
  if (!raw.starts_with("HTTP/1.1 ") || raw.size() < 12) return std::nullopt;
  Answer answer;
  answer.status = std::stoi(raw.substr(9, 3));
  std::size_t line = raw.find("\r\n");
  while (line != std::string::npos && line + 2 <= raw.size()) {
    line += 2;
    const std::size_t line_end = std::min(raw.find("\r\n", line), raw.size());
    const std::string text = raw.substr(line, line_end - line);
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
      std::string name = text.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = text.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      answer.headers[name] = value;
    }
    if (line_end == raw.size()) break;
    line = line_end;
  }
  return answer;
}

// Sends `method target HTTP/1.1` to `address`:`port` with the Host header
// `host` (`extra_headers`: lines ending in CRLF) and returns the parsed answer, or nothing when
// the connection fails or the answer is not HTTP.
inline std::optional<Answer> request(std::uint16_t port, std::string_view target,
                                     std::string_view method = "GET",
                                     const std::string& address = "127.0.0.1",
                                     std::string_view extra_headers = "",
                                     std::string_view host = "localhost") {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  timeval timeout{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return std::nullopt;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    return std::nullopt;
  }

  std::string message;
  message.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  message.append("Host: ").append(host).append("\r\nConnection: close\r\n").append(extra_headers);
  message.append("\r\n");
  for (std::size_t sent = 0; sent < message.size();) {
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may answer before reading everything
    sent += static_cast<std::size_t>(n);
  }

  // Reads until the body is complete by its length (a server may keep the
  // connection open), the peer closes, or the receive time-out.
  std::string raw;
  char buffer[16384];
  std::optional<Answer> answer;
  std::size_t head_end = std::string::npos;
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos) head_end = raw.find("\r\n\r\n");
    if (head_end != std::string::npos && !answer) answer = parse_head(raw.substr(0, head_end));
    if (answer && method != "HEAD") {
      const auto length = answer->header("content-length");
      if (length && raw.size() - (head_end + 4) >= std::stoul(*length)) break;
    }
  }
  if (!answer) return std::nullopt;
  answer->body = raw.substr(head_end + 4);
  return answer;
}

}  // namespace test_http
