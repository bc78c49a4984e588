// Initialises GStreamer once for the plug-in's tests, with the build's plug-in.
#include <gst/gst.h>
#include <gtest/gtest.h>

// GStreamer and GLib keep allocations until the process ends, which the leak
// checker of a sanitizer build reports, also when CTest only lists the tests.
// They are not the plug-in's; the plug-in's own memory is checked by the
// library's and tool's suites.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv) {
  g_setenv("GST_PLUGIN_PATH", QUARTET_GST_PLUGIN_DIR, TRUE);
  g_setenv("GST_REGISTRY", QUARTET_GST_REGISTRY, TRUE);
  g_setenv("GST_REGISTRY_FORK", "no", TRUE);
  gst_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
