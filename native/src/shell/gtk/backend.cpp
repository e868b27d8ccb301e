#include "shell/gtk/backend.hpp"

#include <cstdio>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/logging.hpp"

namespace shell::gtk {
namespace {

template <typename T>
struct GObjectUnref {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(void* pointer) const { g_free(pointer); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct AssetExtensionSetup {
  std::string dir;
  AssetAccess access;
};

std::optional<std::filesystem::path> special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (dir == nullptr || *dir == '\0') return std::nullopt;
  return std::filesystem::path(dir);
}

// The web-process extension that carries asset requests to the local server
// (webext/asset_request_extension.cpp) lives in "webext" next to the program.
constexpr const char* kAssetExtensionFile = "pavix_asset_extension.so";

std::optional<std::filesystem::path> asset_extension_dir() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  std::filesystem::path dir = program.parent_path() / "webext";
  if (!std::filesystem::is_regular_file(dir / kAssetExtensionFile, ec)) return std::nullopt;
  return dir;
}

// Hands the extension its folder and the run's asset token and port before
// each web process starts. The token goes only to the web process.
void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
  const auto* setup = static_cast<const AssetExtensionSetup*>(data);
  webkit_web_context_set_web_extensions_directory(context, setup->dir.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(si)", setup->access.token.c_str(), static_cast<gint32>(setup->access.port)));
}

// Callbacks handed to GLib own a heap copy of the std::function.
gboolean run_once(gpointer data) {
  std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(data));
  (*callback)();
  return G_SOURCE_REMOVE;
}

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(std::string label, GtkWidget* window, WebKitWebView* view, int* open_windows)
      : label_(std::move(label)), window_(window), view_(view), open_windows_(open_windows) {
    ++*open_windows_;
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowImpl::on_destroy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWindowImpl::on_load_changed), this);
  }

  ~GtkWindowImpl() override {
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(view_, this);
      gtk_widget_destroy(window_);
    }
  }

  GtkWindowImpl(const GtkWindowImpl&) = delete;
  GtkWindowImpl& operator=(const GtkWindowImpl&) = delete;

  [[nodiscard]] const std::string& label() const override { return label_; }
  [[nodiscard]] bool is_open() const override { return window_ != nullptr; }

  void load_url(const std::string& url) override {
    if (view_ != nullptr) webkit_web_view_load_uri(view_, url.c_str());
  }

  void on_first_load(std::function<void()> done) override {
    if (first_load_done_) {
      done();
      return;
    }
    first_load_callbacks_.push_back(std::move(done));
  }

  void call_async_function(const std::string& body, std::function<void(Result<std::string>)> done) override {
    if (view_ == nullptr) {
      done(fail("the window is closed"));
      return;
    }
    auto* callback = new std::function<void(Result<std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, &GtkWindowImpl::on_function_done,
                                                   callback);
  }

  void snapshot_png(const std::filesystem::path& file, std::function<void(Status)> done) override {
    if (view_ == nullptr) {
      done(fail("the window is closed"));
      return;
    }
    auto* pending = new SnapshotRequest{file, std::move(done)};
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &GtkWindowImpl::on_snapshot_done, pending);
  }

  void request_inner_size(int width, int height) override {
    if (window_ != nullptr) gtk_window_resize(GTK_WINDOW(window_), width, height);
  }

  [[nodiscard]] WindowFacts facts() const override {
    WindowFacts facts;
    if (window_ == nullptr) return facts;
    const char* title = gtk_window_get_title(GTK_WINDOW(window_));
    facts.title = title != nullptr ? title : "";
    facts.inner_width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    facts.inner_height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    gtk_window_get_position(GTK_WINDOW(window_), &facts.x, &facts.y);
    GdkRectangle area{};
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) gdk_monitor_get_geometry(monitor, &area);
    facts.screen_width = area.width;
    facts.screen_height = area.height;
    return facts;
  }

 private:
  struct SnapshotRequest {
    std::filesystem::path file;
    std::function<void(Status)> done;
  };

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (--*self->open_windows_ == 0) gtk_main_quit();
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (event != WEBKIT_LOAD_FINISHED || self->first_load_done_) return;
    self->first_load_done_ = true;
    auto callbacks = std::move(self->first_load_callbacks_);
    for (auto& callback : callbacks) callback();
  }

  static void on_function_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(Result<std::string>)>> done(
        static_cast<std::function<void(Result<std::string>)>*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (!value) {
      (*done)(fail(error ? error->message : "script failed"));
      return;
    }
    if (jsc_value_is_undefined(value.get())) {
      (*done)(std::string("null"));
      return;
    }
    GCharPtr json(jsc_value_to_json(value.get(), 0));
    (*done)(json ? std::string(json.get()) : std::string("null"));
  }

  static void on_snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SnapshotRequest> request(static_cast<SnapshotRequest*>(data));
    GError* raw_error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
    GErrorPtr error(raw_error);
    if (surface == nullptr) {
      request->done(fail(error ? error->message : "snapshot failed"));
      return;
    }
    const cairo_status_t status = cairo_surface_write_to_png(surface, request->file.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      request->done(fail(std::string("cannot write ") + request->file.string() + ": " +
                         cairo_status_to_string(status)));
      return;
    }
    request->done(Unit{});
  }

  std::string label_;
  GtkWidget* window_;     // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_;   // child of window_
  int* open_windows_;
  bool first_load_done_ = false;
  std::vector<std::function<void()>> first_load_callbacks_;
};

class GtkBackend final : public WebviewBackend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(options) {}
  ~GtkBackend() override {
    if (context_ && asset_extension_) g_signal_handlers_disconnect_by_data(context_.get(), asset_extension_.get());
  }
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  [[nodiscard]] std::filesystem::path user_data_dir() const override { return g_get_user_data_dir(); }
  [[nodiscard]] std::filesystem::path user_cache_dir() const override { return g_get_user_cache_dir(); }

  [[nodiscard]] ScopeFolders scope_folders() const override {
    ScopeFolders folders;
    if (const char* home = g_get_home_dir(); home != nullptr && *home != '\0') folders.home = home;
    folders.audio = special_dir(G_USER_DIRECTORY_MUSIC);
    folders.download = special_dir(G_USER_DIRECTORY_DOWNLOAD);
    folders.document = special_dir(G_USER_DIRECTORY_DOCUMENTS);
    folders.desktop = special_dir(G_USER_DIRECTORY_DESKTOP);
    return folders;
  }

  Status init(const Icon& icon) override {
    if (gtk_init_check(nullptr, nullptr) == FALSE) return fail("cannot open the display");
    if (!icon.rgba.empty()) {
      if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
        return fail("the default window icon is not width x height RGBA pixels");
      }
      GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(
          icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
          static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr));
      gtk_window_set_default_icon(pixbuf.get());
    }
    initialized_ = true;
    return Unit{};
  }

  Result<std::unique_ptr<Window>> create_window(const WindowConfig& config, const WebviewProfile& profile) override {
    if (!initialized_) return fail("the backend is not initialised");
    if (!context_) {
      const std::string data = (profile.data_dir / "webview").string();
      const std::string cache = (profile.cache_dir / "webview").string();
      GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
      context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
      set_up_asset_extension(profile);
    }

    // The player starts audio without a user gesture.
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const std::string& source : config.initialization_scripts) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content.get(), script);
      webkit_user_script_unref(script);
    }
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    if (config.user_agent) webkit_settings_set_user_agent(settings.get(), config.user_agent->c_str());
    webkit_settings_set_enable_developer_extras(settings.get(), config.devtools ? TRUE : FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(),
                                                                options_.echo_console_messages ? TRUE : FALSE);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", content.get(), "settings", settings.get(),
                                              "website-policies", policies.get(), nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view);
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, config.title.c_str());
    if (config.inner_size) {
      gtk_window_set_default_size(gtk_window, to_pixels(config.inner_size->width),
                                  to_pixels(config.inner_size->height));
    }
    if (config.min_inner_size) {
      GdkGeometry hints{};
      hints.min_width = to_pixels(config.min_inner_size->width);
      hints.min_height = to_pixels(config.min_inner_size->height);
      gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(gtk_window, config.resizable ? TRUE : FALSE);

    auto handle = std::make_unique<GtkWindowImpl>(config.label, window, WEBKIT_WEB_VIEW(view), &open_windows_);
    gtk_widget_show_all(window);
    gtk_window_present(gtk_window);
    handle->load_url(config.url.text());
    return std::unique_ptr<Window>(std::move(handle));
  }

  int run(std::function<void()> ready) override {
    exit_code_ = 0;
    g_idle_add(&run_once, new std::function<void()>(std::move(ready)));
    gtk_main();
    return exit_code_;
  }

  void quit(int exit_code) override {
    exit_code_ = exit_code;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void add_timeout(std::chrono::milliseconds delay, std::function<void()> callback) override {
    g_timeout_add(static_cast<guint>(delay.count()), &run_once, new std::function<void()>(std::move(callback)));
  }

 private:
  static int to_pixels(double logical) { return static_cast<int>(logical + 0.5); }

  // The asset protocol reaches our local server through a web-process
  // extension that, for each request to "http://asset.localhost/...", puts
  // in the server's port and a header with the run's token. The other ways
  // were ruled out: a custom URI scheme does not serve media elements in
  // this WebKitGTK, and proxy settings would route every plain-http request
  // of the page through our server. The token, which page scripts never see,
  // is what keeps other local processes and other browsers out.
  void set_up_asset_extension(const WebviewProfile& profile) {
    if (!profile.asset_access) return;
    const auto dir = asset_extension_dir();
    if (!dir) {
      logging::get("pavix_shell::asset_protocol")
          ->warn("web extension {} not found next to the program: files on disk cannot be played",
                 kAssetExtensionFile);
      return;
    }
    asset_extension_ = std::make_unique<AssetExtensionSetup>(AssetExtensionSetup{dir->string(), *profile.asset_access});
    g_signal_connect(context_.get(), "initialize-web-extensions", G_CALLBACK(&on_initialize_web_extensions),
                     asset_extension_.get());
  }

  BackendOptions options_;
  bool initialized_ = false;
  std::unique_ptr<AssetExtensionSetup> asset_extension_;  // outlives context_
  GObjectPtr<WebKitWebContext> context_;
  int open_windows_ = 0;
  int exit_code_ = 0;
};

}  // namespace

std::unique_ptr<WebviewBackend> make_backend(BackendOptions options) {
  return std::make_unique<GtkBackend>(options);
}

}  // namespace shell::gtk
