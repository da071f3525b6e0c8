// Coding, update and rescaling rules of the PPM context model.
#include "engine/storage/codecs/ppm_model.h"

#include <algorithm>
#include <cstring>

namespace qbx::ppm {
namespace {

// Binary probabilities are fractions of 1 << 14. A hit adds 1 << 7 less the mean and an escape
// subtracts the mean, so both constants shape the stream and cannot change on one side alone.
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kTotBits = kIntBits + kPeriodBits;
constexpr unsigned kInterval = 1u << kIntBits;
constexpr unsigned kBinScale = 1u << kTotBits;
constexpr unsigned kMaxFreq = 124;
// Two states fill one 12-byte allocation unit, which is why state counts are halved, rounding up,
// to get units.
constexpr std::uint32_t kStateSize = 6;

constexpr std::uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                          0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Rounded share of prob that one update moves: 8594 gives (8594 + 32) >> 7 = 67. The rounding
// holds a probability between 95 and 16352, so neither the symbol nor the escape ever loses its
// whole interval.
unsigned BinMean(unsigned prob) { return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

}  // namespace

// Fills the lookup tables that depend on nothing but the format; Restart leaves them alone. The
// ns_to_bs_index_ values are even and the flags are 0 or 8, so they can be added together as
// separate bits of a column number.
Model::Model() {
  ns_to_bs_index_[0] = 2 * 0;
  ns_to_bs_index_[1] = 2 * 1;
  std::fill(ns_to_bs_index_.begin() + 2, ns_to_bs_index_.begin() + 11, 2 * 2);
  std::fill(ns_to_bs_index_.begin() + 11, ns_to_bs_index_.end(), 2 * 3);
  unsigned i = 0;
  for (; i < 3; ++i) ns_to_index_[i] = static_cast<std::uint8_t>(i);
  // Each new value covers one entry more than the last: index 3 maps to 3, 4-5 to 4, 6-8 to 5. The
  // final run of 22 entries ends exactly at 255 with value 24, the last row of see_.
  for (unsigned m = i, k = 1, step = 1; i < 256; ++i) {
    ns_to_index_[i] = static_cast<std::uint8_t>(m);
    if (--k == 0) {
      k = ++step;
      ++m;
    }
  }
  std::fill(hb_to_flag_.begin(), hb_to_flag_.begin() + 0x40, 0);
  std::fill(hb_to_flag_.begin() + 0x40, hb_to_flag_.end(), 0x08);
  // At this shift UpdateSee does nothing, so the dummy entry never adapts.
  dummy_see_.shift = kPeriodBits;
}

bool Model::Start(int maxOrder, std::uint32_t memoryMB) {
  max_order_ = maxOrder;
  if (!mem_.Start(memoryMB)) return false;
  Restart();
  // Restart counts itself, so the first start must be taken back out of the counter.
  restarts_ = 0;
  return true;
}

void Model::SwapStates(std::uint32_t a, std::uint32_t b) {
  std::uint8_t tmp[kStateSize];
  std::memcpy(tmp, mem_.At(a), kStateSize);
  std::memcpy(mem_.At(a), mem_.At(b), kStateSize);
  std::memcpy(mem_.At(b), tmp, kStateSize);
}

void Model::CopyState(std::uint32_t to, std::uint32_t from) {
  std::memmove(mem_.At(to), mem_.At(from), kStateSize);
}

// Drops all that was learned and returns to a lone root context. Encoder and decoder reach it at
// the same symbol because their memory fills identically. All refs held from before are void
// afterwards, so callers return at once.
void Model::Restart() {
  ++restarts_;
  mem_.Reset();
  char_mask_.fill(0);
  esc_count_ = 1;
  // Coding resumes at order 0, so it is the full order short of the maximum.
  order_fall_ = max_order_;
  // A negative run length selects the upper half of the binary columns; order 5 starts at -6, and
  // orders from 12 up at -13.
  run_length_ = init_rl_ = -(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;

  const std::uint32_t root = mem_.AllocContext();
  min_context_ = max_context_ = root;
  SetSuffix(root, 0);
  SetNumStats(root, 256);
  // One count for each of the 256 symbols plus one for the escape.
  SetSummFreq(root, 256 + 1);
  const std::uint32_t stats = mem_.AllocUnits(256 / 2);
  found_state_ = stats;
  SetStats(root, stats);
  for (unsigned i = 0; i < 256; ++i) {
    const std::uint32_t s = stats + i * kStateSize;
    SetSymbol(s, i);
    SetFreq(s, 1);
    SetSuccessor(s, 0);
  }
  for (unsigned i = 0; i < 128; ++i)
    for (unsigned k = 0; k < 8; ++k)
      for (unsigned m = 0; m < 64; m += 8)
        bin_summ_[i][k + m] = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
  // An entry's estimate is summ >> shift, so row i starts at 5 * i + 10; row 0 holds 80 and yields
  // 10.
  for (unsigned i = 0; i < 25; ++i)
    for (auto& see : see_[i]) {
      see.shift = kPeriodBits - 4;
      see.summ = static_cast<std::uint16_t>((5 * i + 10) << see.shift);
      see.count = 4;
    }
}

// Unmasks every symbol by moving to a new generation number instead of clearing 256 marks. When
// the byte wraps to 0, old marks could match again, so the table is cleared and 0 is left to mean
// never masked.
void Model::NewMask() {
  if (++esc_count_ == 0) {
    char_mask_.fill(0);
    esc_count_ = 1;
  }
}

// Picks the adaptive probability that a one-state context predicts correctly. The row is the
// state's frequency less one; the column packs six bits: last success, size class of the suffix
// context (two bits), the high-symbol flags of the previous and the predicted symbol, and the sign
// of run_length_. The caller adapts the value through the returned reference.
std::uint16_t& Model::BinaryProbability() {
  const std::uint32_t s = OneState(min_context_);
  const std::uint32_t suffix = Suffix(min_context_);
  const unsigned freq = Freq(s);
  const unsigned suffixStats = suffix ? NumStats(suffix) : 0;
  if (freq == 0 || freq > 128 || suffixStats == 0 || suffixStats > 256)
    throw ModelError("binary context out of range");
  // found_state_ still names the previous symbol here, so it must not be replaced before this
  // call.
  hi_bits_flag_ = hb_to_flag_[Symbol(found_state_)];
  const unsigned column = prev_success_ + ns_to_bs_index_[suffixStats - 1] + hi_bits_flag_ +
                          2 * hb_to_flag_[Symbol(s)] +
                          ((static_cast<std::uint32_t>(run_length_) >> 26) & 0x20);
  return bin_summ_[freq - 1][column];
}

// Estimates the escape frequency for a context reached by escaping, from the number of unmasked
// symbols and three comparisons plus the high-symbol flag. It also takes one mean out of the
// entry; the caller puts the real total back if another escape follows. With summ 80 and shift 3
// it returns 10 and leaves 70; an escape with total 18 then makes it 88.
Model::See& Model::MakeEscFreq(unsigned numMasked, std::uint32_t& escFreq) {
  const unsigned ns = NumStats(min_context_);
  // A context with all 256 symbols gets a fixed escape frequency of 1 and an entry whose contents
  // are never used for an estimate.
  if (ns == 256) {
    escFreq = 1;
    return dummy_see_;
  }
  // At least 1, because EscapeToSuffix stops only at a context with more states than are masked.
  const unsigned diff = ns - numMasked;
  const std::uint32_t suffix = Suffix(min_context_);
  const int suffixStats = suffix ? static_cast<int>(NumStats(suffix)) : 0;
  See& see = see_[ns_to_index_[diff - 1]]
                 [(static_cast<int>(diff) < suffixStats - static_cast<int>(ns)) +
                  2 * (SummFreq(min_context_) < 11 * ns) + 4 * (numMasked > diff) + hi_bits_flag_];
  const unsigned r = see.summ >> see.shift;
  see.summ = static_cast<std::uint16_t>(see.summ - r);
  // Never 0, or the escape could not be coded.
  escFreq = r + (r == 0);
  return see;
}

// Slows adaptation as an entry matures. Doubling summ while shift grows by one keeps the estimate
// the same; the waits after the first 4 are 24, 48, 96 and 192 uses, and then shift stays at 7.
void Model::UpdateSee(See& see) {
  if (see.shift < kPeriodBits && --see.count == 0) {
    see.summ = static_cast<std::uint16_t>(see.summ + see.summ);
    see.count = static_cast<std::uint8_t>(3 << see.shift++);
  }
}

// Relies on a suffix context holding every symbol of its longer contexts. A one-state context is
// returned without comparing its symbol.
std::uint32_t Model::FindSymbol(std::uint32_t context, unsigned symbol) const {
  if (NumStats(context) == 1) return OneState(context);
  std::uint32_t s = Stats(context);
  for (unsigned i = NumStats(context); i; --i, s += kStateSize)
    if (Symbol(s) == symbol) return s;
  throw ModelError("symbol missing from its suffix context");
}

// The symbol was the first state, so no reordering is needed. Success is judged on the counts
// before they are raised: it means more than half of the sum.
void Model::Update1First() {
  const std::uint32_t s = found_state_;
  prev_success_ = 2 * Freq(s) > SummFreq(min_context_);
  run_length_ += static_cast<int>(prev_success_);
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  SetFreq(s, Freq(s) + 4);
  if (Freq(s) > kMaxFreq) Rescale();
  NextContext();
}

void Model::Update1() {
  std::uint32_t s = found_state_;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  // One swap per hit keeps frequent symbols near the front. The rescale test belongs inside the
  // branch; moving it out would change the stream.
  if (Freq(s) > Freq(s - kStateSize)) {
    SwapStates(s, s - kStateSize);
    found_state_ = s -= kStateSize;
    if (Freq(s) > kMaxFreq) Rescale();
  }
  NextContext();
}

void Model::Update2() {
  const std::uint32_t s = found_state_;
  SetFreq(s, Freq(s) + 4);
  SetSummFreq(min_context_, SummFreq(min_context_) + 4);
  if (Freq(s) > kMaxFreq) Rescale();
  // The symbol came after an escape, so the run of successful predictions starts over.
  run_length_ = init_rl_;
  NextContext();
}

void Model::UpdateBinary() {
  const std::uint32_t s = found_state_;
  // Stops at 128, the number of rows in bin_summ_.
  SetFreq(s, Freq(s) + (Freq(s) < 128 ? 1 : 0));
  prev_success_ = 1;
  ++run_length_;
  NextContext();
}

void Model::NextContext() {
  const std::uint32_t successor = Successor(found_state_);
  // At full order a successor above the text is a finished context, so coding moves there without
  // touching the model. Otherwise UpdateModel has to extend or link contexts first.
  if (order_fall_ == 0 && successor > mem_.Text()) {
    min_context_ = max_context_ = successor;
  } else {
    UpdateModel();
  }
}

// Halves the frequencies of min_context_ so they keep fitting a byte and recent data weighs more.
// The found state moves to the front, the others are re-sorted as they are halved, and
// found_state_ is set again at the end because states move.
void Model::Rescale() {
  const std::uint32_t stats = Stats(min_context_);
  std::uint32_t s = found_state_;
  {
    std::uint8_t tmp[kStateSize];
    std::memcpy(tmp, mem_.At(s), kStateSize);
    for (; s != stats; s -= kStateSize) CopyState(s, s - kStateSize);
    std::memcpy(mem_.At(s), tmp, kStateSize);
  }
  // What remains of the sum after all frequencies are subtracted is the escape share.
  int escFreq = static_cast<int>(SummFreq(min_context_)) - Freq(s);
  SetFreq(s, Freq(s) + 4);
  // Below full order halving rounds up, so a count of 1 survives; at full order it becomes 0 and
  // the symbol is dropped further down.
  const unsigned adder = order_fall_ != 0 ? 1 : 0;
  SetFreq(s, (Freq(s) + adder) >> 1);
  unsigned sumFreq = Freq(s);
  unsigned i = NumStats(min_context_) - 1;
  do {
    s += kStateSize;
    escFreq -= Freq(s);
    SetFreq(s, (Freq(s) + adder) >> 1);
    sumFreq += Freq(s);
    if (Freq(s) > Freq(s - kStateSize)) {
      std::uint8_t tmp[kStateSize];
      std::memcpy(tmp, mem_.At(s), kStateSize);
      std::uint32_t s1 = s;
      do {
        CopyState(s1, s1 - kStateSize);
        s1 -= kStateSize;
      } while (s1 != stats && tmp[1] > Freq(s1 - kStateSize));
      // tmp[1] is the frequency byte; the state is inserted behind those with an equal or higher
      // count.
      std::memcpy(mem_.At(s1), tmp, kStateSize);
    }
  } while (--i);

  if (Freq(s) == 0) {
    const unsigned numStats = NumStats(min_context_);
    unsigned zeros = 0;
    // Sorting left the zero counts at the tail, and the front state is always above 0, so the loop
    // ends. Each dropped symbol adds one to the escape share.
    do {
      ++zeros;
      s -= kStateSize;
    } while (Freq(s) == 0);
    escFreq += static_cast<int>(zeros);
    SetNumStats(min_context_, numStats - zeros);
    if (NumStats(min_context_) == 1) {
      // The survivor is saved first, because its table is freed and its new place overlaps the
      // context's sum and table ref. Its count is halved along with the escape share: 64 with
      // share 3 becomes 32 with share 1.
      std::uint8_t tmp[kStateSize];
      std::memcpy(tmp, mem_.At(stats), kStateSize);
      do {
        tmp[1] = static_cast<std::uint8_t>(tmp[1] - (tmp[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      mem_.FreeUnitsIndex(stats, mem_.UnitsToIndex((numStats + 1) >> 1));
      found_state_ = OneState(min_context_);
      std::memcpy(mem_.At(found_state_), tmp, kStateSize);
      return;
    }
    const unsigned n0 = (numStats + 1) >> 1;
    const unsigned n1 = (NumStats(min_context_) + 1) >> 1;
    // Five states need 3 units and four need 2; the table may move when it shrinks.
    if (n0 != n1) SetStats(min_context_, mem_.ShrinkUnits(stats, n0, n1));
  }
  // The escape share is halved rounding up, so 5 leaves 3.
  SetSummFreq(min_context_, sumFreq + static_cast<unsigned>(escFreq - (escFreq >> 1)));
  found_state_ = Stats(min_context_);
}

// Turns a text successor into real contexts. It climbs the suffix chain collecting states that
// share the text position, stops at the first one that already leads to a context, then builds
// one-state contexts from the shortest up, each the suffix of the next. Returns the longest one,
// or 0 when memory ran out. With skip the caller links found_state_ itself.
std::uint32_t Model::CreateSuccessors(bool skip) {
  std::uint32_t c = min_context_;
  const std::uint32_t upBranch = Successor(found_state_);
  const unsigned symbol = Symbol(found_state_);
  std::array<std::uint32_t, kMaxOrder + 1> ps;
  unsigned numPs = 0;
  if (!skip) ps[numPs++] = found_state_;
  while (Suffix(c)) {
    c = Suffix(c);
    const std::uint32_t s = FindSymbol(c, symbol);
    const std::uint32_t successor = Successor(s);
    if (successor != upBranch) {
      if (successor < mem_.UnitsStart()) throw ModelError("successor is not a context");
      c = successor;
      break;
    }
    if (numPs == ps.size()) throw ModelError("context chain too long");
    ps[numPs++] = s;
  }
  if (numPs == 0) return c;
  if (upBranch == 0 || upBranch >= mem_.UnitsStart()) throw ModelError("successor outside the text");

  // The text byte at the old successor is the symbol that followed, so it becomes the only state,
  // and its own successor is the next text position.
  const unsigned upSymbol = *mem_.At(upBranch);
  const std::uint32_t upSuccessor = upBranch + 1;
  unsigned upFreq;
  if (NumStats(c) == 1) {
    upFreq = Freq(OneState(c));
  } else {
    const std::uint32_t s = FindSymbol(c, upSymbol);
    // The new count reflects how strongly the shorter context predicts the symbol. With cf 6 and
    // s0 4 it is 1 + 23 / 8 = 3; with cf 2 and s0 8 it is 2, since 10 exceeds 8.
    const std::uint32_t cf = Freq(s) - 1u;
    const std::uint32_t s0 = SummFreq(c) - NumStats(c) - cf;
    if (2 * cf <= s0) {
      upFreq = 1 + (5 * cf > s0 ? 1 : 0);
    } else {
      if (s0 == 0) throw ModelError("empty escape share");
      upFreq = 1 + (2 * cf + 3 * s0 - 1) / (2 * s0);
    }
  }
  do {
    const std::uint32_t c1 = mem_.AllocContext();
    // Links made so far may be left as they are, since the caller restarts the model.
    if (!c1) return 0;
    SetNumStats(c1, 1);
    const std::uint32_t one = OneState(c1);
    SetSymbol(one, upSymbol);
    SetFreq(one, upFreq);
    SetSuccessor(one, upSuccessor);
    SetSuffix(c1, c);
    SetSuccessor(ps[--numPs], c1);
    c = c1;
  } while (numPs);
  return c;
}

// Learns the symbol in found_state_: raises its count in the next shorter context, records it in
// the text, adds it to every context that escaped, and picks the context for the next symbol. An
// allocation failure at any step ends in Restart.
void Model::UpdateModel() {
  const unsigned fsSymbol = Symbol(found_state_);
  const unsigned fsFreq = Freq(found_state_);
  std::uint32_t fsSuccessor = Successor(found_state_);

  if (fsFreq < kMaxFreq / 4 && Suffix(min_context_)) {
    const std::uint32_t pc = Suffix(min_context_);
    if (NumStats(pc) != 1) {
      std::uint32_t p = Stats(pc);
      if (Symbol(p) != fsSymbol) {
        p = FindSymbol(pc, fsSymbol);
        // Swapping before the count is raised needs only a tie, and the first state is excluded
        // above because it has no left neighbour.
        if (Freq(p) >= Freq(p - kStateSize)) {
          SwapStates(p, p - kStateSize);
          p -= kStateSize;
        }
      }
      if (Freq(p) < kMaxFreq - 9) {
        SetFreq(p, Freq(p) + 2);
        SetSummFreq(pc, SummFreq(pc) + 2);
      }
    } else {
      const std::uint32_t p = OneState(pc);
      if (Freq(p) < 32) SetFreq(p, Freq(p) + 1);
    }
  }

  // At full order nothing longer can be made, so the text successor is just replaced by a context.
  if (order_fall_ == 0) {
    const std::uint32_t c = CreateSuccessors(true);
    if (!c) {
      Restart();
      return;
    }
    min_context_ = max_context_ = c;
    SetSuccessor(found_state_, c);
    return;
  }

  std::uint32_t text = mem_.Text();
  *mem_.At(text) = static_cast<std::uint8_t>(fsSymbol);
  ++text;
  mem_.SetText(text);
  // The position after the symbol stands in as successor for the states added below, until a
  // context is needed there.
  std::uint32_t successor = text;
  // The text grows up towards the units; meeting them means memory is full.
  if (text >= mem_.UnitsStart()) {
    Restart();
    return;
  }

  if (fsSuccessor) {
    // A ref no higher than the text end is raw text and needs contexts built before it can be
    // entered.
    if (fsSuccessor <= successor) {
      const std::uint32_t cs = CreateSuccessors(false);
      if (!cs) {
        Restart();
        return;
      }
      fsSuccessor = cs;
    }
    // The next context is one order longer. On reaching full order the new states can point
    // straight at it, so the text byte just stored is taken back if such states are to be added.
    if (--order_fall_ == 0) {
      successor = fsSuccessor;
      mem_.SetText(mem_.Text() - (max_context_ != min_context_ ? 1 : 0));
    }
  } else {
    // Zero is the value Restart gives root states: the symbol has no successor yet, so it gets a
    // text position and coding stays in the current context.
    SetSuccessor(found_state_, successor);
    fsSuccessor = min_context_;
  }

  const unsigned ns = NumStats(min_context_);
  const std::uint32_t s0 = SummFreq(min_context_) - ns - (fsFreq - 1);
  // Visits the contexts that escaped, from the longest up to but not including the one that coded
  // the symbol, and appends the symbol to each.
  for (std::uint32_t c = max_context_; c != min_context_; c = Suffix(c)) {
    if (c == 0) throw ModelError("broken suffix chain");
    const unsigned ns1 = NumStats(c);
    if (ns1 != 1) {
      // An even count fills its units completely, so one more state needs another unit.
      if ((ns1 & 1) == 0) {
        const std::uint32_t stats = mem_.ExpandUnits(Stats(c), ns1 >> 1);
        if (!stats) {
          Restart();
          return;
        }
        SetStats(c, stats);
      }
      const unsigned sf = SummFreq(c);
      // Small contexts under a much larger one get a bigger sum, which favours escapes: 4 states
      // with sum 20 under 16 states gain 1 + 2 = 3.
      SetSummFreq(c, sf + (2 * ns1 < ns ? 1 : 0) +
                         2 * ((4 * ns1 <= ns ? 1 : 0) & (sf <= 8 * ns1 ? 1 : 0)));
    } else {
      const std::uint32_t stats = mem_.AllocUnits(1);
      if (!stats) {
        Restart();
        return;
      }
      // The copy must come before SetStats, whose ref overwrites part of the state held in place.
      CopyState(stats, OneState(c));
      SetStats(c, stats);
      const unsigned freq = Freq(stats);
      SetFreq(stats, freq < kMaxFreq / 4 - 1 ? freq * 2 : kMaxFreq - 4);
      SetSummFreq(c, Freq(stats) + init_esc_ + (ns > 3 ? 1 : 0));
    }
    // Scales the symbol's count from the coding context to this one. With fsFreq 5, s0 20 and a
    // sum of 14, cf is 200 and sf 34; 200 is below 204, so the new state gets 1 + 1 + 1 = 3. The
    // higher branch gives 4 to 7.
    std::uint32_t cf = 2 * fsFreq * (SummFreq(c) + 6);
    const std::uint32_t sf = s0 + SummFreq(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + cf);
    }
    const std::uint32_t s = Stats(c) + ns1 * kStateSize;
    SetSuccessor(s, successor);
    SetSymbol(s, fsSymbol);
    SetFreq(s, cf);
    SetNumStats(c, ns1 + 1);
  }
  max_context_ = min_context_ = fsSuccessor;
}

bool Model::EscapeToSuffix() {
  do {
    // Skipped levels count too, so order_fall_ stays the distance from full order. A suffix with
    // as many states as are masked offers nothing new.
    ++order_fall_;
    const std::uint32_t suffix = Suffix(min_context_);
    if (!suffix) return false;
    min_context_ = suffix;
  } while (NumStats(min_context_) == num_masked_);
  if (NumStats(min_context_) < num_masked_) {
    throw ModelError("suffix context smaller than its child");
  }
  return true;
}

// Tries the current context, then escapes to shorter ones until the symbol is found. An end mark
// matches no state, so it escapes from each context through the root. Every model change here must
// have its twin in DecodeSymbol, in the same order.
void Model::EncodeSymbol(RangeEncoder& rc, int symbol) {
  NewMask();
  if (NumStats(min_context_) != 1) {
    std::uint32_t s = Stats(min_context_);
    const unsigned summ = SummFreq(min_context_);
    if (Symbol(s) == symbol) {
      rc.Encode(0, Freq(s), summ);
      found_state_ = s;
      Update1First();
      return;
    }
    prev_success_ = 0;
    unsigned sum = Freq(s);
    unsigned i = NumStats(min_context_) - 1;
    do {
      s += kStateSize;
      if (Symbol(s) == symbol) {
        rc.Encode(sum, Freq(s), summ);
        found_state_ = s;
        Update1();
        return;
      }
      sum += Freq(s);
    } while (--i);
    hi_bits_flag_ = hb_to_flag_[Symbol(found_state_)];
    num_masked_ = NumStats(min_context_);
    for (std::uint32_t m = Stats(min_context_); m <= s; m += kStateSize) Mask(Symbol(m));
    // The escape takes what the frequencies leave of the sum, which must not be empty.
    if (sum >= summ) throw ModelError("no room for the escape");
    rc.Encode(sum, summ - sum, summ);
  } else {
    std::uint16_t& bs = BinaryProbability();
    const std::uint32_t s = OneState(min_context_);
    if (Symbol(s) == symbol) {
      rc.EncodeShift(0, bs, kTotBits);
      // Adapts only after coding, as the decoder knows only the old value when it reads the
      // interval.
      bs = static_cast<std::uint16_t>(bs + kInterval - BinMean(bs));
      found_state_ = s;
      UpdateBinary();
      return;
    }
    rc.EncodeShift(bs, kBinScale - bs, kTotBits);
    bs = static_cast<std::uint16_t>(bs - BinMean(bs));
    // Kept for UpdateModel, which uses it as the escape share when a one-state context grows to
    // two.
    init_esc_ = kExpEscape[bs >> 10];
    num_masked_ = 1;
    Mask(Symbol(s));
    prev_success_ = 0;
  }
  for (;;) {
    if (!EscapeToSuffix()) {
      if (symbol >= 0) throw ModelError("symbol missing from the root context");
      return;
    }
    const unsigned ns = NumStats(min_context_);
    std::uint32_t escFreq;
    See& see = MakeEscFreq(num_masked_, escFreq);
    unsigned left = ns - num_masked_;
    std::uint32_t s = Stats(min_context_);
    const std::uint32_t end = s + ns * kStateSize;
    std::uint32_t sum = 0, low = 0, found = 0;
    for (; left; s += kStateSize) {
      if (s == end) throw ModelError("masked symbols missing from the suffix context");
      const unsigned cur = Symbol(s);
      if (Masked(cur)) continue;
      if (cur == static_cast<unsigned>(symbol) && symbol >= 0) {
        found = s;
        low = sum;
      } else if (!found) {
        // Masking stops once the symbol is found, as no later context will be searched. If it is
        // not found, every symbol here ends up masked for the next one.
        Mask(cur);
      }
      // The scan runs on past the found state because the coder needs the total of all unmasked
      // counts.
      sum += Freq(s);
      --left;
    }
    if (found) {
      rc.Encode(low, Freq(found), sum + escFreq);
      UpdateSee(see);
      found_state_ = found;
      Update2();
      return;
    }
    rc.Encode(sum, escFreq, sum + escFreq);
    see.summ = static_cast<std::uint16_t>(see.summ + sum + escFreq);
    num_masked_ = ns;
  }
}

// Mirrors EncodeSymbol: reads a position within the total, finds the state whose interval holds
// it, removes that interval from the coder, then makes the same update. The symbol is saved before
// each update, which can move states or restart the model.
int Model::DecodeSymbol(RangeDecoder& rc) {
  NewMask();
  if (NumStats(min_context_) != 1) {
    std::uint32_t s = Stats(min_context_);
    const unsigned summ = SummFreq(min_context_);
    const std::uint32_t count = rc.GetThreshold(summ);
    std::uint32_t hiCnt = Freq(s);
    if (count < hiCnt) {
      rc.Decode(0, hiCnt);
      const int symbol = Symbol(s);
      found_state_ = s;
      Update1First();
      return symbol;
    }
    prev_success_ = 0;
    unsigned i = NumStats(min_context_) - 1;
    bool escaped = false;
    for (;;) {
      s += kStateSize;
      hiCnt += Freq(s);
      if (hiCnt > count) break;
      if (--i == 0) {
        escaped = true;
        break;
      }
    }
    if (!escaped) {
      rc.Decode(hiCnt - Freq(s), Freq(s));
      const int symbol = Symbol(s);
      found_state_ = s;
      Update1();
      return symbol;
    }
    hi_bits_flag_ = hb_to_flag_[Symbol(found_state_)];
    num_masked_ = NumStats(min_context_);
    for (std::uint32_t m = Stats(min_context_); m <= s; m += kStateSize) Mask(Symbol(m));
    if (hiCnt >= summ) throw ModelError("no room for the escape");
    rc.Decode(hiCnt, summ - hiCnt);
  } else {
    std::uint16_t& bs = BinaryProbability();
    const std::uint32_t s = OneState(min_context_);
    if (rc.GetThresholdShift(kTotBits) < bs) {
      rc.Decode(0, bs);
      bs = static_cast<std::uint16_t>(bs + kInterval - BinMean(bs));
      const int symbol = Symbol(s);
      found_state_ = s;
      UpdateBinary();
      return symbol;
    }
    rc.Decode(bs, kBinScale - bs);
    bs = static_cast<std::uint16_t>(bs - BinMean(bs));
    init_esc_ = kExpEscape[bs >> 10];
    num_masked_ = 1;
    Mask(Symbol(s));
    prev_success_ = 0;
  }
  std::array<std::uint32_t, 256> ps;
  for (;;) {
    // An escape from the root is the end of data.
    if (!EscapeToSuffix()) return -1;
    const unsigned ns = NumStats(min_context_);
    std::uint32_t escFreq;
    See& see = MakeEscFreq(num_masked_, escFreq);
    const unsigned want = ns - num_masked_;
    unsigned n = 0;
    std::uint32_t hiCnt = 0;
    std::uint32_t s = Stats(min_context_);
    const std::uint32_t end = s + ns * kStateSize;
    for (; n < want; s += kStateSize) {
      if (s == end) throw ModelError("masked symbols missing from the suffix context");
      if (Masked(Symbol(s))) continue;
      hiCnt += Freq(s);
      ps[n++] = s;
    }
    const std::uint32_t total = hiCnt + escFreq;
    const std::uint32_t count = rc.GetThreshold(total);
    if (count < hiCnt) {
      // With unmasked counts 4, 2, 3 and position 5, the sums 4 and 6 select the second state,
      // whose interval starts at 4.
      std::uint32_t acc = 0;
      unsigned k = 0;
      while ((acc += Freq(ps[k])) <= count) ++k;
      const std::uint32_t found = ps[k];
      rc.Decode(acc - Freq(found), Freq(found));
      UpdateSee(see);
      const int symbol = Symbol(found);
      found_state_ = found;
      Update2();
      return symbol;
    }
    rc.Decode(hiCnt, escFreq);
    see.summ = static_cast<std::uint16_t>(see.summ + total);
    // Marks are set only once the escape is certain, giving the same mask the encoder has after
    // its escape.
    for (unsigned k = 0; k < n; ++k) Mask(Symbol(ps[k]));
    num_masked_ = ns;
  }
}

}  // namespace qbx::ppm
