/*
 * Registers three GLib enum types, each on the first call of its function, and returns the same
 * GType afterwards. g_once_init_enter lets one thread fill the table while others wait for
 * g_once_init_leave to publish the type. GLib keeps a pointer to the table instead of copying it,
 * hence the static arrays, whose extra zeroed element marks the end.
 */
#include "element_enums.h"

#include <iterator>
#include <string>

#include "options.h"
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
      // The strings are duplicated because `nick` dies with each pass while the table keeps its
      // pointers; they are never freed.
      values[i].value_name = g_strdup((nick + " kbit/s").c_str());
      values[i].value_nick = g_strdup(nick.c_str());
    }
    g_once_init_leave(&type, g_enum_register_static("GstQuartetBitrate", values));
  }
  return type;
}

GType stereo_enum_type() {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    static GEnumValue values[std::size(STEREO_CHOICES) + 1] = {};
    for (size_t i = 0; i < std::size(STEREO_CHOICES); ++i)
      values[i] = {STEREO_CHOICES[i].value, STEREO_CHOICES[i].description, STEREO_CHOICES[i].name};
    g_once_init_leave(&type, g_enum_register_static("GstQuartetStereo", values));
  }
  return type;
}

GType strategy_enum_type() {
  static GType type = 0;
  if (g_once_init_enter(&type)) {
    static GEnumValue values[std::size(ENCODER_CHOICES) + 1] = {};
    for (size_t i = 0; i < std::size(ENCODER_CHOICES); ++i) {
      const EncoderChoice& choice = ENCODER_CHOICES[i];
      // The number comes from looking the name up, so value and nick agree with encoder_by_name.
      values[i] = {encoder_by_name(choice.name), choice.description, choice.name};
    }
    g_once_init_leave(&type, g_enum_register_static("GstQuartetEncoder", values));
  }
  return type;
}

}  // namespace quartet::gst
