// A stream: a counted, runtime-owned buffer of 32-bit elements with an error
// state of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/brook_types.h"
#include "runtime/storage_pool.h"

namespace brook {

class Runtime;

// A copy whose shape the caller chooses, for reads and writes that do more
// or less than copy every element: the stream hands it the elements in
// blocks (a large stream's blocks on the worker pool, at the same time), and
// it stores into `to` whatever the caller wants of those elements of `from`,
// for example only some of them, or each one changed on its way.
class BlockCopier {
 public:
  // Elements [first, first + count) of the stream; `to` and `from` point at
  // element `first` of the destination and the source.
  virtual void copy(uint32_t* to, const uint32_t* from, size_t first, size_t count) const = 0;

 protected:
  ~BlockCopier() = default;
};

class StreamImpl {
 public:
  StreamImpl(const StreamImpl&) = delete;
  StreamImpl& operator=(const StreamImpl&) = delete;

  // Copies elementCount() elements from host memory into the stream. A null
  // address copies nothing and sets BR_ERROR_INVALID_PARAMETER with
  // "Stream Read : Stream can't read from a NULL pointer\n".
  void read(const void* host);
  // Copies every element of the stream out into host memory; a null address
  // sets the same code with "Stream Write : Stream can't write to a NULL pointer\n".
  void write(void* host);
  // The same, through the caller's copier. A read or write that fails (a
  // null address, or an injected fault in the testing runtime) copies
  // nothing, with or without a copier.
  void read(const void* host, const BlockCopier& copier);
  void write(void* host, const BlockCopier& copier);
  // Whether a write to `host` would copy rather than fail; asks without
  // changing anything.
  bool writableTo(const void* host) const;

  // A stream lives while it is referenced; the last unref deletes it.
  void ref();
  void unref();

  BRerror getErrorCode() const { return errorCode_; }
  // The text stays valid until the stream's error changes or the stream dies.
  const char* getErrorString() const { return errorText_.c_str(); }
  // The flag is accepted for interface compatibility and has no effect.
  void setErrorCode(BRerror code, bool propagate);
  void setErrorString(std::string_view text);
  // Sets code and text together; used by the runtime itself.
  void fail(BRerror code, std::string_view text);

  uint32_t rank() const { return rank_; }
  // Extent along dimension d: d = 0 is x (the columns), d = 1 is y (the rows).
  uint32_t extent(uint32_t d) const { return d < rank_ ? extents_[d] : 1; }
  size_t elementCount() const { return count_; }
  uint32_t* data() { return data_.get(); }
  const uint32_t* data() const { return data_.get(); }

  // Number given by the runtime at creation, counting from 1 per process;
  // lets tests name a stream.
  uint64_t serial() const { return serial_; }

 private:
  friend class Runtime;
  StreamImpl(uint32_t rank, const uint32_t* extents, size_t count,
             StreamStorage data, uint64_t serial);
  ~StreamImpl();

  std::atomic<int32_t> refs_{0};
  uint32_t rank_;
  uint32_t extents_[2] = {1, 1};
  size_t count_;
  StreamStorage data_;
  uint64_t serial_;
  BRerror errorCode_ = BR_NO_ERROR;
  std::string errorText_;
};

}  // namespace brook
