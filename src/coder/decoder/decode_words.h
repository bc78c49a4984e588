// The loop of every code-word reader: one table entry per word gives its
// length and values. Window supplies peek(len), skip(len) and position();
// Entries maps the next max_len bits to a packed entry (packed_code_tables.h).
#pragma once

#include <cstdint>

#include "decoder/packed_code_tables.h"
#include "result.h"

namespace quartet::code_words {

// The entry of the next code word, consumed; 0 when no word begins there.
template <typename Window, typename Entries>
inline int32_t next_entry(Window& w, int32_t max_len, const Entries& entries) {
  const int32_t entry = entries(w.peek(max_len));
  w.skip(packed_code_length(entry));
  return entry;
}

// Words into out[first..count), one lookup each; false at a pattern that no
// code word starts. first is even for two values per word.
template <typename Window, typename Entries>
bool read_words(Window& w, const Entries& entries, int32_t max_len, int32_t values_per_word,
                int32_t* out, int32_t first, int32_t count) {
  if (values_per_word == 2) {
    for (int32_t i = first; i < count; i += 2) {
      const int32_t entry = next_entry(w, max_len, entries);
      if (packed_code_length(entry) == 0) return false;
      out[i] = packed_first_value(entry);
      if (i + 1 < count) out[i + 1] = packed_second_value(entry);
    }
  } else {
    for (int32_t i = first; i < count; ++i) {
      const int32_t entry = next_entry(w, max_len, entries);
      if (packed_code_length(entry) == 0) return false;
      out[i] = packed_first_value(entry);
    }
  }
  return true;
}

template <typename Window, typename Entries>
int32_t decode_words(const Entries& entries, int32_t max_len, int32_t values_per_word, int32_t* out,
                     int32_t count, const uint8_t* data, int32_t* position) {
  if (max_len < 1 || max_len > 8) return RC_FAIL;
  Window w(data, *position);
  if (!read_words(w, entries, max_len, values_per_word, out, 0, count)) return RC_FAIL;
  const int32_t consumed = w.position() - *position;
  *position = w.position();
  return consumed;
}

}  // namespace quartet::code_words
