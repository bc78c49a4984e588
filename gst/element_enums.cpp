/*
 * Builds the three GObject enum types behind the encoder's properties and hands out their type
 * ids. Each function registers its type on the first call, under a g_once guard that holds back
 * concurrent callers, and later calls return the stored id. GObject keeps the value tables instead
 * of copying them, so they are static and end in an all-zero entry.
 */
#include "element_enums.h"

#include <string>

#include "api/encoder_setup.h"
#include "quartet.h"

namespace quartet::gst {

GType bitrate_enum_type() {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    // Registered once for the process, so the table lives as long.
    static GEnumValue values[QUARTET_RATE_COUNT + 1] = {};
    for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) {
      const int32_t kbps = quartet_rate_at(i).kbps;
      const std::string nick = std::to_string(kbps);
      values[i].value = kbps;
      // nick dies with this pass of the loop while the registered table keeps the pointers, so
      // both strings are duplicated and stay allocated. A rate of 132 gives the name "132 kbit/s"
      // and the nick "132".
      values[i].value_name = g_strdup((nick + " kbit/s").c_str());
      values[i].value_nick = g_strdup(nick.c_str());
    }
    g_once_init_leave(&type, g_enum_register_static("GstQuartetBitrate", values));
  }
  return type;
}

GType stereo_enum_type() {
  static GType type = 0;
  static const GEnumValue values[] = {{0, "The rate's default for the strategy", "auto"},
                                      {MODE_JOINT, "A jointly coded pair", "joint"},
                                      {MODE_SEPARATE, "Separately coded channels", "separate"},
                                      {0, nullptr, nullptr}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstQuartetStereo", values));
  return type;
}

GType strategy_enum_type() {
  static GType type = 0;
  static const GEnumValue values[] = {
      {ENCODER_PERCEPTUAL, "Decisions from a model of hearing", "perceptual"},
      {ENCODER_REFERENCE, "The library's exported encoder", "reference"},
      {0, nullptr, nullptr}};
  if (g_once_init_enter(&type))
    g_once_init_leave(&type, g_enum_register_static("GstQuartetEncoder", values));
  return type;
}

}  // namespace quartet::gst
