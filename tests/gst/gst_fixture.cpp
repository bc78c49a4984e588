/*
 * Builds GStreamer pipelines from launch descriptions, runs them while the calling thread waits on
 * the bus, and gathers the 16-bit samples that reach an appsink. Samples arrive through a callback
 * on a streaming thread and land in the caller's Pcm, while errors and warnings go from the bus
 * into a PipelineResult. Once an error is recorded, the seek and play steps return without acting,
 * so the first cause reaches the test. Setting the pipeline to NULL stops the streaming threads,
 * so the Pcm can be read without a lock after a run returns.
 */
#include "gst_fixture.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quartet::test {

namespace {

// Parsing hands over newly allocated strings, freed here; the debug text may be null and then
// leaves empty parentheses.
void note_warning(GstMessage* message, PipelineResult& result) {
  ++result.warnings;
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_warning(message, &error, &debug);
  result.warning_texts += std::string(error->message) + " (" + (debug ? debug : "") + ")\n";
  g_error_free(error);
  g_free(debug);
}

// Waits for the end, an error, or (when `until` is set) that state change of the pipeline.
PipelineResult wait_on_bus(GstElement* pipeline, GstState until = GST_STATE_VOID_PENDING) {
  PipelineResult result;
  GstBus* bus = gst_element_get_bus(pipeline);
  for (;;) {
    // The 60 seconds apply to one message, not to the run: each message that arrives starts the
    // wait afresh.
    GstMessage* message = gst_bus_timed_pop(bus, 60 * GST_SECOND);
    if (message == nullptr) {
      result.error = "timed out";
      break;
    }
    bool done = false;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        done = true;
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        result.error = std::string(error->message) + " (" + (debug ? debug : "") + ")";
        g_error_free(error);
        g_free(debug);
        done = true;
        break;
      }
      case GST_MESSAGE_WARNING:
        note_warning(message, result);
        break;
      case GST_MESSAGE_ASYNC_DONE:
        // Without `until`, the end of a preroll is passed over and the wait goes on to the end of
        // the stream or an error. The state given is not compared; it merely switches this case
        // on.
        done = until != GST_STATE_VOID_PENDING;
        break;
      default:
        break;
    }
    gst_message_unref(message);
    if (done) break;
  }
  gst_object_unref(bus);
  return result;
}

// Runs on the streaming thread. `data` is the Pcm that launch() registered, which therefore has to
// outlive the running pipeline.
GstFlowReturn take_sample(GstAppSink* sink, gpointer data) {
  auto* pcm = static_cast<Pcm*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_ERROR;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (pcm->channels == 0) {
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(s, "channels", &pcm->channels);
  }
  // The first valid timestamp stays; a buffer without one leaves the place open for the next.
  if (!GST_CLOCK_TIME_IS_VALID(pcm->first_pts)) pcm->first_pts = GST_BUFFER_PTS(buffer);
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const auto* values = reinterpret_cast<const int16_t*>(map.data);
    // The mapped size is in bytes: 4096 bytes are 2048 values, or 1024 stereo frames.
    pcm->samples.insert(pcm->samples.end(), values, values + map.size / sizeof(int16_t));
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// Returns null with result.error set when parsing reports an error, even if a partial pipeline
// came back, which is released first. On success the caller owns the pipeline.
GstElement* launch(const std::string& description, Pcm& pcm, PipelineResult& result) {
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    result.error = error->message;
    g_error_free(error);
    if (pipeline) gst_object_unref(pipeline);
    return nullptr;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  if (sink == nullptr && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "audio-sink"))
    g_object_get(pipeline, "audio-sink", &sink, nullptr);  // playbin
  // A description without an appsink, one that ends in fakesink for example, is valid too; its Pcm
  // just stays empty.
  if (sink != nullptr && GST_IS_APP_SINK(sink)) {
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = take_sample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &pcm, nullptr);
  }
  // Both the lookup by name and the property read give a reference of their own, so one release
  // fits either way.
  if (sink) gst_object_unref(sink);
  return pipeline;
}

// A flushing, accurate seek once the pipeline is paused; a new `pcm` collects after it.
void seek_paused(GstElement* pipeline, Pcm& pcm, GstClockTime start, GstClockTime stop,
                 PipelineResult& result) {
  // A pipeline at its end is paused at once, without prerolling.
  if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC)
    result = wait_on_bus(pipeline, GST_STATE_PAUSED);
  if (!result.error.empty()) return;
  // Emptied in place: the callback holds this object's address, so the same Pcm goes on
  // collecting, with the first timestamp open again for the audio after the seek.
  pcm = Pcm{};
  const GstSeekType stop_type =
      GST_CLOCK_TIME_IS_VALID(stop) ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE;
  if (!gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME,
                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                        GST_SEEK_TYPE_SET, gint64(start), stop_type,
                        GST_CLOCK_TIME_IS_VALID(stop) ? gint64(stop) : -1)) {
    result.error = "seek refused";
    GstBus* bus = gst_element_get_bus(pipeline);  // what the pipeline said of it
    // No wait follows a refused seek, so this takes what is already on the bus without blocking;
    // messages of other types are dropped.
    while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_WARNING)) {
      note_warning(message, result);
      gst_message_unref(message);
    }
    gst_object_unref(bus);
  }
}

// Adds to the warnings already in `result`, so those from a preroll or an earlier run still count.
void play_to_end(GstElement* pipeline, PipelineResult& result) {
  if (!result.error.empty()) return;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const PipelineResult rest = wait_on_bus(pipeline);
  result.error = rest.error;
  result.warnings += rest.warnings;
  result.warning_texts += rest.warning_texts;
}

}  // namespace

// `prepare` has to come before the first state change, and the seek before playing, so that no
// audio from ahead of the target is collected.
PipelineResult collect_pcm(const std::string& description, Pcm& pcm, GstClockTime seek_to,
                           GstClockTime seek_stop, const Prepare& prepare) {
  PipelineResult result;
  GstElement* pipeline = launch(description, pcm, result);
  if (pipeline == nullptr) return result;
  if (prepare) prepare(pipeline);
  if (GST_CLOCK_TIME_IS_VALID(seek_to)) seek_paused(pipeline, pcm, seek_to, seek_stop, result);
  play_to_end(pipeline, result);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return result;
}

PipelineResult run_pipeline(const std::string& description, const Prepare& prepare) {
  Pcm unused;
  return collect_pcm(description, unused, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, prepare);
}

// The bytes are captured by copy, so the result may outlive the argument. `piece` must be above
// zero; 2500 bytes at 1000 go out as 1000, 1000 and 500.
Prepare feed_appsrc(const std::string& bytes, size_t piece) {
  return [bytes, piece](GstElement* pipeline) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "in");
    ASSERT_NE(source, nullptr);
    g_object_set(source, "max-bytes", guint64(0), nullptr);  // all of it queued at once
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t size = std::min(piece, bytes.size() - at);
      // The push takes ownership of the new buffer, so nothing is released here.
      gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_new_memdup(bytes.data() + at, size));
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);
  };
}

PipelineResult collect_pcm_again(const std::string& description, Pcm& pcm) {
  PipelineResult result;
  GstElement* pipeline = launch(description, pcm, result);
  if (pipeline == nullptr) return result;
  play_to_end(pipeline, result);
  // seek_paused() empties `pcm`, so the first run's samples do not mix with the second's.
  if (result.error.empty()) seek_paused(pipeline, pcm, 0, GST_CLOCK_TIME_NONE, result);
  play_to_end(pipeline, result);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return result;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A command that does not exit by itself, such as one killed by a signal, gives -1.
int run_command(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Names of parameterised tests contain slashes, which would nest directories. The process id keeps
// test processes that run at the same time apart.
void GstTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  dir_ =
      (std::filesystem::temp_directory_path() / ("quartet-gst-" + std::to_string(getpid())) / name)
          .string();
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

// A failed test leaves its files in place for inspection.
void GstTest::TearDown() {
  if (!HasFailure()) std::filesystem::remove_all(dir_);
}

// The length is rounded down to whole buffers: 44100 frames make 63 buffers, but 1000 would make
// one, 700 frames long.
void GstTest::make_wav(const std::string& name, int channels, int frames) {
  // 700 samples per buffer, so the length is no multiple of a frame.
  const int per_buffer = 700;
  const std::string source =
      "audiotestsrc wave=ticks freq=660 volume=0.6 samplesperbuffer=" + std::to_string(per_buffer) +
      " num-buffers=" + std::to_string(frames / per_buffer) +
      " ! audio/x-raw,format=S16LE,rate=44100,channels=" + std::to_string(channels) +
      " ! wavenc ! filesink location=" + path(name);
  ASSERT_EQ(run_pipeline(source).error, "");
}

}  // namespace quartet::test
