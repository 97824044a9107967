#include "pipeline/stream_handle.h"

#include "runtime/runtime.h"

StreamHandle StreamHandle::create(uint32_t rank, const uint32_t* extents) {
  const BRformat formats[] = {BR_FORMAT_INT_1};
  return StreamHandle(brook::Runtime::getInstance()->createStreamImpl(rank, extents, formats, 1));
}

void StreamHandle::read(const int32_t* host) {
  if (stream_ == nullptr) return;
  if (host == nullptr) {
    stream_->setErrorCode(BR_ERROR_INVALID_PARAMETER, false);
    stream_->setErrorString("Stream Read : Stream can't read from a NULL pointer\n");
    return;
  }
  stream_->read(host);
}

void StreamHandle::write(int32_t* host) {
  if (stream_ == nullptr) return;
  if (host == nullptr) {
    stream_->setErrorCode(BR_ERROR_INVALID_PARAMETER, false);
    stream_->setErrorString("Stream Write : Stream can't write to a NULL pointer\n");
    return;
  }
  stream_->write(host);
}

int32_t StreamHandle::errorCode() const {
  return stream_ == nullptr ? BR_ERROR_INVALID_PARAMETER : stream_->getErrorCode();
}

const char* StreamHandle::errorText() const {
  return stream_ == nullptr ? "Invalid stream\n" : stream_->getErrorString();
}
