// The vector core shared by both passes' fast CPU forms. A chunk is a block
// of outputs that all read one plain source row each: output (j, k) is the
// window mean of source row firstRow + j around column firstColumn + k, and
// it is stored at outputRuns[k][j]. Both passes are this operation, because
// each pass reads along the rows of its source and writes along the columns
// of its output.
#pragma once

#include <cstdint>

namespace kernels::fast {

// Taps on each side of the centre that the fast forms handle.
inline constexpr int32_t kMaxReach = 1024;
// Source columns (output runs) one chunk covers at most.
inline constexpr int32_t kChunkColumns = 128;

enum class PassKind {
  Horizontal,  // alpha kept, channels the window means
  Vertical,    // mixed with the fill colour, opaque; keyed-out centres give 0
};

// What stays the same over one range-worker call.
struct PassSetup {
  PassKind kind;
  const uint32_t* source;  // row-major, `columns` elements per row
  int32_t rows, columns;   // windows are clipped to [0, columns - 1]
  int32_t radius;          // 0 <= radius; the window spans radius taps each side
  int32_t reach;           // min(radius, columns - 1): taps that can be inside
  // Weights of taps t = 0 .. 2·reach (offset t − reach), in pairs: entry q
  // holds taps 2q and 2q + 1 as two 16-bit halves, low tap in the low half.
  // Each weight is split as low + 65536·high with both halves signed 16-bit;
  // `pairsHigh` is null when every high half is 0.
  const uint32_t* pairsLow;
  const uint32_t* pairsHigh;
  // prefix[t] = the wrapping sum of taps 0 .. t − 1 (2·reach + 2 entries).
  const uint32_t* prefix;
  // Every weight the windows can reach is >= 0 and 255 times their sum
  // stays below 2^31: channel sums are then exact, never negative, and a
  // whole window's mean lies in 0 .. 255.
  bool nonNegativeSums;
  uint32_t fillColor;  // vertical pass
  int32_t mix;         // vertical pass
  // The output is read again soon, while it is still in cache: it is
  // stored with ordinary stores, which keep it there, instead of streaming
  // stores, which send it to memory.
  bool outputReadSoon;
};

// Room for the widest vectors of any target.
inline constexpr int32_t kMaxLanes = 16;
// Output rows computed before they are stored. 64 words make four cache
// lines of each output run; taller tiles measured faster for the second
// pass, whose runs are 15 KiB apart on a 4K frame.
inline constexpr int32_t kTileRows = 64;
// Source words one row of a chunk reads, with room for whole vectors.
inline constexpr int32_t kRowWords = kChunkColumns + 2 * kMaxReach + 4 * kMaxLanes;

// The vector core's working memory, about 70 KiB: one per thread, kept for
// the thread's life rather than on its stack, since the JVM's threads and
// the pool's may have small stacks.
struct ChunkScratch {
  alignas(64) uint32_t row[kRowWords];
  alignas(64) uint32_t red[kRowWords];
  alignas(64) uint32_t green[kRowWords];
  alignas(64) uint32_t blue[kRowWords];
  alignas(64) uint32_t tile[kTileRows][kChunkColumns];
};

// The calling thread's scratch; throws std::bad_alloc when the first one
// cannot be made.
ChunkScratch& threadChunkScratch();

struct Chunk {
  // Source rows firstRow .. firstRow + rowCount − 1, all inside the source.
  int32_t firstRow, rowCount;
  // Source columns firstColumn .. firstColumn + columnCount − 1, all inside;
  // columnCount <= kChunkColumns.
  int32_t firstColumn, columnCount;
  // outputRuns[k]: the rowCount consecutive output words of column
  // firstColumn + k.
  uint32_t* const* outputRuns;
};

// x / 1000 for 0 <= x <= 255000 (a mix of a window mean and a fill channel
// with the mix in 0 .. 1000), exact over that range: one 32-bit multiply
// instead of a full division. The vector code uses the same constants.
inline constexpr uint32_t kThousandthShiftIn = 3, kThousandthMultiplier = 33555, kThousandthShiftOut = 22;
constexpr uint32_t smallThousandth(uint32_t x) {
  return ((x >> kThousandthShiftIn) * kThousandthMultiplier) >> kThousandthShiftOut;
}

// Computes the chunk with the best vector instructions the machine has.
void computeChunk(const PassSetup& setup, const Chunk& chunk);

}  // namespace kernels::fast
