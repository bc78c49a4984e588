// The compiled part of the Python package `quartet`.
#include <iterator>

#include "codec_params.h"
#include "options.h"
#include "py_support.h"
#include "quartet.h"

// Runs once at import: the constants come from the codec's own tables and headers, then each bind
// function adds its part to `m`.
PYBIND11_MODULE(_quartet, m) {
  namespace py = pybind11;
  m.doc() = "quartet codec: coding of NumPy sample arrays, whole or frame by frame";
  // From here on a CodecError thrown in a bound function reaches Python as this class.
  auto error = py::register_exception<quartet::CodecError>(m, "Error");
  error.attr("__doc__") =
      "A stream that is not a coded file or is damaged past reading, or a file that cannot be "
      "written; the text says why, in the tool's words.";
  m.attr("__version__") = QUARTET_VERSION_STRING;
  m.attr("SAMPLE_RATE") = quartet::SAMPLE_RATE;
  m.attr("FRAME_SAMPLES") = quartet::FRAME_SAMPLES;
  m.attr("DELAY") = quartet::ENCODER_DELAY;
  py::list rates;
  for (int32_t i = 0; i < QUARTET_RATE_COUNT; ++i) rates.append(quartet_rate_at(i).kbps);
  // A tuple, so that Python code cannot alter the published list; it keeps the order of the rate
  // table.
  m.attr("BITRATES") = py::tuple(rates);
  m.attr("DEFAULT_BITRATE") = quartet::DEFAULT_KBPS;
  py::list stereo, encoders;
  // The order of both tables is visible to callers: an entry moved to the front would be published
  // as the default.
  for (const quartet::NamedChoice& choice : quartet::STEREO_CHOICES) stereo.append(choice.name);
  for (const quartet::EncoderChoice& choice : quartet::ENCODER_CHOICES)
    encoders.append(choice.name);
  m.attr("STEREO_MODES") = py::tuple(stereo);  // the default first
  m.attr("ENCODERS") = py::tuple(encoders);    // the default first
  quartet::bind_functions(m);
  quartet::bind_encoder(m);
  quartet::bind_writer(m);
  quartet::bind_decoder(m);
}
