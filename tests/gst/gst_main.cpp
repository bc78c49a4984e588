// Initialises GStreamer once for the plug-in's tests, with the build's plug-in.
#include <gst/gst.h>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  g_setenv("GST_PLUGIN_PATH", QUARTET_GST_PLUGIN_DIR, TRUE);
  g_setenv("GST_REGISTRY", QUARTET_GST_REGISTRY, TRUE);
  g_setenv("GST_REGISTRY_FORK", "no", TRUE);
  gst_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
