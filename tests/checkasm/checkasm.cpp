// Every kernel of every tier this machine has, held against the generic form
// (or the model of its number format): each slot whose kernel differs from
// the tier below is called on edge and random inputs inside guard zones.
// With --bench the same kernels are timed against the generic forms.
//   quartet_checkasm [--bench] [--seed=N]
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/qmf.h"
#include "dsp/transform.h"
#include "encoder/perceptual/fft.h"
#include "encoder/perceptual/masking_model.h"
#include "kernel_table.h"
#include "platform/install_kernels.h"
#include "platform/kernel_choice.h"
#include "platform/qmf_kernels.h"
#include "platform/target.h"
#include "support/fixed_merge_model.h"

namespace quartet {
namespace {

// --- guard zones ----------------------------------------------------------

constexpr int32_t GUARD_WORDS = 16;  // 64 bytes on each side, so alignment holds
// A nonzero pattern, so that a kernel storing zeros or ordinary samples past its buffer changes a
// guard word.
constexpr uint32_t GUARD_PATTERN = 0xDEADBEEFu;

// Words of 32 bits between two guard zones, 64-byte aligned.
class Guarded {
 public:
  // The 16 spare words leave room to move the start up to a 64-byte boundary, which takes 15 words
  // at most. The whole storage gets the pattern first and clear() then zeroes the payload alone,
  // so the order of the two matters.
  explicit Guarded(int32_t words)
      : words_(words), storage_(static_cast<size_t>(words + 2 * GUARD_WORDS + 16)) {
    // The vector promises only the alignment of its words. An address 48 bytes past a boundary
    // gives (64 - 48) / 4 = 4 words of offset; one already on a boundary gives 0 through the outer
    // remainder.
    const auto address = reinterpret_cast<uintptr_t>(storage_.data());
    offset_ = static_cast<int32_t>(((64 - address % 64) % 64) / 4);
    for (uint32_t& word : storage_) word = GUARD_PATTERN;
    clear();
  }
  // The three views share the same words, so a buffer written as integers can be handed to a
  // kernel that takes float pointers, as the fixed-point merge needs.
  float* floats() { return reinterpret_cast<float*>(data()); }
  int32_t* ints() { return reinterpret_cast<int32_t*>(data()); }
  int16_t* shorts() { return reinterpret_cast<int16_t*>(data()); }
  void clear() { std::fill_n(data(), words_ > 0 ? words_ : 0, 0u); }
  // The upper zone starts directly after the last payload word, with no padding for odd lengths,
  // so a vector store that runs over a 5-word buffer is seen at once. Stores are noticed up to 64
  // bytes from either end; reads leave no trace.
  bool intact() const {
    for (int32_t i = 0; i < GUARD_WORDS; ++i) {
      if (storage_[offset_ + i] != GUARD_PATTERN) return false;
      if (storage_[offset_ + GUARD_WORDS + words_ + i] != GUARD_PATTERN) return false;
    }
    return true;
  }

 private:
  // offset_ was worked out for the address of this storage_. A copy would get another allocation
  // with the old offset and could lose the alignment, so pass these buffers by reference.
  uint32_t* data() { return storage_.data() + offset_ + GUARD_WORDS; }
  int32_t words_;
  std::vector<uint32_t> storage_;
  int32_t offset_ = 0;
};

// Copying the bytes keeps what a float comparison hides: 0.0f and -0.0f are equal as floats but
// differ here in the top bit.
uint32_t bits_of(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Stricter than comparing values: zeros of opposite sign differ, and a NaN matches only a NaN of
// the same bits.
bool same_bits(const float* a, const float* b, int32_t count) {
  return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(float)) == 0;
}

// The same bits, except that a NaN matches any NaN: which operand's NaN an
// operation passes on depends on the operands' order, which the compiler may
// swap in the generic form.
bool same_bits_or_nans(const float* a, const float* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (bits_of(a[i]) != bits_of(b[i]) && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  }
  return true;
}

// Signed zeros, a subnormal, a huge value, infinity and NaN: what float
// kernels must pass through as their generic forms do.
const float SPECIALS[] = {0.0f,  -0.0f,    1e-40f,
                          3e38f, INFINITY, std::numeric_limits<float>::quiet_NaN()};

// --- the run --------------------------------------------------------------

struct Run {
  // run_all() seeds this afresh for each check, so the inputs of one slot do not depend on which
  // slots ran before it. The distribution's algorithm is left to the standard library, so another
  // library may draw other values from the same seed.
  std::mt19937 rng;
  std::string failure;  // the first failure of the current check

  float uniform(float scale) { return std::uniform_real_distribution<float>(-scale, scale)(rng); }
  // Checks carry on after a mismatch. Keeping the first message only means later ones, which may
  // just follow from a history that already went wrong, do not hide where it began.
  void fail(const std::string& what) {
    if (failure.empty()) failure = what;
  }
};

std::vector<float> prototype(bool synthesis) {
  std::vector<float> taps(QMF_TAPS);
  if (synthesis) {
    build_qmf_synthesis_prototype(QMF_TAPS, taps.data());
  } else {
    build_qmf_analysis_prototype(QMF_TAPS, taps.data());
  }
  return taps;
}

// One call's samples plus 47 words of history, one fewer than the 48 taps: 1024 + 47 = 1071 and
// 512 + 47 = 559. Any count other than 1024 is taken as 512.
int32_t line_words(int32_t count) { return count == 1024 ? 1071 : 559; }

// Loud, silent, impulsive, full-scale steady and extreme band signals, one
// call's worth.
void fill_signal(Run& run, int32_t kind, float* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Random kinds advance the generator and fixed ones do not, so adding or reordering kinds
    // changes the inputs of everything drawn later from the same seed.
    switch (kind) {
      case 0:
        out[i] = run.uniform(32768.0f);
        break;
      case 1:
        out[i] = 0.0f;
        break;
      case 2:
        // The single one lies at the same place in each call, so its response also reaches across
        // the boundary through the history.
        out[i] = i == 5 ? 1.0f : 0.0f;
        break;
      case 3:
        out[i] = i % 2 == 0 ? 32767.0f : -32768.0f;
        break;
      case 4:
        out[i] = 32767.0f;
        break;
      case 5:
        // About 3.3e-5 at most, far below one PCM step.
        out[i] = run.uniform(32768.0f) * 1e-9f;
        break;
      default:
        out[i] = run.uniform(32768.0f) * 1e6f;
        break;
    }
  }
}
// Six numbered cases and the default. A new kind needs a case of its own as well as a higher count
// here; otherwise it falls into the default and repeats the extreme signal.
constexpr int32_t SIGNAL_KINDS = 7;
constexpr int32_t CALLS = 4;  // enough to carry the history across three boundaries

// --- the checks, one per slot --------------------------------------------

// Single-precision sums in another order: within 2^-20 of the summed magnitudes.
// A wider vector split gives the bits of the vector split below it, so that
// the encoder's output does not depend on the tier.
void check_split(Run& run, const KernelTable& table, const KernelTable* below) {
  // The tested kernel, the generic form and the tier below each get the same input but a line of
  // their own. The lines are made anew for each kind and kept over its calls, so each signal
  // starts from zero history and then carries it on.
  const std::vector<float> taps = prototype(false);
  for (int32_t count : {1024, 512}) {
    for (int32_t kind = 0; kind < SIGNAL_KINDS; ++kind) {
      Guarded line(line_words(count)), low(count / 2), high(count / 2), input(count);
      Guarded generic_line(line_words(count)), generic_low(count / 2), generic_high(count / 2);
      Guarded below_line(line_words(count)), below_low(count / 2), below_high(count / 2);
      for (int32_t call = 0; call < CALLS; ++call) {
        fill_signal(run, kind, input.floats(), count);
        table.qmf_split_kernel(input.floats(), low.floats(), high.floats(), count, line.floats(),
                               taps.data());
        qmf_split_generic(input.floats(), generic_low.floats(), generic_high.floats(), count,
                          generic_line.floats(), taps.data());
        // With the generic table below there is no such demand: a vector split adds in another
        // order, and only the error bound further down applies.
        if (below != nullptr) {
          below->qmf_split_kernel(input.floats(), below_low.floats(), below_high.floats(), count,
                                  below_line.floats(), taps.data());
          if (!same_bits(low.floats(), below_low.floats(), count / 2) ||
              !same_bits(high.floats(), below_high.floats(), count / 2)) {
            run.fail("count " + std::to_string(count) + " signal " + std::to_string(kind) +
                     ": not the bits of the tier below");
          }
        }
        // Output k is weighed over the 48 line words from 2 * k on. For count 1024 the last output
        // starts at 1022 and ends at word 1069, inside the 1071 of the line.
        for (int32_t k = 0; k < count / 2; ++k) {
          double magnitude = 0.0;
          for (int32_t i = 0; i < 48; ++i) {
            magnitude += std::fabs(static_cast<double>(taps[i]) * generic_line.floats()[2 * k + i]);
          }
          // The bound follows the size of the terms, not of the result, since large terms can
          // cancel to a small sum and leave their rounding error behind. Magnitudes adding up to
          // 32768 allow 32768 / 2^20 = 0.03125; silence allows no difference at all.
          const double bound = std::ldexp(magnitude, -20);
          if (std::fabs(static_cast<double>(low.floats()[k]) - generic_low.floats()[k]) > bound ||
              std::fabs(static_cast<double>(high.floats()[k]) - generic_high.floats()[k]) > bound) {
            run.fail("count " + std::to_string(count) + " signal " + std::to_string(kind) +
                     " output " + std::to_string(k));
          }
        }
      }
      // The zones keep any damage, so one look after the last call covers all four.
      if (!line.intact() || !low.intact() || !high.intact()) run.fail("guard zone written");
    }
  }
}

// The first merge level leaves integers in a float buffer. This takes the stored bits as they are;
// a plain cast would convert the value instead.
int32_t word_as_int(float word) { return static_cast<int32_t>(bits_of(word)); }

// The fixed-point merge: the tree's two levels bit for bit against the model.
void check_fixed_merge(Run& run, QmfMergeKernel kernel) {
  // Each level has its own line and its own model, and both outlive the loop. Kernel and model
  // must be called in step, once each per call, or their histories part.
  const std::vector<float> taps = prototype(true);
  Guarded first_line(line_words(512)), final_line(line_words(1024));
  Guarded low(256), high(256), first_out(512), final_out(1024);
  test::FixedMergeModel first_model(512);
  test::FixedMergeModel final_model(1024);
  for (int32_t call = 0; call < 2 * CALLS; ++call) {
    // Integers (ties once halved), values that saturate, and plain floats.
    for (int32_t i = 0; i < 256; ++i) {
      // By i % 3 the pair is a fractional low with a whole high, the reverse, or two whole values.
      // Both ranges go past 32767, so the saturating paths are reached in either half.
      low.floats()[i] = i % 3 == 0 ? run.uniform(70000.0f) : std::round(run.uniform(40000.0f));
      high.floats()[i] = i % 3 == 1 ? run.uniform(70000.0f) : std::round(run.uniform(40000.0f));
    }
    kernel(low.floats(), high.floats(), first_out.floats(), 512, first_line.floats(), taps.data());
    // The model's integers, not the kernel's output, feed the next level, so an error in the first
    // level does not spread into the verdict on the final one.
    const std::vector<int32_t> q14 = first_model.merge_floats(low.floats(), high.floats());
    for (int32_t i = 0; i < 512; ++i) {
      if (word_as_int(first_out.floats()[i]) != q14[i])
        run.fail("first level " + std::to_string(i));
    }
    // The final level takes the first level's output as both of its halves.
    std::vector<int32_t> reversed(q14.rbegin(), q14.rend());
    // The words go in by memcpy as integers, since a conversion to float would change their bits.
    // Reversing the second half makes the two inputs differ, so a kernel that swapped or mixed
    // them up would show.
    Guarded final_low(512), final_high(512);
    std::memcpy(final_low.ints(), q14.data(), 512 * sizeof(int32_t));
    std::memcpy(final_high.ints(), reversed.data(), 512 * sizeof(int32_t));
    kernel(final_low.floats(), final_high.floats(), final_out.floats(), 1024, final_line.floats(),
           taps.data());
    // Unlike the first level, this one yields floats, so their bits are compared directly.
    const std::vector<float> expected = final_model.merge_q14(q14.data(), reversed.data());
    if (!same_bits(final_out.floats(), expected.data(), 1024)) run.fail("final level");
  }
  // The comparison means something only while the model's own sums fit, so an overflow there fails
  // the check even if every output agreed.
  if (first_model.overflowed() || final_model.overflowed()) run.fail("model sums overflowed");
  if (!first_line.intact() || !final_line.intact() || !first_out.intact() || !final_out.intact()) {
    run.fail("guard zone written");
  }
}

// A floating-point merge: the same sums as the generic form, bit for bit, and
// the same history left in its line. The last signal carries infinities,
// NaNs, signed zeros and subnormals among loud values.
void check_float_merge_kernel(Run& run, QmfMergeKernel kernel) {
  // This serves two slots, the default merge where it works in floating point and the precise
  // merge, so it takes the kernel itself and not a table.
  const std::vector<float> taps = prototype(true);
  for (int32_t count : {1024, 512}) {
    // The bound is inclusive: kind 7 is one past the signals of fill_signal() and stands for the
    // round with special values.
    for (int32_t kind = 0; kind <= SIGNAL_KINDS; ++kind) {
      Guarded line(line_words(count)), out(count), low(count / 2), high(count / 2);
      Guarded generic_line(line_words(count)), generic_out(count);
      for (int32_t call = 0; call < CALLS; ++call) {
        // The halves get neighbouring kinds so that they differ. Kind 6 pairs the extreme signal
        // with a loud random one, 7 % 7 = 0; kind 7 pairs a loud low half with a silent high one,
        // 8 % 7 = 1.
        fill_signal(run, kind % SIGNAL_KINDS, low.floats(), count / 2);
        fill_signal(run, (kind + 1) % SIGNAL_KINDS, high.floats(), count / 2);
        if (kind == SIGNAL_KINDS) {
          // Every 61st value, nine of the 512 or five of the 256, so that the positions within a
          // vector vary and most outputs stay finite at first.
          for (int32_t i = 0; i < count / 2; i += 61)
            low.floats()[i] = SPECIALS[run.rng() % std::size(SPECIALS)];
        }
        kernel(low.floats(), high.floats(), out.floats(), count, line.floats(), taps.data());
        qmf_merge_generic(low.floats(), high.floats(), generic_out.floats(), count,
                          generic_line.floats(), taps.data());
        const std::string where = "count " + std::to_string(count) + " signal " +
                                  std::to_string(kind) + " call " + std::to_string(call);
        if (!same_bits_or_nans(out.floats(), generic_out.floats(), count)) run.fail(where);
        // The outputs of this call can agree while the saved samples do not, and the error would
        // then show only in the next call, or not at all after the last one.
        if (!same_bits_or_nans(line.floats(), generic_line.floats(), line_words(count)))
          run.fail(where + ": another history");
      }
      if (!line.intact() || !out.intact()) run.fail("guard zone written");
    }
  }
}

// The default merge. A kernel that replaces the fixed-point merge works in its
// number format.
void check_merge(Run& run, const KernelTable& table, const KernelTable* below) {
#if QUARTET_X86
  // The generic merge works in floats and is no reference for the fixed-point format. Looking at
  // the tier below as well catches a wider kernel that takes over from qmf_merge_fixed16: its own
  // pointer differs, but it has to give the same words.
  if (table.qmf_merge_kernel == qmf_merge_fixed16 ||
      (below != nullptr && below->qmf_merge_kernel == qmf_merge_fixed16)) {
    check_fixed_merge(run, table.qmf_merge_kernel);
    return;
  }
#else
  (void)below;
#endif
  check_float_merge_kernel(run, table.qmf_merge_kernel);
}

// The merge of decoders that merge precisely, whatever the default merge is.
void check_float_merge(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  check_float_merge_kernel(run, table.qmf_float_merge_kernel);
}

// Values with every sign, zeros, NaN, infinities and subnormals, at every length
// around the vector steps.
void check_magnitude(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  const float specials[] = {
      std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY, -0.0f, 1e-40f, -3e38f};
  // Each length from 0 to 140 covers every remainder a vector loop can leave, and goes past 128,
  // the widest subband.
  for (int32_t count = 0; count <= 140; ++count) {
    for (int32_t variant = 0; variant < 4; ++variant) {
      Guarded values(count);
      for (int32_t i = 0; i < count; ++i)
        values.floats()[i] = run.uniform(variant == 0 ? 1.0f : 40000.0f);
      // The count has to be tested first, as a remainder by zero is undefined. The 6 is the length
      // of specials and must follow it.
      if (variant == 2 && count > 0) values.floats()[run.rng() % count] = specials[run.rng() % 6];
      if (variant == 3) {  // silence, some of it negative zeros
        for (int32_t i = 0; i < count; ++i) values.floats()[i] = run.rng() % 2 ? 0.0f : -0.0f;
      }
      const float got = table.max_magnitude_kernel(values.floats(), count);
      const float expected = max_magnitude(values.floats(), count);
      // Bits are compared without the allowance for NaNs, so a NaN result has to be the same NaN,
      // and silence has to give a zero of the same sign.
      if (bits_of(got) != bits_of(expected)) run.fail("count " + std::to_string(count));
      // The kernel should only read this buffer; a store next to it would still be caught here.
      if (!values.intact()) run.fail("guard zone written");
    }
  }
}

// One direction of the transforms: its slot, its generic form, its sizes and
// the input of the first trial.
struct TransformForm {
  const char* name;
  // A pointer to the table's member, not to a function, so that one form picks the matching kernel
  // out of the tested table and out of the one below.
  InverseTransformKernel KernelTable::*slot;
  InverseTransformKernel generic;
  int32_t in_size;
  int32_t out_size;
  // A plain function pointer, which the lambdas below convert to because they capture nothing.
  float (*first_input)(int32_t i);
};

// 256 lines in, 512 values out. The first trial is a single line, so its output is one basis
// function under the window and a misplaced term stands out.
constexpr TransformForm INVERSE = {
    "inverse", &KernelTable::imdct_band_kernel, imdct_band_generic, 256, 512, [](int32_t i) {
      return i == 7 ? 1.0f : 0.0f;
    }};
// The sizes are those of the inverse turned round. The first trial is a constant at full scale,
// where every term of a sum is large.
constexpr TransformForm FORWARD = {
    "forward", &KernelTable::mdct_band_kernel,  mdct_band_generic, 512,
    256,       [](int32_t) { return 32767.0f; }};

// Both reverse flags, edge and random inputs, bit for bit against the generic
// form and the tier below, so that neither the encoder's output nor the
// decoder's depends on the tier.
void check_transform(Run& run, const KernelTable& table, const KernelTable* below,
                     const TransformForm& form) {
  // Random magnitudes do instead of a real window: the kernels must agree for any values, and an
  // unsymmetrical window shows up entries taken in the wrong order.
  Guarded window(512);
  for (int32_t i = 0; i < 512; ++i) window.floats()[i] = std::fabs(run.uniform(1.0f));
  for (int32_t trial = 0; trial < 24; ++trial) {
    for (int32_t reverse : {0, 1}) {
      // Trials take turns at full scale, tiny and far beyond full scale. Trial 0 replaces the loud
      // values by the form's own input, and trial 1 the tiny ones by signed zeros and subnormals.
      const float scale = trial % 3 == 0 ? 32768.0f : (trial % 3 == 1 ? 1e-3f : 4e6f);
      Guarded in(form.in_size), out(form.out_size), generic_out(form.out_size),
          below_out(form.out_size);
      for (int32_t i = 0; i < form.in_size; ++i)
        in.floats()[i] = trial == 0 ? form.first_input(i) : run.uniform(scale);
      if (trial == 1) {  // signed zeros and subnormals, whose signs the sums must keep
        // The last three lie below the smallest normal float, about 1.18e-38, so a kernel that
        // flushes such values to zero gives other bits.
        const float tiny[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 3e-39f};
        for (int32_t i = 0; i < form.in_size; ++i) in.floats()[i] = tiny[run.rng() % 5];
      }
      const std::string where = std::string(form.name) + ", trial " + std::to_string(trial) +
                                " reverse " + std::to_string(reverse);
      (table.*form.slot)(in.floats(), out.floats(), window.floats(), reverse);
      form.generic(in.floats(), generic_out.floats(), window.floats(), reverse);
      if (!same_bits(out.floats(), generic_out.floats(), form.out_size)) run.fail(where);
      // As out was just held against the generic form too, a mismatch reported here first means
      // that the tier below strays from that form, not the tested kernel.
      if (below != nullptr) {
        (below->*form.slot)(in.floats(), below_out.floats(), window.floats(), reverse);
        if (!same_bits(out.floats(), below_out.floats(), form.out_size)) {
          run.fail("not the bits of the tier below, " + where);
        }
      }
      if (!out.intact()) run.fail("guard zone written");
    }
  }
}

// This and check_forward() only bind the direction, because a slot's check takes no more than the
// run and the two tables.
void check_inverse(Run& run, const KernelTable& table, const KernelTable* below) {
  check_transform(run, table, below, INVERSE);
}

void check_forward(Run& run, const KernelTable& table, const KernelTable* below) {
  check_transform(run, table, below, FORWARD);
}

// Ties, limits, NaN and infinities, one and two channels, lengths around the steps.
void check_pcm(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  // The halves tell rounding modes apart: 0.5 goes to 0 under ties to even and to 1 under ties
  // away from zero. 32767.5 and -32768.5 sit on the edges of the 16-bit range, where rounding and
  // clamping meet.
  const float specials[] = {0.5f,      1.5f,     -2.5f,  32767.5f,
                            -32768.5f, 40000.0f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                            INFINITY,  -INFINITY};
  for (int32_t channels : {1, 2}) {
    for (int32_t count : {1024, 1023, 1021, 9, 8, 7, 4, 3, 1, 0}) {
      // Two samples share a word, so the size is rounded up: 1021 mono samples take 511 words.
      Guarded left(count), right(count), pcm((count * channels + 1) / 2),
          generic_pcm((count * channels + 1) / 2);
      for (int32_t i = 0; i < count; ++i) {
        // The range of 36000 goes past both 16-bit limits, so clamping also happens among ordinary
        // values. The steps of 5 and 7 put special values at different places in the two channels.
        left.floats()[i] = i % 5 == 0 ? specials[run.rng() % 10] : run.uniform(36000.0f);
        // Values this small hold a half exactly in a float, so each of these is a true tie.
        right.floats()[i] =
            i % 7 == 0 ? specials[run.rng() % 10] : std::round(run.uniform(36000.0f)) + 0.5f;
      }
      const float* const buffers[2] = {left.floats(), right.floats()};
      table.float_to_pcm_kernel(buffers, pcm.shorts(), count, channels);
      float_to_pcm_generic(buffers, generic_pcm.shorts(), count, channels);
      // Integer output leaves no room for a tolerance: whatever the generic form makes of NaN and
      // the infinities, the kernel has to make too.
      if (std::memcmp(pcm.shorts(), generic_pcm.shorts(),
                      static_cast<size_t>(count * channels) * 2) != 0) {
        run.fail(std::to_string(channels) + " channels, " + std::to_string(count) + " samples");
      }
      if (!pcm.intact()) run.fail("guard zone written");
    }
  }
}

// Ties, values beyond the integer range and NaN, at every subband width and
// lengths around the steps.
void check_rounding(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  const float specials[] = {
      0.5f, 2.5f, -1.5f, 3e9f, -3e9f, 1e20f, std::numeric_limits<float>::quiet_NaN(), INFINITY};
  for (float gain : {1.5f, 31.5f, 31.5f * 0.794328213f}) {
    // The powers of two are subband widths; 13, 5, 3 and 1 leave remainders for the scalar tail,
    // and 0 must write nothing.
    for (int32_t width : {128, 64, 32, 16, 8, 13, 5, 3, 1, 0}) {
      for (int32_t variant = 0; variant < 3; ++variant) {
        Guarded lines(width), out(width), generic_out(width);
        for (int32_t i = 0; i < width; ++i) lines.floats()[i] = run.uniform(1.2f);
        // Dividing a whole n by twice the gain makes the product about n / 2, a tie for odd n.
        // With gain 1.5 and n = 3 the line is 1.0 and the product 1.5.
        if (variant == 1) {
          for (int32_t i = 0; i < width; ++i)
            lines.floats()[i] = std::round(run.uniform(40.0f)) / (2.0f * gain);
        }
        // One special value per call, at a random place, leaves its neighbours ordinary, so a lane
        // that disturbs others is seen. 3e9 is past the largest 32-bit integer, 2147483647.
        if (variant == 2 && width > 0)
          lines.floats()[run.rng() % width] = specials[run.rng() % std::size(specials)];
        table.round_products_kernel(lines.floats(), gain, width, out.ints());
        round_products_generic(lines.floats(), gain, width, generic_out.ints());
        if (std::memcmp(out.ints(), generic_out.ints(), static_cast<size_t>(width) * 4) != 0) {
          run.fail("width " + std::to_string(width) + " variant " + std::to_string(variant));
        }
        if (!out.intact()) run.fail("guard zone written");
      }
    }
  }
}

// With and without a curve, loud, tiny and special values, bit for bit.
void check_overlap(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  for (int32_t shaped : {1, 0}) {
    for (int32_t variant = 0; variant < 3; ++variant) {
      // x has 512 values while signal and overlap take 256 each, so one call both completes a
      // block and leaves the half for the next.
      Guarded x(512), curve(512), signal(256), overlap(256), generic_signal(256),
          generic_overlap(256);
      const float scale = variant == 1 ? 1e-30f : 40000.0f;
      for (int32_t i = 0; i < 512; ++i) {
        x.floats()[i] = run.uniform(scale);
        // The exponent runs from -4 to 4 along the curve, so neighbouring factors differ by up to
        // 16 / (1 / 16) = 256 times and a factor taken from the wrong place changes the result.
        curve.floats()[i] = std::ldexp(std::fabs(run.uniform(1.0f)), static_cast<int>(i % 9) - 4);
      }
      for (int32_t i = 0; i < 256; ++i) {
        // overlap is read as well as written, so both copies have to start out equal.
        overlap.floats()[i] = generic_overlap.floats()[i] = run.uniform(scale);
      }
      if (variant == 2) {
        for (int32_t i = 0; i < 512; i += 37)
          x.floats()[i] = SPECIALS[run.rng() % std::size(SPECIALS)];
      }
      // A null curve is how a caller asks for no shaping, so the kernel must not read through it.
      const float* c = shaped ? curve.floats() : nullptr;
      table.overlap_band_kernel(x.floats(), c, signal.floats(), overlap.floats());
      overlap_band_generic(x.floats(), c, generic_signal.floats(), generic_overlap.floats());
      if (!same_bits(signal.floats(), generic_signal.floats(), 256) ||
          !same_bits(overlap.floats(), generic_overlap.floats(), 256)) {
        run.fail((shaped ? "shaped" : "unshaped") + std::string(", variant ") +
                 std::to_string(variant));
      }
      if (!signal.intact() || !overlap.intact()) run.fail("guard zone written");
    }
  }
}

// Loud, tiny and special values through every stage, bit for bit; the
// twiddles as the model builds them, and arbitrary ones.
void check_fft_stages(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  constexpr int32_t POINTS = MODEL_BINS;
  for (int32_t variant = 0; variant < 4; ++variant) {
    Guarded re(POINTS), im(POINTS), generic_re(POINTS), generic_im(POINTS), wre(POINTS),
        wim(POINTS);
    // The factors of a span lie at the index equal to the span: 4 to 7 for span 4, 8 to 15 for
    // span 8. The ranges join without overlapping, and the first four words stay zero.
    for (int32_t span = 4; span < POINTS; span *= 2) {
      for (int32_t j = 0; j < span; ++j) {
        // For span 4 and j = 2 the angle is -pi / 2, which gives a cosine of about 0 and a sine of
        // -1. The arithmetic is in double and rounded to float once.
        const double angle = -std::numbers::pi * j / span;
        // Factors that are not of unit length reveal a kernel that relies on their symmetry
        // instead of reading each one.
        const bool arbitrary = variant == 3;
        wre.floats()[span + j] =
            arbitrary ? run.uniform(2.0f) : static_cast<float>(std::cos(angle));
        wim.floats()[span + j] =
            arbitrary ? run.uniform(2.0f) : static_cast<float>(std::sin(angle));
      }
    }
    const float scale = variant == 1 ? 1e-30f : 40000.0f;
    for (int32_t i = 0; i < POINTS; ++i) {
      // The stages work in place, so the generic form needs its own copy of the input, made before
      // either runs.
      re.floats()[i] = generic_re.floats()[i] = run.uniform(scale);
      im.floats()[i] = generic_im.floats()[i] = run.uniform(scale);
    }
    if (variant == 2) {
      for (int32_t i = 0; i < POINTS; i += 97) {
        re.floats()[i] = generic_re.floats()[i] = SPECIALS[run.rng() % std::size(SPECIALS)];
      }
    }
    table.fft_stages_kernel(re.floats(), im.floats(), wre.floats(), wim.floats());
    fft_stages_generic(generic_re.floats(), generic_im.floats(), wre.floats(), wim.floats());
    // A special value spreads through the stages to many outputs, where two NaNs may meet; hence
    // the comparison that accepts any NaN for a NaN.
    if (!same_bits_or_nans(re.floats(), generic_re.floats(), POINTS) ||
        !same_bits_or_nans(im.floats(), generic_im.floats(), POINTS)) {
      run.fail("variant " + std::to_string(variant));
    }
    if (!re.intact() || !im.intact()) run.fail("guard zone written");
  }
}

// Every count of maskers up to a full set, with silent, negative, tiny, huge
// and special levels among them, bit for bit.
void check_spreading(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  constexpr int32_t ROW = MAX_PARTITIONS;
  const float specials[] = {
      0.0f, -0.0f, -1.0f, 1e-40f, 3e38f, INFINITY, std::numeric_limits<float>::quiet_NaN()};
  // 0 asks what is left with no maskers at all, ROW fills the table, and 1, 7 and 40 lie between.
  for (int32_t count : {0, 1, 7, 40, ROW}) {
    for (int32_t variant = 0; variant < 3; ++variant) {
      Guarded level(ROW), rows(ROW * ROW), spread(ROW), generic_spread(ROW);
      for (int32_t i = 0; i < ROW * ROW; ++i) rows.floats()[i] = std::fabs(run.uniform(1.0f));
      const float scale = variant == 1 ? 1e-30f : 1e9f;
      // All ROW levels are filled whatever the count, so a kernel that takes in maskers past count
      // gets another sum.
      for (int32_t m = 0; m < ROW; ++m) level.floats()[m] = std::fabs(run.uniform(scale));
      if (variant == 2) {
        for (int32_t m = 0; m < ROW; m += 5)
          level.floats()[m] = specials[run.rng() % std::size(specials)];
      }
      table.spread_maskers_kernel(level.floats(), count, rows.floats(), spread.floats());
      spread_maskers_generic(level.floats(), count, rows.floats(), generic_spread.floats());
      // All ROW outputs are compared even for a short count, since count limits the maskers and
      // not the partitions they spread to.
      if (!same_bits_or_nans(spread.floats(), generic_spread.floats(), ROW)) {
        run.fail(std::to_string(count) + " maskers, variant " + std::to_string(variant));
      }
      if (!spread.intact()) run.fail("guard zone written");
    }
  }
}

// Every subband width, loud, tiny and special lines and steps, bit for bit.
void check_noise(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  for (int32_t width : {0, 8, 16, 32, 64, 128}) {
    for (int32_t variant = 0; variant < 3; ++variant) {
      Guarded x(width), q(width);
      const float scale = variant == 1 ? 1e-20f : 30000.0f;
      // The tiny step goes with the tiny lines, so that both terms stay of like size; otherwise
      // one would vanish beside the other in rounding.
      const float step = variant == 1 ? 3e-21f : std::fabs(run.uniform(4000.0f));
      for (int32_t i = 0; i < width; ++i) {
        x.floats()[i] = run.uniform(scale);
        // The remainder is cast before 31 is taken off, because the generator's type is unsigned
        // and would wrap. The result runs from -31 to 31.
        q.ints()[i] = static_cast<int32_t>(run.rng() % 63) - 31;
      }
      if (variant == 2 && width > 0)
        x.floats()[run.rng() % width] = SPECIALS[run.rng() % std::size(SPECIALS)];
      const float noise = table.quantisation_noise_kernel(x.floats(), q.ints(), width, step);
      const float generic = quantisation_noise_generic(x.floats(), q.ints(), width, step);
      // The sum comes back by value and no buffer is written, so there is one float to compare and
      // no guard zone to look at.
      if (!same_bits_or_nans(&noise, &generic, 1)) {
        run.fail("width " + std::to_string(width) + " variant " + std::to_string(variant));
      }
    }
  }
}

// Ties, values past the limit either way and NaN, at every subband width and
// the allocation's gains, bit for bit.
void check_limited(Run& run, const KernelTable& table, const KernelTable* /*below*/) {
  const float specials[] = {0.5f,  2.5f,      -1.5f,    3e9f,
                            -3e9f, -INFINITY, INFINITY, std::numeric_limits<float>::quiet_NaN()};
  for (int32_t max : {1, 2, 7, 31}) {
    // The gain lies half a step above the limit: for 7 it is 7.5, so a line of 1.3 gives 9.75 and
    // has to be held at 7.
    const float gain = static_cast<float>(max) + 0.5f;
    for (int32_t width : {0, 8, 16, 64, 128}) {
      for (int32_t variant = 0; variant < 3; ++variant) {
        Guarded lines(width), out(width), generic_out(width);
        for (int32_t i = 0; i < width; ++i) lines.floats()[i] = run.uniform(1.3f);
        // A line of (n + 0.5) / gain gives a product at or next to n + 0.5: n = 2 and gain 7.5
        // give 0.3333 and back 2.5. As n reaches 80, many ties also lie past the largest limit,
        // 31.
        if (variant == 1) {
          for (int32_t i = 0; i < width; ++i)
            lines.floats()[i] = (std::round(run.uniform(80.0f)) + 0.5f) / gain;
        }
        if (variant == 2 && width > 0)
          lines.floats()[run.rng() % width] = specials[run.rng() % std::size(specials)];
        const float limit = static_cast<float>(max);
        table.quantise_limited_kernel(lines.floats(), width, gain, limit, out.ints());
        quantise_limited_generic(lines.floats(), width, gain, limit, generic_out.ints());
        // An infinity or a NaN has to end as the same integer in both forms, so the order of
        // limiting and converting matters in a kernel.
        if (std::memcmp(out.ints(), generic_out.ints(), static_cast<size_t>(width) * 4) != 0) {
          run.fail("largest " + std::to_string(max) + ", width " + std::to_string(width) +
                   " variant " + std::to_string(variant));
        }
        if (!out.intact()) run.fail("guard zone written");
      }
    }
  }
}

// --- timing -----------------------------------------------------------------

volatile float sink;
// The volatile store counts as a use of the result; without it the compiler could drop a call
// whose value nobody reads.
void benchmark_sink(float value) { sink = value; }

// Nanoseconds per call: the best of several rounds.
template <class Call>
double time_calls(Call call) {
  constexpr int32_t CALLS_PER_ROUND = 2000;
  double best = 1e30;
  // Interrupts and a cold cache can only add time, so the fastest round is closest to the kernel's
  // own cost. The loop and the indirect call are part of the figure.
  for (int32_t round = 0; round < 7; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < CALLS_PER_ROUND; ++i) call();
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count() / CALLS_PER_ROUND);
  }
  return best;
}

// Every slot's workload: one call the size the codec makes it.
struct Workload {
  std::vector<float> taps_a = prototype(false);
  std::vector<float> taps_s = prototype(true);
  // The sizes fit the largest call below: 1071 words of line for a split of 1024. Smaller calls
  // use the front of the same buffers, so raising a size in a timing function means checking it
  // here.
  Guarded line{1071}, input{1024}, out{1024}, half_a{512}, half_b{512}, window{512}, wide{512};
  // The generator comes from the check that has just run, so the timed data depends on the seed
  // and on how much that check drew.
  Workload(Run& run) {
    fill_signal(run, 0, input.floats(), 1024);
    fill_signal(run, 0, wide.floats(), 512);
    fill_signal(run, 0, half_a.floats(), 512);
    fill_signal(run, 0, half_b.floats(), 512);
    for (int32_t i = 0; i < 512; ++i) window.floats()[i] = std::fabs(run.uniform(1.0f));
  }
};

double time_split(Workload& w, const KernelTable& t) {
  return time_calls([&] {
    t.qmf_split_kernel(w.input.floats(), w.half_a.floats(), w.half_b.floats(), 1024,
                       w.line.floats(), w.taps_a.data());
  });
}
double time_merge(Workload& w, const KernelTable& t) {
  return time_calls([&] {
    // A merge to 512 values reads 256 from each half and needs 559 words of line, which the longer
    // line covers.
    t.qmf_merge_kernel(w.half_a.floats(), w.half_b.floats(), w.out.floats(), 512, w.line.floats(),
                       w.taps_s.data());
  });
}
double time_float_merge(Workload& w, const KernelTable& t) {
  return time_calls([&] {
    t.qmf_float_merge_kernel(w.half_a.floats(), w.half_b.floats(), w.out.floats(), 512,
                             w.line.floats(), w.taps_s.data());
  });
}
double time_magnitude(Workload& w, const KernelTable& t) {
  // The subband widths of one channel.
  return time_calls([&] {
    // One timed call thus covers 8 + 16 + 32 + 64 + 128 = 248 values, and the printed time is for
    // all five widths together.
    for (int32_t width : {8, 16, 32, 64, 128})
      benchmark_sink(t.max_magnitude_kernel(w.input.floats(), width));
  });
}
double time_inverse(Workload& w, const KernelTable& t) {
  return time_calls(
      [&] { t.imdct_band_kernel(w.input.floats(), w.out.floats(), w.window.floats(), 1); });
}
double time_forward(Workload& w, const KernelTable& t) {
  return time_calls(
      [&] { t.mdct_band_kernel(w.wide.floats(), w.out.floats(), w.window.floats(), 1); });
}
double time_pcm(Workload& w, const KernelTable& t) {
  // wide holds 512 values, which sets the length of this call even though input has more.
  const float* const buffers[2] = {w.input.floats(), w.wide.floats()};
  return time_calls([&] { t.float_to_pcm_kernel(buffers, w.out.shorts(), 512, 2); });
}
double time_rounding(Workload& w, const KernelTable& t) {
  return time_calls([&] {
    for (int32_t width : {8, 16, 32, 64, 128})
      t.round_products_kernel(w.input.floats(), 7.5f, width, w.out.ints());
  });
}

double time_overlap(Workload& w, const KernelTable& t) {
  return time_calls([&] {
    t.overlap_band_kernel(w.input.floats(), w.window.floats(), w.out.floats(), w.wide.floats());
  });
}
double time_limited(Workload& w, const KernelTable& t) {
  return time_calls([&] {
    for (int32_t width : {8, 16, 32, 64, 128})
      t.quantise_limited_kernel(w.input.floats(), width, 7.5f, 7.0f, w.out.ints());
  });
}
double time_noise(Workload& w, const KernelTable& t) {
  Guarded q(128);
  // Runs from -7 to 7, the range that goes with a largest value of 7. It is filled before the
  // timing starts.
  for (int32_t i = 0; i < 128; ++i) q.ints()[i] = i % 15 - 7;
  return time_calls([&] {
    // Adding up first leaves one volatile store per timed call and still makes every result count.
    float sum = 0.0f;
    for (int32_t width : {8, 16, 32, 64, 128})
      sum += t.quantisation_noise_kernel(w.input.floats(), q.ints(), width, 3.5f);
    benchmark_sink(sum);
  });
}
double time_spreading(Workload& w, const KernelTable& t) {
  constexpr int32_t ROW = MAX_PARTITIONS;
  Guarded rows(ROW * ROW);
  // The table of rows can be longer than the input, so the index wraps to stay inside its 1024
  // values.
  for (int32_t i = 0; i < ROW * ROW; ++i) rows.floats()[i] = std::fabs(w.input.floats()[i % 1024]);
  return time_calls(
      [&] { t.spread_maskers_kernel(w.window.floats(), ROW, rows.floats(), w.out.floats()); });
}
double time_fft_stages(Workload& w, const KernelTable& t) {
  // The factors need only be of ordinary size here, not the real ones, as the check has already
  // dealt with exact results. The stages then work in place on input and out.
  Guarded wre(MODEL_BINS), wim(MODEL_BINS);
  for (int32_t i = 0; i < MODEL_BINS; ++i) {
    wre.floats()[i] = std::cos(0.01f * static_cast<float>(i));
    wim.floats()[i] = std::sin(0.01f * static_cast<float>(i));
  }
  return time_calls(
      [&] { t.fft_stages_kernel(w.input.floats(), w.out.floats(), wre.floats(), wim.floats()); });
}

// --- the slots --------------------------------------------------------------

struct Slot {
  const char* name;
  // Tells whether a tier brings its own kernel for this slot or just passes on the one below.
  bool (*differs)(const KernelTable& a, const KernelTable& b);
  // below: the table of the tier below, null when that is the generic table.
  void (*check)(Run& run, const KernelTable& table, const KernelTable* below);
  double (*time)(Workload& w, const KernelTable& table);
};

// The member is a template argument, so each instance is an ordinary function of two tables and
// fits the pointer in Slot.
template <auto Member>
bool differs(const KernelTable& a, const KernelTable& b) {
  return a.*Member != b.*Member;
}

// Both the checks and the timings go through this list alone: a kernel added to KernelTable is not
// exercised until it has a row here.
const Slot SLOTS[] = {
    {"qmf_split", differs<&KernelTable::qmf_split_kernel>, check_split, time_split},
    {"qmf_merge", differs<&KernelTable::qmf_merge_kernel>, check_merge, time_merge},
    {"qmf_float_merge", differs<&KernelTable::qmf_float_merge_kernel>, check_float_merge,
     time_float_merge},
    {"max_magnitude", differs<&KernelTable::max_magnitude_kernel>, check_magnitude, time_magnitude},
    {"imdct_band", differs<&KernelTable::imdct_band_kernel>, check_inverse, time_inverse},
    {"mdct_band", differs<&KernelTable::mdct_band_kernel>, check_forward, time_forward},
    {"float_to_pcm", differs<&KernelTable::float_to_pcm_kernel>, check_pcm, time_pcm},
    {"round_products", differs<&KernelTable::round_products_kernel>, check_rounding, time_rounding},
    {"overlap_band", differs<&KernelTable::overlap_band_kernel>, check_overlap, time_overlap},
    {"fft_stages", differs<&KernelTable::fft_stages_kernel>, check_fft_stages, time_fft_stages},
    {"spread_maskers", differs<&KernelTable::spread_maskers_kernel>, check_spreading,
     time_spreading},
    {"quantisation_noise", differs<&KernelTable::quantisation_noise_kernel>, check_noise,
     time_noise},
    {"quantise_limited", differs<&KernelTable::quantise_limited_kernel>, check_limited,
     time_limited},
};

struct Options {
  bool bench = false;
  uint32_t seed = 0;
};

bool parse(int argc, char** argv, Options& options) {
  // Each run without a seed thus tries new inputs; run_all() prints the number so that a failure
  // can be repeated with --seed.
  options.seed = static_cast<uint32_t>(std::random_device{}());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bench") {
      options.bench = true;
    } else if (arg.rfind("--seed=", 0) == 0) {
      // The 7 skips the length of "--seed=". Base 0 lets the prefix decide: 16 and 0x10 are the
      // same seed, and 010 is octal for 8. Text that is no number gives 0.
      options.seed = static_cast<uint32_t>(std::strtoul(arg.c_str() + 7, nullptr, 0));
    } else {
      std::fprintf(stderr, "usage: %s [--bench] [--seed=N]\n", argv[0]);
      return false;
    }
  }
  return true;
}

struct Tier {
  const char* name;
  // Holds the tier's own bit and those of all tiers below it, as a kernel table is built from the
  // whole set.
  uint32_t mask;
};

// The generic tier, then every tier this machine has, each with those below it.
std::vector<Tier> machine_tiers() {
  std::vector<Tier> tiers = {{"generic", 0}};
  const uint32_t available = detected_tiers();
  uint32_t mask = 0;
  for (const CpuTier& tier : CPU_TIERS) {
    // Stops at the first tier the machine lacks, even if a later bit is set, so each entry extends
    // the one before. With bits 1, 2 and 4 in the list and only 1 and 4 available, the masks are 0
    // and 1.
    if ((available & tier.bit) == 0) break;
    mask |= tier.bit;
    tiers.push_back({tier.name, mask});
  }
  return tiers;
}

int run_all(const Options& options) {
  std::printf("checkasm: seed %" PRIu32 "\n", options.seed);
  int32_t passed = 0;
  int32_t failed = 0;
  // The first pass compares the table for mask 0 with the generic one, so only slots where those
  // two differ are checked there.
  KernelTable below = GENERIC_KERNELS;
  uint32_t below_mask = 0;
  for (const Tier& tier : machine_tiers()) {
    const KernelTable table = detected_kernels(tier.mask);
    for (const Slot& slot : SLOTS) {
      // An inherited kernel was already checked at the tier that brought it in, so each is run
      // only where it first appears.
      if (!slot.differs(table, below)) continue;
      Run run;
      run.rng.seed(options.seed);
      // The mask is still 0 while the generic tier and the one after it run, so their checks get
      // null and compare with the generic form only.
      slot.check(run, table, below_mask == 0 ? nullptr : &below);
      const bool ok = run.failure.empty();
      ok ? ++passed : ++failed;
      std::printf(" %-15s %-8s %s%s%s\n", slot.name, tier.name, ok ? "OK" : "FAILED",
                  ok ? "" : ": ", run.failure.c_str());
      if (options.bench) {
        // One workload serves both timings, the generic one first, so the tested kernel starts on
        // buffers that the generic one has already written to.
        Workload workload(run);
        const double generic = slot.time(workload, GENERIC_KERNELS);
        const double tested = slot.time(workload, table);
        // The factor is generic time over tested time: 200 ns against 50 ns prints 4.00x, and
        // below 1 the kernel is slower.
        std::printf("   %10.1f ns  generic %10.1f ns  %5.2fx\n", tested, generic, generic / tested);
      }
    }
    // Moved on only after every slot has run, so that all slots of a tier are compared with the
    // same table.
    below = table;
    below_mask = tier.mask;
  }
  std::printf("checkasm: %d passed, %d failed\n", passed, failed);
  // Only failures count: a machine where no kernel differs from the generic ones reports 0 passed
  // and still succeeds.
  return failed == 0 ? 0 : 1;
}

}  // namespace
}  // namespace quartet

int main(int argc, char** argv) {
  quartet::Options options;
  // Exit status 2 marks a bad command line, apart from 1 for failed checks.
  if (!quartet::parse(argc, argv, options)) return 2;
  return quartet::run_all(options);
}
