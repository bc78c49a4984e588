#include "typefind.h"

#include <cstdio>
#include <string>

#include "coded_file.h"
#include "stream_caps.h"

namespace quartet::gst {

namespace {

// Headers that carry other chunks before the frames are still found within this.
constexpr guint PEEK_SIZES[] = {16384, 4096, 512, 96};

void find_coded_file(GstTypeFind* find, gpointer) {
  const guint8* data = nullptr;
  guint size = 0;
  for (guint wanted : PEEK_SIZES) {
    data = gst_type_find_peek(find, 0, wanted);
    if (data != nullptr) {
      size = wanted;
      break;
    }
  }
  if (data == nullptr || size < 12) return;
  FILE* file = fmemopen(const_cast<guint8*>(data), size, "rb");
  if (file == nullptr) return;
  CodedReader reader;
  std::string why;
  const bool ok = open_coded_file(reader, file, why);
  fclose(file);
  // A newer version is still ours: the demuxer says why it refuses it.
  if (ok || reader.version > CODED_FILE_VERSION) {
    GstCaps* caps = file_template_caps();
    gst_type_find_suggest(find, ok ? GST_TYPE_FIND_MAXIMUM : GST_TYPE_FIND_LIKELY, caps);
    gst_caps_unref(caps);
  }
}

}  // namespace

gboolean register_typefinder(GstPlugin* plugin) {
  GstCaps* caps = file_template_caps();
  // Above the generic RIFF typefinder, which would take the file for PCM.
  const gboolean ok = gst_type_find_register(plugin, "quartet_typefind", GST_RANK_PRIMARY + 1,
                                             find_coded_file, "qrt", caps, nullptr, nullptr);
  gst_caps_unref(caps);
  return ok;
}

}  // namespace quartet::gst
