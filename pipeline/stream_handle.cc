/*
 * Forwards each operation of a handle to its stream and supplies fixed answers when there is none.
 * Copies are then skipped silently, so a caller learns of the missing stream only through
 * errorCode() or errorText().
 */
#include "pipeline/stream_handle.h"

#include "runtime/runtime.h"

StreamHandle StreamHandle::create(uint32_t rank, const uint32_t* extents) {
  const BRformat formats[] = {BR_FORMAT_INT_1};
  // The constructor takes the handle's reference, and a null result simply becomes an empty
  // handle.
  return StreamHandle(brook::Runtime::getInstance()->createStreamImpl(rank, extents, formats, 1));
}

// The stream itself answers a null host address (error 6 and its text).
void StreamHandle::read(const int32_t* host) {
  if (stream_ != nullptr) stream_->read(host);
}

void StreamHandle::write(int32_t* host) {
  if (stream_ != nullptr) stream_->write(host);
}

void StreamHandle::read(const int32_t* host, const brook::BlockCopier& copier) {
  if (stream_ != nullptr) stream_->read(host, copier);
}

void StreamHandle::write(int32_t* host, const brook::BlockCopier& copier) {
  if (stream_ != nullptr) stream_->write(host, copier);
}

int32_t StreamHandle::errorCode() const {
  return stream_ == nullptr ? BR_ERROR_INVALID_PARAMETER : stream_->getErrorCode();
}

const char* StreamHandle::errorText() const {
  return stream_ == nullptr ? "Invalid stream\n" : stream_->getErrorString();
}
