// How a host image becomes the image the passes read, for a driver that
// prepares it itself instead of being handed an image prepared in place: on
// its way into the image stream, and in place when a later stage fails and
// the host is to keep the prepared image.
#pragma once

#include <cstdint>

#include "pipeline/rectangle_copies.h"
#include "runtime/stream_impl.h"

class ImagePreparation : public brook::BlockCopier {
 public:
  // copy(): elements of the image (rows of the image's width), prepared
  // from `from` into `to`.

  // The elements the preparation may change; it copies all others as they are.
  virtual Rectangle changedElements() const = 0;

  // Prepares the whole image in place, on the calling thread, exactly as
  // copy() prepares it on its way. Never throws: it also runs while an
  // exception leaves the driver.
  virtual void prepareInPlace(int32_t* pixels) const noexcept = 0;

 protected:
  ~ImagePreparation() = default;
};
