#include "runtime/cpu/tiled_runs.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/cpu/cpu_backend.h"
#include "runtime/cpu/cpu_binding.h"
#include "runtime/stream_impl.h"
#include "runtime/worker_pool.h"

namespace brook {
namespace {

// A band's buffer holds whole rows of the producer's output, at most this
// many bytes of them (rows longer than that go the plain way) ...
constexpr size_t kMaxBandBytes = size_t{2} << 20;
// ... and at most this many rows: enough for the workers' vectors, few
// enough that a band is a small share of the work.
constexpr int64_t kMaxBandRows = 64;
// A band is cut across into tiles whose words the consumer reads, together
// with the producer's source words they are made of, stay in a core's own
// second-level cache (1 MiB here): about a quarter of it each.
constexpr size_t kTileBytes = size_t{256} << 10;
// Enough tiles to share out: each thread should get several.
constexpr int64_t kTilesPerThread = 4;
// Pairs this small stay on the calling thread, as plain runs do.
constexpr size_t kGrain = 65536;

struct Interval {
  int64_t begin = 0, end = 0;
  int64_t size() const { return end > begin ? end - begin : 0; }
};

Interval clipped(Interval a, int64_t lo, int64_t hi) { return {std::max(a.begin, lo), std::min(a.end, hi)}; }

// Consecutive pieces of `length` of an interval.
struct Pieces {
  Interval whole;
  int64_t length = 1;
  int64_t count() const { return (whole.size() + length - 1) / length; }
  Interval operator[](int64_t piece) const {
    const int64_t first = whole.begin + piece * length;
    return {first, std::min(whole.end, first + length)};
  }
};

int64_t roundedDown(int64_t n, int64_t quantum) { return n >= quantum ? n / quantum * quantum : n; }

// The pair's geometry. The consumer's domain is cut into bands along the
// coordinate that the producer's rows follow, and each band across into
// tiles: a tile reads the producer's output in the band's rows (widened by
// the row margin) and, in them, the tile's columns widened by the column
// margin, which neighbouring tiles compute again.
struct Tiles {
  Pieces along, across;
  uint32_t rowMargin = 0;
  int64_t columnMargin = -1;  // -1: any column
  uint32_t rows = 0, rowLength = 0;  // the producer's output stream

  int64_t count() const { return along.count() * across.count(); }
  // The producer-output rows that band reads.
  Interval rowsOf(int64_t band) const {
    const Interval a = along[band];
    return clipped({a.begin - rowMargin, a.end + int64_t{rowMargin}}, 0, rows);
  }
  // The producer-output columns that tile `piece` of a band reads.
  Interval columnsOf(int64_t piece) const {
    if (columnMargin < 0) return {0, rowLength};
    const Interval a = across[piece];
    return clipped({a.begin - columnMargin, a.end + columnMargin}, 0, rowLength);
  }
  size_t bufferWords() const {
    return static_cast<size_t>(std::min<int64_t>(along.length + 2 * int64_t{rowMargin}, rows)) * rowLength;
  }
};

Tiles tilesOf(const RunPlan& producer, const RunPlan& consumer, const Footprint& footprint) {
  const RunDomain& d = consumer.domain;
  Tiles tiles;
  tiles.rows = producer.output->extent(1);
  tiles.rowLength = producer.output->extent(0);
  tiles.rowMargin = footprint.rowMargin;
  const Interval xs{d.x, int64_t{d.x} + d.width}, ys{d.y, int64_t{d.y} + d.height};
  tiles.along.whole = footprint.rowsFollowX ? xs : ys;
  tiles.across.whole = footprint.rowsFollowX ? ys : xs;
  const bool anyColumn = footprint.columnMargin == Footprint::kAnyColumn ||
                         int64_t{footprint.columnMargin} >= tiles.rowLength;
  tiles.columnMargin = anyColumn ? -1 : int64_t{footprint.columnMargin};

  const int64_t threads = std::max(1, tbb::this_task_arena::max_concurrency());
  const size_t rowBytes = size_t{tiles.rowLength} * sizeof(uint32_t);
  const int64_t fit =
      static_cast<int64_t>(kMaxBandBytes / std::max<size_t>(rowBytes, 1)) - 2 * int64_t{tiles.rowMargin};
  const int64_t shared = roundedDown(tiles.along.whole.size() / (kTilesPerThread * threads), kRowQuantum);
  const int64_t bandLength = std::min(roundedDown(fit, kRowQuantum), std::max<int64_t>(shared, kRowQuantum));
  tiles.along.length = std::clamp<int64_t>(bandLength, 1, kMaxBandRows);

  // Across: as long as keeps a tile's words within kTileBytes, but never
  // so short that the recomputed margins outweigh the tile.
  tiles.across.length = std::max<int64_t>(tiles.across.whole.size(), 1);
  if (!anyColumn) {
    const int64_t bufferRows = std::min<int64_t>(tiles.along.length + 2 * int64_t{tiles.rowMargin}, tiles.rows);
    const int64_t words = static_cast<int64_t>(kTileBytes / sizeof(uint32_t)) / std::max<int64_t>(bufferRows, 1);
    const int64_t length = roundedDown(std::max(words - 2 * tiles.columnMargin, 8 * tiles.columnMargin), kRowQuantum);
    tiles.across.length = std::clamp<int64_t>(length, 1, tiles.across.length);
  }
  return tiles;
}

bool readsStream(const RunPlan& plan, const StreamImpl* stream) {
  return std::any_of(plan.arguments.begin(), plan.arguments.end(), [&](const RunArgument& a) {
    return a.kind == RunArgument::Kind::Gather && a.stream == stream;
  });
}

// Rows of a band buffer start on cache lines where the row length lets
// them, as the streams' rows do: the workers' stores then split no line.
constexpr std::align_val_t kLine{64};

struct AlignedDelete {
  void operator()(uint32_t* words) const { ::operator delete[](words, kLine); }
};

// The calling thread's band buffer, kept like the workers' scratch and
// grown when a tile needs more. Kept in the pool's per-thread table rather
// than in a thread_local, so that the buffers go at exit.
uint32_t* threadBandBuffer(size_t words) {
  struct Buffer {
    std::unique_ptr<uint32_t[], AlignedDelete> words;
    size_t size = 0;
  };
  static tbb::enumerable_thread_specific<Buffer> buffers;
  Buffer& buffer = buffers.local();
  if (buffer.size < words) {
    buffer.words.reset();
    buffer.size = 0;
    // Zeroed once: the workers may read whole vectors past the words a
    // tile fills (words whose weight is 0), and those stay defined.
    buffer.words.reset(new (kLine) uint32_t[words]());
    buffer.size = words;
  }
  return buffer.words.get();
}

void copyColumns(uint32_t* to, const uint32_t* from, int64_t first, int64_t end) {
  if (first < end) std::memcpy(to + first, from + first, static_cast<size_t>(end - first) * sizeof(uint32_t));
}

class TiledPair {
 public:
  TiledPair(CpuRangeWorker producerWorker, const RunPlan& producer, CpuRangeWorker consumerWorker,
            const RunPlan& consumer, const Tiles& tiles, uint32_t* consumerBase, bool rowsFollowX)
      : producerWorker_(producerWorker),
        producer_(producer),
        consumerWorker_(consumerWorker),
        consumer_(consumer),
        tiles_(tiles),
        consumerOutput_(cpu::wholeStream(*consumer.output, consumerBase != nullptr ? consumerBase
                                                                                   : consumer.output->data())),
        rowsFollowX_(rowsFollowX) {}

  void runTile(int64_t tile) const {
    const int64_t band = tile / tiles_.across.count(), piece = tile % tiles_.across.count();
    const Interval rows = tiles_.rowsOf(band);
    const Interval columns = tiles_.columnsOf(piece);
    const cpu::StreamRows buffer{threadBandBuffer(tiles_.bufferWords()), static_cast<uint32_t>(rows.begin),
                                 static_cast<uint32_t>(rows.size()), tiles_.rowLength};
    const RunDomain& p = producer_.domain;
    const Interval producedRows = clipped({p.y, int64_t{p.y} + p.height}, rows.begin, rows.end);
    const Interval producedColumns = clipped({p.x, int64_t{p.x} + p.width}, columns.begin, columns.end);
    fillFromStream(buffer, rows, columns, producedRows, producedColumns);
    if (producedRows.size() > 0 && producedColumns.size() > 0) {
      cpu::BoundArguments arguments(producer_, buffer);
      const RunDomain part{static_cast<uint32_t>(producedColumns.begin), static_cast<uint32_t>(producedRows.begin),
                           static_cast<uint32_t>(producedColumns.size()), static_cast<uint32_t>(producedRows.size())};
      cpu::callWorker(producerWorker_, arguments, part, 0, static_cast<int32_t>(part.count()), true);
    }
    cpu::BoundArguments arguments(consumer_, consumerOutput_, producer_.output, buffer);
    const Interval along = tiles_.along[band], across = tiles_.across[piece];
    const auto a0 = static_cast<uint32_t>(along.begin), aN = static_cast<uint32_t>(along.size());
    const auto c0 = static_cast<uint32_t>(across.begin), cN = static_cast<uint32_t>(across.size());
    const RunDomain part = rowsFollowX_ ? RunDomain{a0, c0, aN, cN} : RunDomain{c0, a0, cN, aN};
    cpu::callWorker(consumerWorker_, arguments, part, 0, static_cast<int32_t>(part.count()));
  }

 private:
  // The words the consumer reads that the producer does not compute are the
  // stream's, as they would be after a plain run of the producer.
  void fillFromStream(const cpu::StreamRows& buffer, Interval rows, Interval columns, Interval producedRows,
                      Interval producedColumns) const {
    const uint32_t* stream = producer_.output->data();
    for (int64_t row = rows.begin; row < rows.end; ++row) {
      uint32_t* to = buffer.base + static_cast<size_t>(row - rows.begin) * buffer.rowLength;
      const uint32_t* from = stream + static_cast<size_t>(row) * buffer.rowLength;
      if (row >= producedRows.begin && row < producedRows.end && producedColumns.size() > 0) {
        copyColumns(to, from, columns.begin, producedColumns.begin);
        copyColumns(to, from, producedColumns.end, columns.end);
      } else {
        copyColumns(to, from, columns.begin, columns.end);
      }
    }
  }

  CpuRangeWorker producerWorker_;
  const RunPlan& producer_;
  CpuRangeWorker consumerWorker_;
  const RunPlan& consumer_;
  const Tiles& tiles_;
  cpu::StreamRows consumerOutput_;
  bool rowsFollowX_;
};

}  // namespace

bool tiledRunFits(const RunPlan& producer, const RunPlan& consumer, const Footprint& footprint,
                  const uint32_t* consumerBase) {
  const StreamImpl* intermediate = producer.output;
  if (intermediate->rank() != 2 || !readsStream(consumer, intermediate)) return false;
  if (readsStream(producer, producer.output) || readsStream(consumer, consumer.output)) return false;
  if (consumer.output == intermediate) return false;
  if (consumerBase == nullptr && readsStream(producer, consumer.output)) return false;
  const Tiles tiles = tilesOf(producer, consumer, footprint);
  if (tiles.along.whole.begin < 0 || tiles.along.whole.end > int64_t{tiles.rows}) return false;
  return tiles.bufferWords() * sizeof(uint32_t) <= kMaxBandBytes;
}

void runTiledOnCpu(CpuRangeWorker producerWorker, const RunPlan& producer, CpuRangeWorker consumerWorker,
                   const RunPlan& consumer, const Footprint& footprint, uint32_t* consumerBase) {
  const Tiles tiles = tilesOf(producer, consumer, footprint);
  const TiledPair pair(producerWorker, producer, consumerWorker, consumer, tiles, consumerBase,
                       footprint.rowsFollowX);
  const int64_t count = tiles.count();
  if (producer.domain.count() <= kGrain && consumer.domain.count() <= kGrain) {
    for (int64_t tile = 0; tile < count; ++tile) pair.runTile(tile);
    return;
  }
  // One task per tile, taken dynamically, as the plain runs' ranges are.
  parallelRanges(
      int64_t{0}, count, int64_t{1},
      [&](int64_t first, int64_t end) {
        for (int64_t tile = first; tile < end; ++tile) pair.runTile(tile);
      },
      tbb::simple_partitioner());
}

}  // namespace brook
