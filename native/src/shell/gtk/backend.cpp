#include "shell/gtk/backend.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/ipc/bridge.hpp"
#include "shell/logging.hpp"
#include "shell/navigation.hpp"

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

// Hands the extension its folder, the run's asset token and port and the
// pages' origin before each web process starts. The token goes only to the
// web process.
void on_initialize_web_extensions(WebKitWebContext* context, gpointer data) {
  const auto* setup = static_cast<const AssetExtensionSetup*>(data);
  webkit_web_context_set_web_extensions_directory(context, setup->dir.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(sis)", setup->access.token.c_str(), static_cast<gint32>(setup->access.port),
                             setup->access.page_origin.c_str()));
}

// Opens `uri` in the user's default application for its scheme.
Status launch_default_for_uri(const std::string& uri) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error) == FALSE) {
    GErrorPtr error(raw_error);
    return fail("Failed to open " + uri + ": " + (error ? error->message : "unknown error"));
  }
  return Unit{};
}

// The origins whose pages a window shows: its own and the ones it was given.
std::vector<std::string> window_origins(const WindowConfig& config) {
  std::vector<std::string> origins;
  if (auto own = origin_of(config.url.text())) origins.push_back(*own);
  for (const std::string& url : config.navigation_origins) {
    if (auto origin = origin_of(url)) origins.push_back(*origin);
  }
  return origins;
}

// Callbacks handed to GLib own a heap copy of the std::function.
gboolean run_once(gpointer data) {
  std::unique_ptr<std::function<void()>> callback(static_cast<std::function<void()>*>(data));
  (*callback)();
  return G_SOURCE_REMOVE;
}

// A bridge call's pending reply: the WebKit reply object and the JavaScript
// context to make the answer in. It is answered and released on the
// event-loop thread only, whichever thread lets go of it last.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_, text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

  // Shared ownership whose last release happens on the loop thread.
  static std::shared_ptr<PendingReply> make(WebKitScriptMessageReply* reply, JSCContext* context) {
    return std::shared_ptr<PendingReply>(new PendingReply(reply, context), [](PendingReply* pending) {
      if (g_main_context_is_owner(g_main_context_default())) {
        delete pending;
        return;
      }
      g_idle_add(&run_once, new std::function<void()>([pending] { delete pending; }));
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// Sends every request for a host other than this machine to a closed
// loopback port, so that it fails at once and nothing leaves the machine.
void keep_requests_on_loopback(WebKitWebsiteDataManager* manager) {
  const char* local_hosts[] = {"localhost", "*.localhost", "127.0.0.0/8", "::1", nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new("http://127.0.0.1:9", local_hosts);
  webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
}

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(const WindowConfig& config, GtkWidget* window, WebKitWebView* view, int* open_windows,
                WebKitUserContentManager* content, const IpcReceiver* ipc)
      : label_(config.label),
        home_url_(config.url.text()),
        origins_(window_origins(config)),
        window_(window),
        view_(view),
        open_windows_(open_windows),
        content_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
        ipc_(ipc) {
    ++*open_windows_;
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowImpl::on_destroy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWindowImpl::on_load_changed), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindowImpl::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkWindowImpl::on_create), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkWindowImpl::on_load_failed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkWindowImpl::on_web_process_terminated), this);
    const std::string signal = "script-message-with-reply-received::" + std::string(kIpcHandlerName);
    g_signal_connect(content_.get(), signal.c_str(), G_CALLBACK(&GtkWindowImpl::on_script_message), this);
  }

  ~GtkWindowImpl() override {
    g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(window_, this);
      g_signal_handlers_disconnect_by_data(view_, this);
      release_parked_view();
      gtk_widget_destroy(window_);
    }
  }

  [[nodiscard]] GtkWindow* gtk_window() const { return window_ != nullptr ? GTK_WINDOW(window_) : nullptr; }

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

  void on_load_committed(std::function<void(const std::string& url)> listener) override {
    commit_listeners_.push_back(std::move(listener));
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
    if (error_view_ != nullptr) {
      // Drawn as soon as the view has been laid out and painted once.
      error_snapshots_.push_back(SnapshotRequest{file, std::move(done)});
      if (error_view_drawn_) take_error_snapshots();
      return;
    }
    auto* pending = new SnapshotRequest{file, std::move(done)};
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &GtkWindowImpl::on_snapshot_done, pending);
  }

  void evaluate_script(const std::string& script) override {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  Status start_dragging() override {
    if (window_ == nullptr) return fail("the window is closed");
    GdkWindow* surface = gtk_widget_get_window(window_);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (surface == nullptr || pointer == nullptr) return fail("start_dragging: no pointer");
    GdkModifierType state{};
    gdk_device_get_state(pointer, surface, nullptr, &state);
    // A move started after the button went up would follow the pointer until
    // the next click.
    if ((state & GDK_BUTTON1_MASK) == 0) return fail("start_dragging: the primary mouse button is not pressed");
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
    for (const auto& listener : move_listeners_) listener();
    return Unit{};
  }

  void on_move_started(std::function<void()> listener) override { move_listeners_.push_back(std::move(listener)); }

  void on_web_process_ended(std::function<void(WebProcessEnd)> listener) override {
    process_listeners_.push_back(std::move(listener));
  }

  // The error view takes the web view's place in the window; the web view
  // is kept aside (with its settings, scripts and bridge) until the button
  // puts it back.
  void show_error_view(ErrorView view) override {
    if (window_ == nullptr) return;
    hide_error_view();
    error_press_ = std::move(view.on_press);

    GtkWidget* headline = gtk_label_new(nullptr);
    GCharPtr markup(g_markup_printf_escaped("<span size=\"x-large\" weight=\"bold\">%s</span>", view.headline.c_str()));
    gtk_label_set_markup(GTK_LABEL(headline), markup.get());
    GtkWidget* details = gtk_label_new(view.details.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(details), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(details), 60);
    gtk_label_set_justify(GTK_LABEL(details), GTK_JUSTIFY_CENTER);
    GtkWidget* button = gtk_button_new_with_label(view.button.c_str());
    gtk_widget_set_halign(button, GTK_ALIGN_CENTER);
    g_signal_connect(button, "clicked", G_CALLBACK(&GtkWindowImpl::on_error_button), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(column), headline, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), details, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), button, FALSE, FALSE, 0);
    // The player's own colours: white text on its dark background.
    GtkWidget* backdrop = gtk_event_box_new();
    gtk_widget_set_name(backdrop, "pavix-error-view");
    GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(),
                                    "#pavix-error-view { background-color: #06060f; color: #ffffff; }"
                                    "#pavix-error-view label { color: #ffffff; }",
                                    -1, nullptr);
    for (GtkWidget* styled : {backdrop, headline, details}) {
      gtk_style_context_add_provider(gtk_widget_get_style_context(styled), GTK_STYLE_PROVIDER(css.get()),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gtk_container_add(GTK_CONTAINER(backdrop), column);

    g_object_ref(view_);
    gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    view_parked_ = true;
    error_view_ = backdrop;
    error_view_drawn_ = false;
    g_signal_connect_after(backdrop, "draw", G_CALLBACK(&GtkWindowImpl::on_error_view_drawn), this);
    gtk_container_add(GTK_CONTAINER(window_), backdrop);
    gtk_widget_show_all(backdrop);
  }

  [[nodiscard]] bool showing_error_view() const override { return error_view_ != nullptr; }

  void press_error_view_button() override {
    if (error_view_ == nullptr) return;
    hide_error_view();
    auto press = std::move(error_press_);
    error_press_ = nullptr;
    if (press) press();
  }

  Status toggle_maximize() override {
    if (window_ == nullptr) return fail("the window is closed");
    GtkWindow* window = GTK_WINDOW(window_);
    if (gtk_window_is_maximized(window) != FALSE) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return Unit{};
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

  // Back from the error view to the page's web view.
  void hide_error_view() {
    if (error_view_ == nullptr || window_ == nullptr) return;
    take_error_snapshots();
    gtk_container_remove(GTK_CONTAINER(window_), error_view_);
    error_view_ = nullptr;
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_object_unref(view_);
    view_parked_ = false;
    gtk_widget_show(GTK_WIDGET(view_));
  }

  // A web view set aside by the error view is no child of the window: it
  // goes when the window goes.
  void release_parked_view() {
    if (!view_parked_) return;
    view_parked_ = false;
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
  }

  static Status draw_widget_png(GtkWidget* widget, const std::filesystem::path& file) {
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(surface);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
      return fail(std::string("cannot write ") + file.string() + ": " + cairo_status_to_string(status));
    }
    return Unit{};
  }

  static gboolean on_error_view_drawn(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (self->error_view_drawn_) return FALSE;
    self->error_view_drawn_ = true;
    // Not from inside its own draw.
    g_idle_add(&run_once, new std::function<void()>([self, alive = std::weak_ptr<int>(self->lifeline_)] {
      if (!alive.expired()) self->take_error_snapshots();
    }));
    return FALSE;
  }

  void take_error_snapshots() {
    auto requests = std::move(error_snapshots_);
    error_snapshots_.clear();
    for (auto& request : requests) {
      request.done(error_view_ != nullptr ? draw_widget_png(error_view_, request.file)
                                          : fail("the error view is gone"));
    }
  }

  static void on_error_button(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    // The button goes with the view: answer after this signal has returned.
    g_idle_add(&run_once, new std::function<void()>([self, alive = std::weak_ptr<int>(self->lifeline_)] {
      if (!alive.expired()) self->press_error_view_button();
    }));
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const WebProcessEnd end =
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? WebProcessEnd::memory_limit : WebProcessEnd::crashed;
    for (const auto& listener : self->process_listeners_) listener(end);
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    self->release_parked_view();
    self->error_view_ = nullptr;
    self->take_error_snapshots();
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (--*self->open_windows_ == 0) gtk_main_quit();
  }

  // The window stays on its own pages. WebKit asks about every frame's
  // navigation alike, so a top-level document of another origin is refused
  // when its response arrives for the main frame (the video embeds' frames
  // load freely); its address then goes to the system's browser.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = request_uri(webkit_navigation_action_get_request(action));
      webkit_policy_decision_ignore(decision);
      hand_over(uri, decide_new_window(uri));
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) == FALSE) return FALSE;
    const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
    const Navigation verdict = decide_top_level_navigation(uri, self->origins_);
    if (verdict == Navigation::allow) return FALSE;
    webkit_policy_decision_ignore(decision);
    hand_over(uri, verdict);
    return TRUE;
  }

  // A new window the page asks for without a policy question (window.open
  // from a user's click): it never opens here.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const std::string uri = request_uri(webkit_navigation_action_get_request(action));
    hand_over(uri, decide_new_window(uri));
    return nullptr;
  }

  // A top-level load of another origin that fails before any response (the
  // site cannot be reached from here) is refused like any other: no error
  // page over the player, and the address goes to the browser. Refusals of
  // our own and loads the page gave up on end here as well, silently.
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    const std::string uri = failing_uri != nullptr ? failing_uri : "";
    const Navigation verdict = decide_top_level_navigation(uri, self->origins_);
    if (verdict == Navigation::allow) return FALSE;
    const bool given_up = error != nullptr && (error->domain == WEBKIT_POLICY_ERROR ||
                                               g_error_matches(error, WEBKIT_NETWORK_ERROR,
                                                               WEBKIT_NETWORK_ERROR_CANCELLED) != FALSE);
    if (!given_up) hand_over(uri, verdict);
    return TRUE;
  }

  static std::string request_uri(WebKitURIRequest* request) {
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
  }

  static void hand_over(const std::string& uri, Navigation verdict) {
    if (verdict != Navigation::open_in_browser) return;
    // Only the origin goes to the log: the address may carry a secret.
    const std::string origin = origin_of(uri).value_or("");
    if (auto opened = launch_default_for_uri(uri); !opened) {
      logging::get("pavix_shell::window")->warn("cannot open a page of {} in the browser", origin);
      return;
    }
    logging::get("pavix_shell::window")->info("a page of {} was opened in the browser", origin);
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      // A document that never asks the network (about:blank) has no
      // response to refuse: the window goes back to its own start page.
      const char* uri = webkit_web_view_get_uri(view);
      if (decide_top_level_navigation(uri != nullptr ? uri : "", self->origins_) != Navigation::allow) {
        webkit_web_view_load_uri(view, self->home_url_.c_str());
        return;
      }
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
      if (self->ipc_->on_document_start) self->ipc_->on_document_start(self->label_);
      const char* uri = webkit_web_view_get_uri(view);
      const std::string url = uri != nullptr ? uri : "";
      for (const auto& listener : self->commit_listeners_) listener(url);
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (self->first_load_done_) return;
    self->first_load_done_ = true;
    auto callbacks = std::move(self->first_load_callbacks_);
    for (auto& callback : callbacks) callback();
  }

  // A message posted to the bridge's handler, by the top frame or by any frame
  // inside it: the shell checks the secret it carries. WebKitGTK does not say
  // which frame posted it.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* self = static_cast<GtkWindowImpl*>(data);
    auto pending = PendingReply::make(reply, jsc_value_get_context(value));
    Responder::Deliver deliver = [pending](bool ok, std::string json_text) {
      auto text = std::make_shared<std::string>(bridge_reply(ok, json_text));
      g_idle_add(&run_once, new std::function<void()>([pending, text] { pending->answer(*text); }));
    };
    IpcMessage message;
    message.window_label = self->label_;
    if (self->view_ != nullptr) {
      const char* uri = webkit_web_view_get_uri(self->view_);
      message.page_url = uri != nullptr ? uri : "";
    }
    // Only a text is a bridge message; anything else is refused as not JSON.
    if (jsc_value_is_string(value)) {
      GCharPtr body(jsc_value_to_string(value));
      if (body) message.body = body.get();
    }
    if (!self->ipc_->on_message) {
      deliver(false, "\"IPC call refused: the bridge is not connected\"");
      return TRUE;
    }
    self->ipc_->on_message(message, std::move(deliver));
    return TRUE;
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
  std::string home_url_;
  std::vector<std::string> origins_;  // of the pages the window shows
  GtkWidget* window_;     // owned by GTK's toplevel list until destroyed
  WebKitWebView* view_;   // child of window_
  int* open_windows_;
  GObjectPtr<WebKitUserContentManager> content_;
  const IpcReceiver* ipc_;              // owned by the backend
  bool first_load_done_ = false;
  std::vector<std::function<void()>> first_load_callbacks_;
  std::vector<std::function<void(const std::string&)>> commit_listeners_;
  std::vector<std::function<void()>> move_listeners_;
  std::vector<std::function<void(WebProcessEnd)>> process_listeners_;
  GtkWidget* error_view_ = nullptr;  // a child of window_ while shown
  bool error_view_drawn_ = false;
  std::vector<SnapshotRequest> error_snapshots_;  // waiting for its first paint
  bool view_parked_ = false;         // view_ is held aside by the error view
  std::function<void()> error_press_;
  std::shared_ptr<int> lifeline_ = std::make_shared<int>(0);
};

class GtkBackend final : public WebviewBackend {
 public:
  explicit GtkBackend(BackendOptions options) : options_(options) {}
  ~GtkBackend() override {
    if (context_ && asset_extension_) g_signal_handlers_disconnect_by_data(context_.get(), asset_extension_.get());
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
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

  // The program name is the identifier: the window's class (which desktop
  // entries name in StartupWMClass) and the bus name of the media player
  // that WebKit publishes (MPRIS) carry it. The application name is the
  // player's Identity, what media panels show.
  void set_identity(const std::string& product_name, const std::string& identifier) override {
    g_set_prgname(identifier.c_str());
    g_set_application_name(product_name.c_str());
  }

  // One instance per user, as GTK applications do: the identifier is
  // claimed on the session bus. A later launch finds it taken, asks the
  // running instance to activate (it brings its windows to the front) and
  // ends. Only the claim is taken from GApplication: this process runs its
  // own loop.
  InstanceClaim claim_instance(const std::string& identifier) override {
    if (g_application_id_is_valid(identifier.c_str()) == FALSE) return InstanceClaim::first;
    application_.reset(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(application_.get(), "activate", G_CALLBACK(&GtkBackend::on_activate), this);
    GError* raw_error = nullptr;
    if (g_application_register(application_.get(), nullptr, &raw_error) == FALSE) {
      GErrorPtr error(raw_error);
      logging::get("pavix_shell::app")
          ->warn("cannot tell whether another instance is running: {}", error ? error->message : "unknown error");
      g_signal_handlers_disconnect_by_data(application_.get(), this);
      application_.reset();
      return InstanceClaim::first;
    }
    if (g_application_get_is_remote(application_.get()) == FALSE) return InstanceClaim::first;
    g_application_activate(application_.get());
    if (GDBusConnection* bus = g_application_get_dbus_connection(application_.get()); bus != nullptr) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return InstanceClaim::another_running;
  }

  void show_error_dialog(const std::string& title, const std::string& headline, const std::string& details) override {
    if (gtk_init_check(nullptr, nullptr) == FALSE) return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               headline.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Let the display see the dialog go before the process ends.
    while (gtk_events_pending() != FALSE) gtk_main_iteration_do(FALSE);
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

  void set_ipc_receiver(IpcReceiver receiver) override { ipc_ = std::move(receiver); }

  Result<std::unique_ptr<Window>> create_window(const WindowConfig& config, const WebviewProfile& profile,
                                                const std::string& bridge_script) override {
    if (!initialized_) return fail("the backend is not initialised");
    if (!context_) {
      const std::string data = (profile.data_dir / "webview").string();
      const std::string cache = (profile.cache_dir / "webview").string();
      GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
      if (options_.loopback_only) keep_requests_on_loopback(manager.get());
      context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
      set_up_asset_extension(profile);
    }

    // The player starts audio without a user gesture.
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    // The bridge's handler, and its script ahead of the window's own scripts.
    const std::string handler_name(kIpcHandlerName);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), handler_name.c_str(),
                                                                          nullptr);
    if (!bridge_script.empty()) {
      WebKitUserScript* script =
          webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content.get(), script);
      webkit_user_script_unref(script);
    }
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

    auto handle = std::make_unique<GtkWindowImpl>(config, window, WEBKIT_WEB_VIEW(view), &open_windows_,
                                                  content.get(), &ipc_);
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

  void post(std::function<void()> task) override {
    g_idle_add(&run_once, new std::function<void()>(std::move(task)));
  }

  void open_file_dialog(Window& parent, const FileDialogOptions& options, FileDialogDone done) override {
    auto* owner = dynamic_cast<GtkWindowImpl*>(&parent);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.empty() ? nullptr : options.title.c_str(), owner != nullptr ? owner->gtk_window() : nullptr,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    for (const FileFilter& filter : options.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        gtk_file_filter_add_pattern(gtk_filter, case_free_pattern(extension).c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
    if (options.default_path) {
      std::error_code ec;
      const std::filesystem::path path(*options.default_path);
      if (std::filesystem::is_directory(path, ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
      } else if (std::filesystem::exists(path, ec)) {
        gtk_file_chooser_set_filename(chooser, path.c_str());
      } else if (std::filesystem::is_directory(path.parent_path(), ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* request = new DialogRequest{GObjectPtr<GtkFileChooserNative>(dialog), std::move(done)};
    g_signal_connect(dialog, "response", G_CALLBACK(&GtkBackend::on_dialog_response), request);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

  Status open_uri(const std::string& uri) override { return launch_default_for_uri(uri); }

 private:
  struct DialogRequest {
    GObjectPtr<GtkFileChooserNative> dialog;
    FileDialogDone done;
  };

  static void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
    g_signal_handlers_disconnect_by_data(dialog, data);
    std::optional<std::vector<std::string>> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      paths.emplace();
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* item = files; item != nullptr; item = item->next) {
        GCharPtr name(static_cast<char*>(item->data));
        if (name) paths->emplace_back(name.get());
      }
      g_slist_free(files);
    }
    request->done(std::move(paths));
  }

  // "mp3" -> "*.[mM][pP]3": GTK matches patterns with case on Linux.
  static std::string case_free_pattern(const std::string& extension) {
    std::string pattern = "*.";
    for (char c : extension) {
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      if (lower != upper) {
        pattern += '[';
        pattern += lower;
        pattern += upper;
        pattern += ']';
      } else if (c == '*' || c == '?' || c == '[' || c == ']') {
        pattern += '[';
        pattern += c;
        pattern += ']';
      } else {
        pattern += c;
      }
    }
    return pattern;
  }

  static int to_pixels(double logical) { return static_cast<int>(logical + 0.5); }

  // A later launch of the application: bring its windows to the front.
  static void on_activate(GApplication*, gpointer) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      GtkWindow* window = GTK_WINDOW(item->data);
      if (gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE &&
          gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
        gtk_window_present(window);
      }
    }
    g_list_free(windows);
  }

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
  GObjectPtr<GApplication> application_;  // holds the identifier while the process lives
  IpcReceiver ipc_;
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
