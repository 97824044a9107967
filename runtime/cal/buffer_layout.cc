/*
 * Computes how a stream's elements are arranged in buffer rows, either as they are or folded at a
 * maximum length.
 */
#include "runtime/cal/buffer_layout.h"

#include "runtime/stream_impl.h"

namespace brook {

BufferLayout logicalLayout(const StreamImpl& stream) {
  BufferLayout layout;
  layout.columns = stream.extent(0);
  layout.rows = stream.extent(1);
  layout.rowLength = layout.columns;
  layout.bufferRows = layout.rows;
  return layout;
}

BufferLayout foldableLayout(const StreamImpl& stream, uint32_t maxRowLength) {
  BufferLayout layout = logicalLayout(stream);
  if (layout.columns <= maxRowLength) return layout;
  layout.folded = true;
  layout.rowLength = maxRowLength;
  // The product is 64-bit so that it cannot wrap. With 10 columns, 3 rows and a maximum of 8, 30
  // elements need 4 buffer rows.
  const uint64_t count = uint64_t{layout.columns} * layout.rows;
  layout.bufferRows = static_cast<uint32_t>((count + maxRowLength - 1) / maxRowLength);
  return layout;
}

}  // namespace brook
