// Web-process extension of the shell's web views. Requests for the asset
// protocol ("http://asset.localhost/<encoded path>" or its "https://" form,
// any port) are sent over plain http to the shell's local server. Those made
// by documents of the app's own origin carry the run's asset token, so that
// the server hands files only to our own pages: a plain client on the
// machine does not know the token, page scripts never see it (it lives in
// this process), and a frame of another origin (a video embed) gets nothing
// for any path, so it cannot even learn whether a file exists.
//
// Why this way: a custom URI scheme does not serve media elements in this
// WebKitGTK, and proxy settings would route every plain-http request of the
// page through our server. Either way, without the token any local client
// could read the user's files.
#include <webkit2/webkit-web-extension.h>

#include <memory>
#include <string>

namespace {

constexpr const char* kAssetHost = "asset.localhost";
constexpr const char* kTokenHeader = "X-Pavix-Asset-Token";

struct Settings {
  std::string token;
  int port = 0;
  std::string page_origin;  // "http://localhost:3001"
};

Settings& settings() {
  static Settings value;
  return value;
}

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};

// Both schemes: the web UI's video tracks name local files as
// "https://asset.localhost/…"; the local server speaks plain http only.
bool is_asset_request(GUri* uri) {
  if (uri == nullptr || g_uri_get_host(uri) == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  return (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
         g_ascii_strcasecmp(g_uri_get_host(uri), kAssetHost) == 0;
}

// "scheme://host:port" of an absolute http(s) URL, the default port written
// out; empty for anything else.
std::string origin_of(const char* url) {
  if (url == nullptr) return {};
  UriPtr uri(g_uri_parse(url, G_URI_FLAGS_NONE, nullptr));
  if (!uri || g_uri_get_host(uri.get()) == nullptr || *g_uri_get_host(uri.get()) == '\0') return {};
  std::unique_ptr<char, GFreeDeleter> scheme(g_ascii_strdown(g_uri_get_scheme(uri.get()), -1));
  std::unique_ptr<char, GFreeDeleter> host(g_ascii_strdown(g_uri_get_host(uri.get()), -1));
  int port = g_uri_get_port(uri.get());
  if (g_strcmp0(scheme.get(), "http") == 0) {
    if (port < 0) port = 80;
  } else if (g_strcmp0(scheme.get(), "https") == 0) {
    if (port < 0) port = 443;
  } else {
    return {};
  }
  return std::string(scheme.get()) + "://" + host.get() + ":" + std::to_string(port);
}

// Whether the document that made the request is one of the app's own. WebKit
// sets the Referer from the requesting document (for a redirect, the first
// request's), and a page cannot forge it: a frame of another origin sends
// its own origin or, with "no-referrer", none at all.
bool from_own_page(SoupMessageHeaders* headers) {
  if (headers == nullptr) return false;
  const std::string origin = origin_of(soup_message_headers_get_one(headers, "Referer"));
  return !origin.empty() && origin == settings().page_origin;
}

gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  // Keep the path percent-encoded: it is the file path as one URI component.
  UriPtr uri(g_uri_parse(webkit_uri_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr));
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (!is_asset_request(uri.get())) {
    // The token never leaves with a request to another host (a redirect
    // keeps the headers of the request it came from).
    if (headers != nullptr) soup_message_headers_remove(headers, kTokenHeader);
    return FALSE;
  }
  if (g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "http") != 0 || g_uri_get_port(uri.get()) != settings().port) {
    UriPtr local(g_uri_build(G_URI_FLAGS_ENCODED, "http", nullptr, kAssetHost, settings().port,
                             g_uri_get_path(uri.get()), g_uri_get_query(uri.get()), nullptr));
    std::unique_ptr<char, GFreeDeleter> text(g_uri_to_string(local.get()));
    webkit_uri_request_set_uri(request, text.get());
  }
  if (headers == nullptr) return FALSE;
  if (from_own_page(headers)) {
    soup_message_headers_replace(headers, kTokenHeader, settings().token.c_str());
  } else {
    soup_message_headers_remove(headers, kTokenHeader);
  }
  return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

// The shell hands over "(sis)": the run's asset token, the local server's
// port and the origin of the app's pages. Without them the extension does
// nothing and asset requests fail.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              const GVariant* user_data) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the GVariant API takes a non-const pointer.
  auto* data = const_cast<GVariant*>(user_data);
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(sis)"))) return;
  const char* token = nullptr;
  gint32 port = 0;
  const char* page_origin = nullptr;
  g_variant_get(data, "(&si&s)", &token, &port, &page_origin);
  if (token == nullptr || *token == '\0' || port <= 0 || port > 65535) return;
  const std::string origin = origin_of(page_origin);
  if (origin.empty()) return;
  settings().token = token;
  settings().port = port;
  settings().page_origin = origin;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
