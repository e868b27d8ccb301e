#pragma once
// The GTK 3 + WebKitGTK 4.1 web-view backend.
#include <memory>

#include "shell/webview_backend.hpp"

namespace shell::gtk {

std::unique_ptr<WebviewBackend> make_backend(BackendOptions options = {});

}  // namespace shell::gtk
