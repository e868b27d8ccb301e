// A bare WebKitGTK window showing one URL: the baseline the app's start-up
// and memory are compared against. Prints "PAINTED <epoch ms>" after the
// first frame of the loaded page, stays up HOLD seconds, then exits.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

// Frame callbacks run before their frame is painted, so the second, nested one runs only after the
// first frame has had its turn. Date.now() then gives the epoch milliseconds to print.
static const char* kPaintScript =
    "return await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(Date.now()))));";
static guint hold_seconds = 3;

static gboolean quit_cb(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static void painted_cb(GObject* source, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  // A NULL value means error is set; leaving with 1 here keeps a failed script from printing a
  // PAINTED line.
  if (!value) {
    fprintf(stderr, "script failed: %s\n", error->message);
    g_error_free(error);
    exit(1);
  }
  printf("PAINTED %.0f\n", jsc_value_to_double(value));
  // Stdout to a pipe is block-buffered, so without the flush a reader would get the line only when
  // the hold ends.
  fflush(stdout);
  g_object_unref(value);
  g_timeout_add_seconds(hold_seconds, quit_cb, NULL);
}

static void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  // The signal also fires for earlier stages of a load; reacting to those would run the script
  // more than once.
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, kPaintScript, -1, NULL, NULL, NULL, NULL, painted_cb, NULL);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s URL [HOLD_SECONDS]\n", argv[0]);
    return 2;
  }
  if (argc > 2) hold_seconds = (guint)atoi(argv[2]);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 780);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
