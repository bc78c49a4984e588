/*
 * Lets libsndfile read from memory, from a stretch of a file or from a pipe through its virtual
 * I/O callbacks. Each open function hands over a state struct, which comes back to the callbacks
 * as the user pointer and so must outlive the SNDFILE. Positions live in these structs and count
 * from the start of the virtual file. The pipe variant holds back its latest bytes until the end
 * is known, so that chunks after the samples can be cut off.
 */
#include "virtual_audio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "trailing_chunks.h"

namespace quartet {

namespace {

// A refused seek leaves the position alone: at 40 of 100, SEEK_CUR with -50 gives -10 and returns
// -1. The end itself, 100, is a valid target.
sf_count_t seek_within(sf_count_t& position, sf_count_t length, sf_count_t offset, int whence) {
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length;
  const sf_count_t target = base + offset;
  if (target < 0 || target > length) return -1;
  position = target;
  return target;
}

sf_count_t no_write(const void*, sf_count_t, void*) { return 0; }

MemoryAudio& memory(void* user) { return *static_cast<MemoryAudio*>(user); }

sf_count_t memory_length(void* user) { return sf_count_t(memory(user).bytes->size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  return seek_within(memory(user).position, memory_length(user), offset, whence);
}

sf_count_t memory_read(void* to, sf_count_t count, void* user) {
  MemoryAudio& audio = memory(user);
  const sf_count_t left = memory_length(user) - audio.position;
  const sf_count_t step = std::clamp<sf_count_t>(count, 0, left);
  if (step > 0) std::memcpy(to, audio.bytes->data() + audio.position, size_t(step));
  audio.position += step;
  return step;
}

sf_count_t memory_tell(void* user) { return memory(user).position; }

FileTail& tail(void* user) { return *static_cast<FileTail*>(user); }

// Asks for the file's size on each call, so a file that grows is followed; a negative length sets
// no cap of its own.
sf_count_t tail_length(void* user) {
  struct stat info;
  if (fstat(tail(user).fd, &info) != 0 || info.st_size < tail(user).start) return 0;
  const sf_count_t all = sf_count_t(info.st_size - tail(user).start);
  return tail(user).length >= 0 ? std::min(all, tail(user).length) : all;
}

sf_count_t tail_seek(sf_count_t offset, int whence, void* user) {
  return seek_within(tail(user).position, tail_length(user), offset, whence);
}

sf_count_t tail_read(void* to, sf_count_t count, void* user) {
  FileTail& t = tail(user);
  sf_count_t done = 0;
  if (t.length >= 0) count = std::min(count, std::max<sf_count_t>(0, t.length - t.position));
  // pread may deliver less than asked, hence the loop; the end of the file or an error leaves a
  // short count. The descriptor's own offset is not moved.
  while (done < count) {
    const ssize_t got =
        pread(t.fd, static_cast<char*>(to) + done, size_t(count - done), t.start + t.position);
    if (got <= 0) break;
    done += got;
    t.position += got;
  }
  return done;
}

sf_count_t tail_tell(void* user) { return tail(user).position; }

HeldStream& held(void* user) { return *static_cast<HeldStream*>(user); }

// A pipe has no length; this one is never reached.
sf_count_t held_length(void*) { return SF_COUNT_MAX / 2; }

// Only the position already reached: a pipe goes one way.
sf_count_t held_seek(sf_count_t offset, int whence, void* user) {
  const sf_count_t position = held(user).position;
  const sf_count_t target = whence == SEEK_SET   ? offset
                            : whence == SEEK_CUR ? position + offset
                                                 : -1;
  // SEEK_END yields -1 as target, which no position equals, so it is refused like any real move.
  return target == position ? position : -1;
}

// Reads until `wanted` bytes lie beyond the held-back ones, or the pipe ends;
// at its end, chunks after the samples are cut off.
void fill_held(HeldStream& s, size_t wanted) {
  uint8_t block[65536];
  // The last TRAILER_WINDOW bytes are not given out while the pipe is open, since they may prove
  // to be trailing chunks. A read of 1000 bytes therefore waits for 66536.
  while (!s.at_end && s.held.size() - s.begin < wanted + TRAILER_WINDOW) {
    const ssize_t got = read(s.fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      // What was given goes once it is as long as what is held back.
      if (s.begin >= TRAILER_WINDOW) {
        s.held.erase(s.held.begin(), s.held.begin() + ptrdiff_t(s.begin));
        s.begin = 0;
      }
      s.held.insert(s.held.end(), block, block + got);
      continue;
    }
    s.at_end = true;
    // A read error ends the stream just as its end does; this flag tells the two apart.
    s.failed = got < 0;
    const size_t left = s.held.size() - s.begin;
    // Only bytes not yet given out are searched. The position serves as phase, so that a cut falls
    // on a whole frame: at position 6 with an align of 4, the search starts 2 bytes in.
    s.held.resize(s.begin + trailing_chunks_start(s.held.data() + s.begin, left,
                                                  uint64_t(s.position), s.align));
  }
}

sf_count_t held_read(void* to, sf_count_t count, void* user) {
  HeldStream& s = held(user);
  fill_held(s, size_t(count));
  // Before the end, fill_held has left at least count bytes beyond the window, so the subtraction
  // cannot wrap. After it, whatever survived the cut may go out.
  const size_t ready = s.held.size() - s.begin - (s.at_end ? 0 : TRAILER_WINDOW);
  const size_t step = std::min(size_t(count), ready);
  if (step > 0) std::memcpy(to, s.held.data() + s.begin, step);  // nothing held: no buffer
  s.begin += step;
  s.position += sf_count_t(step);
  return sf_count_t(step);
}

sf_count_t held_tell(void* user) { return held(user).position; }

// Filled by position: length, seek, read, write, tell.
SF_VIRTUAL_IO MEMORY_IO = {memory_length, memory_seek, memory_read, no_write, memory_tell};
SF_VIRTUAL_IO TAIL_IO = {tail_length, tail_seek, tail_read, no_write, tail_tell};
SF_VIRTUAL_IO HELD_IO = {held_length, held_seek, held_read, no_write, held_tell};

}  // namespace

SNDFILE* open_memory_audio(MemoryAudio& audio, SF_INFO& info) {
  audio.position = 0;
  return sf_open_virtual(&MEMORY_IO, SFM_READ, &info, &audio);
}

SNDFILE* open_file_tail(FileTail& file_tail, SF_INFO& info) {
  file_tail.position = 0;
  return sf_open_virtual(&TAIL_IO, SFM_READ, &info, &file_tail);
}

SNDFILE* open_held_stream(HeldStream& stream, SF_INFO& info) {
  // Bytes already in held stay and are served first, from begin on.
  stream.position = 0;
  return sf_open_virtual(&HELD_IO, SFM_READ, &info, &stream);
}

bool describe_audio_bytes(const std::vector<uint8_t>& bytes, SF_INFO& info) {
  MemoryAudio audio{&bytes, 0};
  // libsndfile wants a zero format when it is to detect one itself.
  info = SF_INFO{};
  SNDFILE* file = open_memory_audio(audio, info);
  if (!file) return false;
  sf_close(file);
  return true;
}

}  // namespace quartet
