// Misuse of the interface: every function in every wrong state gives its
// result code or does nothing; the sanitizer run checks that nothing leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/encoder_setup.h"
#include "api/instances.h"
#include "quartet.h"

namespace {

// No exception can cross the C interface: every export says so to C++ callers.
static_assert(noexcept(OpenEncoder(nullptr)));
static_assert(noexcept(OpenDecoder(nullptr)));
static_assert(noexcept(CloseEncoder(nullptr)));
static_assert(noexcept(CloseDecoder(nullptr)));
static_assert(noexcept(mqInitEncoder(nullptr, 0, 0, 0, 0, 0)));
static_assert(noexcept(mqEncode(nullptr, nullptr, nullptr)));
static_assert(noexcept(mqFreeEncoder(nullptr)));
static_assert(noexcept(mqInitDecoder(nullptr, 0, 0, 0, 0, 0)));
static_assert(noexcept(mqDecode(nullptr, nullptr, 0, nullptr)));
static_assert(noexcept(mqFreeDecoder(nullptr)));

// Each value stands for a history of calls that prepare() replays on a fresh encoder and decoder,
// not for a field kept in a record.
enum class State { Null, Opened, Initialised, Freed, FreedTwice, InitialisedTwice };

const char* name_of(State s) {
  switch (s) {
    case State::Null:
      return "null";
    case State::Opened:
      return "opened";
    case State::Initialised:
      return "initialised";
    case State::Freed:
      return "freed";
    case State::FreedTwice:
      return "freed twice";
    case State::InitialisedTwice:
      return "initialised twice";
  }
  // Reached only by a value outside the enumerators; the cases above return for each named state.
  return "?";
}

struct Pair {
  void* encoder = nullptr;
  void* decoder = nullptr;
};

// Builds the state by running the calls in sequence and stopping early: Null opens nothing, Opened
// skips the initialisation, and the remaining states add their calls on top of an initialised
// pair. Result codes are dropped here, so a failed setup shows up only in the caller's checks. The
// caller owns both handles and hands them to release().
Pair prepare(State s) {
  Pair p;
  if (s == State::Null) return p;
  OpenEncoder(&p.encoder);
  OpenDecoder(&p.decoder);
  if (s == State::Opened) return p;
  mqInitEncoder(p.encoder, 2048, 2, 0, 384 * 8, 44100);
  mqInitDecoder(p.decoder, 2048, 2, 0, 384 * 8, 44100);
  // The second initialisation uses another layout, going from 2048 samples in two channels at 3072
  // bits to 1024 samples in one channel at 1536 bits, so it has to replace the first setup rather
  // than repeat it.
  if (s == State::InitialisedTwice) {
    mqInitEncoder(p.encoder, 1024, 1, MODE_JOINT, 192 * 8, 44100);
    mqInitDecoder(p.decoder, 1024, 1, MODE_JOINT, 192 * 8, 44100);
  }
  if (s == State::Freed || s == State::FreedTwice) {
    mqFreeEncoder(p.encoder);
    mqFreeDecoder(p.decoder);
  }
  if (s == State::FreedTwice) {
    mqFreeEncoder(p.encoder);
    mqFreeDecoder(p.decoder);
  }
  return p;
}

// Runs for every state, null handles included, and frees before it closes. The pointers in the
// pair are not cleared, so the pair must not be used afterwards unless prepare() fills it again.
void release(Pair& p) {
  mqFreeEncoder(p.encoder);
  mqFreeDecoder(p.decoder);
  CloseEncoder(p.encoder);
  CloseDecoder(p.decoder);
}

bool usable(State s) { return s == State::Initialised || s == State::InitialisedTwice; }

TEST(Misuse, EveryFunctionInEveryState) {
  const State states[] = {State::Null,  State::Opened,     State::Initialised,
                          State::Freed, State::FreedTwice, State::InitialisedTwice};
  for (State s : states) {
    SCOPED_TRACE(name_of(s));
    std::vector<int16_t> pcm(2048, 0);
    // 0x5A marks a frame nobody has written; the checks below look at the first byte to tell
    // whether the encoder stored anything.
    std::vector<uint8_t> frame(1024, 0x5A);

    // Frame calls with null buffers never touch anything.
    Pair p = prepare(s);
    EXPECT_EQ(mqEncode(p.encoder, nullptr, frame.data()), 0);
    EXPECT_EQ(mqEncode(p.encoder, pcm.data(), nullptr), 0);
    EXPECT_EQ(frame[0], 0x5A);
    // The decoder tells a null handle apart from other failures, and the handle's code wins even
    // when a buffer is null too. With a real handle, a null buffer gives E_DECODE_FAILED in every
    // state, usable or not.
    const int32_t null_handle_or_failed = s == State::Null ? E_NO_INSTANCE : E_DECODE_FAILED;
    EXPECT_EQ(mqDecode(p.decoder, nullptr, 0, pcm.data()), null_handle_or_failed);
    EXPECT_EQ(mqDecode(p.decoder, frame.data(), 0, nullptr), null_handle_or_failed);
    EXPECT_EQ(mqDecode(p.decoder, frame.data(), -1, nullptr), null_handle_or_failed);

    // Encoding writes a frame only on a usable handle.
    EXPECT_EQ(mqEncode(p.encoder, pcm.data(), frame.data()), 0);
    // mqEncode answers 0 in all six states, so its result cannot show whether it worked; the
    // overwritten marker can.
    EXPECT_EQ(frame[0] != 0x5A, usable(s));

    // Mode 1 before any frame is silence on a usable decoder.
    pcm.assign(2048, 7);
    // The fill of 7 separates the outcomes: silence turns sample 100 into 0, while a refused call
    // leaves the 7. Index 100 also lies within the 1024 samples of the mono layout.
    const int32_t repeat = mqDecode(p.decoder, nullptr, 1, pcm.data());
    if (s == State::Null) {
      EXPECT_EQ(repeat, E_NO_INSTANCE);
    } else if (usable(s)) {
      EXPECT_EQ(repeat, 0);
      EXPECT_EQ(pcm[100], 0);
    } else {
      EXPECT_EQ(repeat, E_DECODE_FAILED);
      EXPECT_EQ(pcm[100], 7);
    }

    // The free functions always answer 0, any number of times.
    EXPECT_EQ(mqFreeEncoder(p.encoder), 0);
    EXPECT_EQ(mqFreeDecoder(p.decoder), 0);
    EXPECT_EQ(mqFreeEncoder(p.encoder), 0);
    EXPECT_EQ(mqFreeDecoder(p.decoder), 0);
    release(p);
  }
}

// The bytes of a handle's record, to show that a call left it as it was.
std::vector<uint8_t> record_of(void* handle, bool encoder) {
  // The flag must name the kind the handle was opened as, since it decides how many bytes are
  // read. Only the record itself is copied; memory it points to is not compared.
  const size_t size = encoder ? sizeof(quartet::EncoderInstance) : sizeof(quartet::DecoderInstance);
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), handle, size);
  return bytes;
}

TEST(Misuse, AHandleOfTheOtherDirectionIsRefusedAndLeftAlone) {
  std::vector<int16_t> pcm(2048, 7);
  std::vector<uint8_t> frame(1024, 0x5A);
  struct Call {
    const char* name;
    // The direction the function expects; the test passes it the opposite handle of the pair.
    bool wants_encoder;
    std::function<int32_t(void*)> run;
  };
  const Call calls[] = {
      {"mqInitEncoder", true, [](void* h) { return mqInitEncoder(h, 2048, 2, 0, 384 * 8, 44100); }},
      {"mqInitEncoder, mono", true,
       [](void* h) { return mqInitEncoder(h, 1024, 1, MODE_JOINT, 96 * 8, 44100); }},
      {"mqInitEncoder, bad layout", true,
       [](void* h) { return mqInitEncoder(h, 1024, 2, 0, 384 * 8, 44100); }},
      {"perceptual", true,
       [](void* h) {
         return quartet::init_encoder_with_strategy(h, 2048, 2, 0, 384 * 8, 44100,
                                                    quartet::ENCODER_PERCEPTUAL);
       }},
      {"mqEncode", true, [&](void* h) { return mqEncode(h, pcm.data(), frame.data()); }},
      {"mqFreeEncoder", true, [](void* h) { return mqFreeEncoder(h); }},
      {"mqInitDecoder", false,
       [](void* h) { return mqInitDecoder(h, 2048, 2, 0, 384 * 8, 44100); }},
      {"mqInitDecoder, mono", false,
       [](void* h) { return mqInitDecoder(h, 1024, 1, MODE_JOINT, 96 * 8, 44100); }},
      {"mqDecode, mode 0", false,
       [&](void* h) { return mqDecode(h, frame.data(), 0, pcm.data()); }},
      {"mqDecode, mode 1", false, [&](void* h) { return mqDecode(h, nullptr, 1, pcm.data()); }},
      {"mqDecode, mode -1", false, [&](void* h) { return mqDecode(h, nullptr, -1, pcm.data()); }},
      {"mqFreeDecoder", false, [](void* h) { return mqFreeDecoder(h); }},
  };
  // Null is left out because record_of() copies from the handle and a null one has no record.
  const State states[] = {State::Opened, State::Initialised, State::Freed, State::InitialisedTwice};
  for (State s : states) {
    for (const Call& c : calls) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << name_of(s));
      Pair p = prepare(s);
      void* other = c.wants_encoder ? p.decoder : p.encoder;
      // The flag is inverted because a call that wants an encoder is given the decoder, and the
      // reverse.
      const std::vector<uint8_t> before = record_of(other, !c.wants_encoder);
      EXPECT_EQ(c.run(other), E_INVALIDARG);
      EXPECT_EQ(record_of(other, !c.wants_encoder), before);
      // Counting the whole buffers catches a write at any position, not just at the start. This
      // has to come before the follow-up call below, which may legitimately write to them.
      EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x5A), 1024);
      EXPECT_EQ(std::count(pcm.begin(), pcm.end(), 7), 2048);
      // The handle goes on as it was: a usable one still works.
      if (c.wants_encoder) {
        // Repeating with no earlier frame answers 0 only on a usable decoder, so this shows that
        // the refused call neither broke nor initialised the handle.
        EXPECT_EQ(mqDecode(p.decoder, nullptr, 1, pcm.data()) == 0, usable(s));
      } else {
        EXPECT_EQ(mqEncode(p.encoder, pcm.data(), frame.data()), 0);
        EXPECT_EQ(frame[0] != 0x5A, usable(s));
      }
      // The follow-up call may have overwritten either buffer. The lambdas hold both by reference,
      // so refilling them here gives the next call its markers back.
      pcm.assign(2048, 7);
      frame.assign(1024, 0x5A);
      release(p);
    }
  }
  Pair p = prepare(State::Initialised);
  // A decoder handle reads as mode 0, while the encoder reports a nonzero mode although it was
  // initialised with 0, so 0 can stand for "not an encoder".
  EXPECT_EQ(quartet::encoder_stereo_mode(p.decoder), 0);
  EXPECT_NE(quartet::encoder_stereo_mode(p.encoder), 0);
  release(p);
  // The close functions are one and the same: either releases either record.
  p = prepare(State::Opened);
  // The handles are swapped on purpose. They were only opened, so no free call comes first.
  CloseEncoder(p.decoder);
  CloseDecoder(p.encoder);
}

}  // namespace
