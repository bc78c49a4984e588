// Random channels that the syntax allows, every field drawn within the range
// its width and conditions give it: the counter, the writer and the parser
// agree on each one, bit for bit and field for field, the channel fits the
// read limit, and the writer touches no byte beyond the bits it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "channel_syntax.h"
#include "decoder/channel_limits.h"
#include "decoder/parse_channel.h"
#include "encoder/bit_count.h"
#include "encoder/frame_writer.h"
#include "encoder_fixture.h"
#include "result.h"
#include "tables.h"

namespace quartet {
namespace {

using syntax::Field;
using syntax::largest;

// Lies outside the values a shape can fix (0, 1 or 3), so a fixed 0 is not mistaken for a free
// choice.
constexpr int32_t ANY = -1;
// Noise placed behind the writer's room; guarded_write compares it afterwards to find an overrun.
constexpr int32_t GUARD_BYTES = 16;

// How the records of one run lean. ANY draws the choice per record.
struct Shape {
  const char* name;
  uint32_t seed;
  int32_t records;
  int32_t joint_second;    // 0, 1 or ANY
  int32_t min_bands;       // 1..4
  int32_t max_groups;      // tonal groups drawn from 0..max_groups
  int32_t max_per_block;   // components per block, up to the pool's room
  int32_t top_lines;       // 0: anywhere in the block; else among its last top_lines lines
  int32_t tonal_mode;      // 0, 1, 3 or ANY
  int32_t spectral_set;    // 0, 1 or ANY
  int32_t min_subband_wl;  // subband word lengths drawn from here to the largest
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shape;
// without it, a failing parameter would be printed as raw bytes.
void PrintTo(const Shape& shape, std::ostream* os) { *os << shape.name; }

// The seed also names the test instance, so no two shapes may share one.
const Shape SHAPES[] = {
    {"any header, a few groups", 1, 800, ANY, 1, 3, 3, 0, ANY, ANY, 0},
    {"joint second channel, no tonal data", 2, 300, 1, 1, 0, 0, 0, ANY, ANY, 0},
    {"many groups filling the pool", 3, 600, ANY, 1, largest(Field::NUM_TONAL_GROUPS),
     MAX_BLOCK_COMPONENTS, 0, ANY, ANY, 0},
    {"components at the top of their blocks and the spectrum", 4, 600, ANY, 4, 8,
     MAX_BLOCK_COMPONENTS, 3, ANY, ANY, 0},
    {"fixed-length tables", 5, 400, ANY, 1, 6, 4, 0, 1, 1, 0},
    {"variable-length tables, every subband coded", 6, 400, ANY, 1, 6, 4, 0, 0, 0, 1},
    {"groups naming their table sets, long words", 7, 400, ANY, 2, 12, 5, 0,
     syntax::TONAL_MODE_PER_GROUP, ANY, 5},
};

// Draws the records of one run from a single generator seeded by the shape. Record n depends on
// all the draws before it, so adding or removing a draw changes every later record of the run. The
// shape is held by reference and must outlive the object.
class RandomChannel {
 public:
  RandomChannel(const Shape& shape, const CodecConfig* config)
      : shape_(shape), config_(config), rng_(shape.seed) {}

  // The noise comes first, so that the later steps overwrite just what the frame carries.
  // num_bands must be set before tonal(), which uses it to bound its loops over bands and blocks.
  void fill(ChannelState* r) {
    scribble(r);
    r->joint_second = choose(shape_.joint_second, 0, 1);
    r->weight_index = pick(0, largest(Field::WEIGHT_INDEX));
    for (int32_t& mode : r->band_modes) mode = pick(0, largest(Field::BAND_MODE));
    // The count starts at 1, so its top is one above the largest value of the field.
    r->num_bands = pick(shape_.min_bands, largest(Field::NUM_BANDS) + 1);
    for (int32_t b = 0; b < r->num_bands; ++b) gain_band(&r->gain[b]);
    tonal(r);
    subbands(r);
  }

 private:
  const Shape& shape_;
  const CodecConfig* config_;
  std::mt19937 rng_;

  int32_t pick(int32_t lo, int32_t hi) { return std::uniform_int_distribution<>(lo, hi)(rng_); }
  // A fixed choice takes nothing from the generator.
  int32_t choose(int32_t fixed, int32_t lo, int32_t hi) {
    return fixed != ANY ? fixed : pick(lo, hi);
  }
  // The range is symmetric about zero, which keeps out the most negative pattern of a width; the
  // fixed-length table set has no code for it.
  int32_t value(int32_t wl) { return pick(-WL_MAX[wl], WL_MAX[wl]); }

  // Whatever the frame does not carry holds noise, so that neither the writer
  // nor the counter can lean on it.
  void scribble(ChannelState* r) {
    for (GainBand& band : r->gain) {
      // Up to 100 points is far from a plausible count. It stays in place for a band at or above
      // num_bands, so code that visits such a band gives a wrong length or wrong bits.
      band.npoints = pick(0, 100);
      for (int32_t& v : band.location) v = pick(-100, 100);
    }
    for (TonalGroup& group : r->tonal_groups) {
      for (int32_t& used : group.band_used) used = pick(0, 1);
      for (int32_t& count : group.block_count) count = pick(0, 100);
    }
    for (TonalComponent& c : r->tonal_components) {
      for (int32_t& v : c.values) v = pick(-1000, 1000);
    }
    for (int32_t& wl : r->wl) wl = pick(-10, 10);
    for (int32_t& sf : r->sf_index) sf = pick(-100, 100);
    for (int32_t& line : r->qspectrum) line = pick(-1000, 1000);
  }

  // Points at increasing locations.
  void gain_band(GainBand* band) {
    // Shuffling all the locations and sorting the first npoints gives distinct, increasing ones
    // without redrawing. If the shuffle starts 5, 1, 3 and npoints is 3, the band gets 1, 3, 5.
    std::vector<int32_t> locations(largest(Field::LOCATION) + 1);
    std::iota(locations.begin(), locations.end(), 0);
    std::shuffle(locations.begin(), locations.end(), rng_);
    band->npoints = pick(0, largest(Field::NPOINTS));
    std::sort(locations.begin(), locations.begin() + band->npoints);
    for (int32_t k = 0; k < band->npoints; ++k) {
      band->location[k] = locations[k];
      band->level_code[k] = pick(0, largest(Field::LEVEL_CODE));
    }
  }

  int32_t table_mode() {
    if (shape_.tonal_mode != ANY) return shape_.tonal_mode;
    // Draws from one value fewer than the field holds and steps over the invalid one. With mode 2
    // invalid, the draws 0, 1 and 2 become 0, 1 and 3, all equally likely.
    const int32_t mode = pick(0, largest(Field::TONAL_TABLE_MODE) - 1);
    return mode >= syntax::TONAL_MODE_INVALID ? mode + 1 : mode;
  }

  // The groups' layout first, then the components, placed in the pool in a
  // shuffled order so that only the groups' indices link them to their blocks.
  void tonal(ChannelState* r) {
    r->num_tonal_groups = pick(0, shape_.max_groups);
    r->tonal_table_mode = table_mode();
    int32_t total = 0;
    for (int32_t g = 0; g < r->num_tonal_groups; ++g) {
      TonalGroup& group = r->tonal_groups[g];
      group.wl = pick(syntax::MIN_TONAL_WL, largest(Field::TONAL_WL));
      group.values_code = pick(0, largest(Field::VALUES_CODE));
      // Unless the groups name their own sets, the mode itself is the table set of each group. It
      // is stored in the group either way, because the comparison after parsing reads it there.
      group.table_set = r->tonal_table_mode == syntax::TONAL_MODE_PER_GROUP
                            ? pick(0, largest(Field::TONAL_TABLE_SET))
                            : r->tonal_table_mode;
      for (int32_t b = 0; b < r->num_bands; ++b) group.band_used[b] = pick(0, 1);
      for (int32_t k = 0; k < 4 * r->num_bands; ++k) {
        // A band has four blocks, so block 5 belongs to band 1. Blocks of an unused band keep
        // their noise counts, which must not enter the total.
        if (group.band_used[k / 4] == 0) continue;
        // The draw is capped by what is left of the pool. With room for two more and max_per_block
        // at 3 it is 0..2, and once the pool is full every later count is 0.
        group.block_count[k] =
            pick(0, std::min(shape_.max_per_block, MAX_TONAL_COMPONENTS - total));
        total += group.block_count[k];
      }
    }
    r->num_tonal_components = total;
    std::vector<int32_t> pool(total);
    std::iota(pool.begin(), pool.end(), 0);
    std::shuffle(pool.begin(), pool.end(), rng_);
    int32_t next = 0;
    // This walk must visit the same groups and blocks as the counting loop above, so that next
    // ends exactly at total and each pool entry belongs to one block.
    for (int32_t g = 0; g < r->num_tonal_groups; ++g) {
      TonalGroup& group = r->tonal_groups[g];
      for (int32_t k = 0; k < 4 * r->num_bands; ++k) {
        if (group.band_used[k / 4] == 0) continue;
        for (int32_t i = 0; i < group.block_count[k]; ++i) {
          // The index is stored before next moves on in the following line; both lines must use
          // the same pool entry.
          group.block_components[k][i] = pool[next];
          component(&r->tonal_components[pool[next++]], group, k);
        }
      }
    }
  }

  void component(TonalComponent* c, const TonalGroup& group, int32_t block) {
    const int32_t last = largest(Field::COMPONENT_POSITION);
    // With top_lines 3 the range is last - 2 to last, the final three lines of the block.
    const int32_t first = shape_.top_lines != 0 ? last + 1 - shape_.top_lines : 0;
    c->position = syntax::BLOCK_LINES * block + pick(first, last);
    c->sf_index = pick(0, largest(Field::COMPONENT_SF_INDEX));
    // The number of values depends on the position as well as on the code, so the position has to
    // be set first. Values past that number keep their noise.
    const int32_t lines = tonal_component_lines(group.values_code, c->position);
    for (int32_t i = 0; i < lines; ++i) c->values[i] = value(group.wl);
  }

  void subbands(ChannelState* r) {
    r->num_subbands = pick(1, largest(Field::NUM_SUBBANDS) + 1);
    r->spectral_table_set = choose(shape_.spectral_set, 0, largest(Field::SPECTRAL_TABLE_SET));
    for (int32_t j = 0; j < r->num_subbands; ++j) {
      const int32_t wl = pick(shape_.min_subband_wl, largest(Field::SUBBAND_WL));
      r->wl[j] = wl;
      // A subband of word length 0 carries neither a scale factor index nor lines, so both stay
      // noise and the later comparison skips them too.
      if (wl == 0) continue;
      r->sf_index[j] = pick(0, largest(Field::SUBBAND_SF_INDEX));
      const int32_t start = config_->subband_start[j];
      for (int32_t i = start; i < start + config_->subband_width[j]; ++i)
        r->qspectrum[i] = value(wl);
    }
  }
};

// The parser's record against the written one, in everything the frame carries.
void expect_same_carried_fields(const ChannelState& back, const ChannelState& r) {
  // Only the joint second channel carries these header fields; for the other kind the parsed
  // record still holds its fill pattern here. All four modes are compared, whatever num_bands is.
  if (r.joint_second == 1) {
    EXPECT_EQ(back.weight_index, r.weight_index);
    for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(back.band_modes[b], r.band_modes[b]) << "band " << b;
  }
  // Counts are asserted rather than expected, because they bound the loops that follow; after a
  // mismatch those would compare unrelated entries.
  ASSERT_EQ(back.num_bands, r.num_bands);
  for (int32_t b = 0; b < r.num_bands; ++b) {
    ASSERT_EQ(back.gain[b].npoints, r.gain[b].npoints) << "band " << b;
    for (int32_t k = 0; k < r.gain[b].npoints; ++k) {
      EXPECT_EQ(back.gain[b].level_code[k], r.gain[b].level_code[k]) << "band " << b;
      EXPECT_EQ(back.gain[b].location[k], r.gain[b].location[k]) << "band " << b;
    }
  }
  ASSERT_EQ(back.num_tonal_groups, r.num_tonal_groups);
  // Without groups the mode is not in the stream, so the parsed record has nothing to compare.
  if (r.num_tonal_groups != 0) {
    ASSERT_EQ(back.tonal_table_mode, r.tonal_table_mode);
  }
  ASSERT_EQ(back.num_tonal_components, r.num_tonal_components);
  for (int32_t g = 0; g < r.num_tonal_groups; ++g) {
    SCOPED_TRACE(testing::Message() << "group " << g);
    const TonalGroup& got = back.tonal_groups[g];
    const TonalGroup& want = r.tonal_groups[g];
    for (int32_t b = 0; b < r.num_bands; ++b) ASSERT_EQ(got.band_used[b], want.band_used[b]);
    ASSERT_EQ(got.values_code, want.values_code);
    ASSERT_EQ(got.wl, want.wl);
    ASSERT_EQ(got.table_set, want.table_set);
    for (int32_t k = 0; k < 4 * r.num_bands; ++k) {
      if (want.band_used[k / 4] == 0) continue;
      ASSERT_EQ(got.block_count[k], want.block_count[k]) << "block " << k;
      for (int32_t i = 0; i < want.block_count[k]; ++i) {
        // The written components lie shuffled in their pool and the parser may number its own
        // differently, so each side is followed through its own indices.
        const TonalComponent& a = back.tonal_components[got.block_components[k][i]];
        const TonalComponent& e = r.tonal_components[want.block_components[k][i]];
        EXPECT_EQ(a.sf_index, e.sf_index) << "block " << k;
        // Fatal, unlike the check above it, since the position decides how many values are
        // compared next.
        ASSERT_EQ(a.position, e.position) << "block " << k;
        for (int32_t v = 0; v < tonal_component_lines(want.values_code, e.position); ++v) {
          EXPECT_EQ(a.values[v], e.values[v]) << "block " << k << " value " << v;
        }
      }
    }
  }
  ASSERT_EQ(back.num_subbands, r.num_subbands);
  ASSERT_EQ(back.spectral_table_set, r.spectral_table_set);
  const CodecConfig* config = r.config;
  for (int32_t j = 0; j < r.num_subbands; ++j) {
    ASSERT_EQ(back.wl[j], r.wl[j]) << "subband " << j;
    if (r.wl[j] == 0) continue;
    EXPECT_EQ(back.sf_index[j], r.sf_index[j]) << "subband " << j;
    const int32_t start = config->subband_start[j];
    for (int32_t i = start; i < start + config->subband_width[j]; ++i) {
      ASSERT_EQ(back.qspectrum[i], r.qspectrum[i]) << "line " << i;
    }
  }
}

class ChannelSyntaxRandom : public ::testing::TestWithParam<Shape> {
 protected:
  test::CodingTables tables;
  // Separate from the generator of the records, so the number of noise bytes used does not alter
  // which records are drawn.
  std::mt19937 noise{GetParam().seed + 1000};

  std::vector<uint8_t> noise_bytes(std::size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(noise());
    return bytes;
  }

  // Writes with the given room into a buffer of noise. Returns the result and
  // checks that no byte past the room used is touched and that the bits after
  // the channel in its last byte are clear.
  int32_t guarded_write(ChannelState* r, int32_t limit_bits, std::vector<uint8_t>* out) {
    // Rounds up to whole bytes: a limit of 13 bits gives 2 bytes of room, with the guard bytes
    // behind them.
    const std::size_t room = static_cast<std::size_t>((limit_bits + 7) / 8);
    *out = noise_bytes(room + GUARD_BYTES);
    const std::vector<uint8_t> before = *out;
    const int32_t written = write_channel_data(r, out->data(), limit_bits);
    // After a refusal the writer may have left bits anywhere in its room, so only the guard bytes
    // must be unchanged. After a success the check begins right behind the last byte used.
    const std::size_t used =
        written == RC_FAIL ? room : static_cast<std::size_t>((written + 7) / 8);
    for (std::size_t i = used; i < out->size(); ++i) {
      EXPECT_EQ((*out)[i], before[i]) << "byte " << i << " of a channel of " << written << " bits";
    }
    // Bits fill a byte from the top. For 13 bits, used is 2 and 8 * 2 - 13 leaves 3 spare bits, so
    // the mask is 7. A channel that ends on a byte boundary has no spare bits to check.
    if (written > 0 && written % 8 != 0) {
      EXPECT_EQ((*out)[used - 1] & ((1 << (8 * used - written)) - 1), 0) << "after the last bit";
    }
    return written;
  }

  // Takes the counter's result as the reference, then writes with ample room, with exactly enough
  // and with one bit too few, and parses the exact copy back. A failed ASSERT leaves only this
  // function, so the calling loop has to look for failures itself.
  void check(ChannelState* r) {
    const int32_t bits = count_frame_bits(r);
    ASSERT_GT(bits, 0);
    ASSERT_LE(bits, MAX_CHANNEL_BITS);
    // Kept from before the write, as the writer gets a record it could modify.
    const int32_t components = r->num_tonal_components;

    std::vector<uint8_t> wide;
    ASSERT_EQ(guarded_write(r, MAX_CHANNEL_BITS, &wide), bits);
    EXPECT_EQ(r->num_tonal_components, components);
    std::vector<uint8_t> exact;
    ASSERT_EQ(guarded_write(r, bits, &exact), bits);
    const auto used = static_cast<std::ptrdiff_t>((bits + 7) / 8);
    // The room given must not influence the bits, so both writes have to agree over all the bytes
    // used.
    ASSERT_TRUE(std::equal(exact.begin(), exact.begin() + used, wide.begin()));
    std::vector<uint8_t> short_room;
    ASSERT_EQ(guarded_write(r, bits - 1, &short_room), RC_FAIL);

    // Exactly as much data as the parser may read, noise after the channel.
    std::vector<uint8_t> data = noise_bytes(CHANNEL_READ_BYTES);
    // Copies only the bytes of the channel. The noise behind them shows up a parser whose result
    // depends on what follows.
    std::copy(exact.begin(), exact.begin() + used, data.begin());
    auto back = tables.record();
    // A field the parser forgets to set then differs from the written one instead of matching by a
    // lucky zero. The config and joint_second are inputs of the parser, so they must be set after
    // the fill.
    std::memset(back.get(), 0x5A, sizeof(ChannelState));
    back->config = tables.config();
    back->joint_second = r->joint_second;
    ASSERT_EQ(parse_channel(back.get(), data.data()), bits);
    expect_same_carried_fields(*back, *r);
  }
};

TEST_P(ChannelSyntaxRandom, CounterWriterAndParserAgreeOnEveryRecord) {
  const Shape& shape = GetParam();
  // Lives outside the loop so that each record continues the sequence; created inside, it would
  // repeat the first record.
  RandomChannel random(shape, tables.config());
  for (int32_t n = 0; n < shape.records; ++n) {
    SCOPED_TRACE(testing::Message() << shape.name << ", record " << n);
    auto r = tables.record();
    random.fill(r.get());
    check(r.get());
    if (HasFailure()) break;  // one record's report is enough
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ChannelSyntaxRandom, ::testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& info) {
                           // Test names may hold only letters, digits and underscores, which rules
                           // out the shape names with their spaces and commas.
                           return "seed" + std::to_string(info.param.seed);
                         });

}  // namespace
}  // namespace quartet
