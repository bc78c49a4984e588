/*
 * Lets libsndfile read audio from a byte vector, or from the part of a file that begins at a given
 * offset, through two sets of callbacks. Each source carries its own position, reset on opening
 * and moved by reads and seeks. libsndfile is given a pointer to the source, so the source and its
 * bytes or descriptor must outlive the SNDFILE.
 */
#include "virtual_audio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace quartet {

namespace {

// A target outside 0 to length returns -1 and leaves the position alone; the length itself is
// allowed. With length 900, -10 from the end gives 890.
sf_count_t seek_within(sf_count_t &position, sf_count_t length, sf_count_t offset, int whence) {
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length;
  const sf_count_t target = base + offset;
  if (target < 0 || target > length) return -1;
  position = target;
  return target;
}

sf_count_t no_write(const void *, sf_count_t, void *) { return 0; }

MemoryAudio &memory(void *user) { return *static_cast<MemoryAudio *>(user); }

sf_count_t memory_length(void *user) { return sf_count_t(memory(user).bytes->size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void *user) {
  return seek_within(memory(user).position, memory_length(user), offset, whence);
}

sf_count_t memory_read(void *to, sf_count_t count, void *user) {
  MemoryAudio &audio = memory(user);
  const sf_count_t left = memory_length(user) - audio.position;
  // A read near the end is shortened; clamp needs left not to be negative, so the vector must not
  // shrink while open.
  const sf_count_t step = std::clamp<sf_count_t>(count, 0, left);
  std::memcpy(to, audio.bytes->data() + audio.position, size_t(step));
  audio.position += step;
  return step;
}

sf_count_t memory_tell(void *user) { return memory(user).position; }

FileTail &tail(void *user) { return *static_cast<FileTail *>(user); }

sf_count_t tail_length(void *user) {
  struct stat info;
  // A failed fstat, or a file that ends before start, counts as an empty tail.
  if (fstat(tail(user).fd, &info) != 0 || info.st_size < tail(user).start) return 0;
  return sf_count_t(info.st_size - tail(user).start);
}

sf_count_t tail_seek(sf_count_t offset, int whence, void *user) {
  return seek_within(tail(user).position, tail_length(user), offset, whence);
}

sf_count_t tail_read(void *to, sf_count_t count, void *user) {
  FileTail &t = tail(user);
  sf_count_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's own offset alone. With start 100 and position 890, it reads
    // from file offset 990.
    const ssize_t got =
        pread(t.fd, static_cast<char *>(to) + done, size_t(count - done), t.start + t.position);
    if (got <= 0) break;
    done += got;
    t.position += got;
  }
  return done;
}

sf_count_t tail_tell(void *user) { return tail(user).position; }

SF_VIRTUAL_IO MEMORY_IO = {memory_length, memory_seek, memory_read, no_write, memory_tell};
SF_VIRTUAL_IO TAIL_IO = {tail_length, tail_seek, tail_read, no_write, tail_tell};

}  // namespace

SNDFILE *open_memory_audio(MemoryAudio &audio, SF_INFO &info) {
  audio.position = 0;
  return sf_open_virtual(&MEMORY_IO, SFM_READ, &info, &audio);
}

SNDFILE *open_file_tail(FileTail &file_tail, SF_INFO &info) {
  file_tail.position = 0;
  return sf_open_virtual(&TAIL_IO, SFM_READ, &info, &file_tail);
}

bool describe_audio_bytes(const std::vector<uint8_t> &bytes, SF_INFO &info) {
  MemoryAudio audio{&bytes, 0};
  info = SF_INFO{};
  SNDFILE *file = open_memory_audio(audio, info);
  if (!file) return false;
  sf_close(file);
  return true;
}

}  // namespace quartet
