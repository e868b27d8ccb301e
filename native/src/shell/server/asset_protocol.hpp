#pragma once
// The asset protocol as the local server speaks it: "http://asset.localhost/
// <path percent-encoded as one URI component>" reaches the server's loopback
// port (the web process of our own web view rewrites the port and adds the
// run's secret token), and the server answers the file's bytes when the token
// is right and the path lies inside the asset scope.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/server/asset_scope.hpp"
#include "shell/result.hpp"

namespace shell {

// The request header that carries the run's asset token.
inline constexpr std::string_view kAssetTokenHeader = "X-Pavix-Asset-Token";

// What the web view needs to reach the asset protocol: the local server's
// loopback port, the run's token, and the origin of the pages that may use
// it (documents of any other origin get no token). The token never goes to
// a log or a page.
struct AssetAccess {
  std::string token;
  std::uint16_t port = 0;
  std::string page_origin;  // "http://localhost:3001"
};

// What the local server needs to answer the asset protocol.
struct AssetProtocolSettings {
  AssetScope scope;
  std::string token;
  // The host name of the pages' origin; with the server's port it makes the
  // one origin that may read answers ("http://localhost:3001").
  std::string page_host = "localhost";
};

// A fresh token: 32 bytes from the system's CSPRNG, as 64 lower-case hex digits.
Result<std::string> make_asset_token();

// Whether two tokens are equal, in time that does not depend on where they differ.
bool asset_token_matches(std::string_view expected, std::string_view given);

// The media type of a file by its extension (the audio, video and image kinds
// the player uses), else "application/octet-stream".
std::string_view asset_content_type(std::string_view path);

// How a request's Range header applies to a file of `size` bytes.
struct RangePlan {
  enum class Kind { whole, partial, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t first = 0;   // first byte sent
  std::uint64_t length = 0;  // bytes sent
};

// One "bytes=first-last", "bytes=first-" or "bytes=-suffix" range is served
// as asked (clamped to the file). A header that does not parse, another unit,
// or several ranges: the whole file (a server may always ignore Range).
RangePlan plan_range(std::optional<std::string_view> range_header, std::uint64_t size);

}  // namespace shell
