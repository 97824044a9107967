// The blur pipeline driver. The file is named after the blur because every
// failure reports ".\atiGaussianBlur" with this file's extension to Java.
#include <algorithm>
#include <array>
#include <string_view>

#include "kernels/int32_arithmetic.h"
#include "kernels/launch.h"
#include "pipeline/blur_pipeline.h"
#include "pipeline/rectangle_copies.h"
#include "pipeline/stream_handle.h"
#include "runtime/kernel_interface.h"

namespace {

constexpr std::string_view kSourcePath = __FILE__;
constexpr std::string_view kExtension = kSourcePath.substr(kSourcePath.rfind('.'));
constexpr auto kFileText = [] {
  constexpr std::string_view stem = ".\\atiGaussianBlur";
  std::array<char, stem.size() + kExtension.size() + 1> text{};
  for (size_t i = 0; i < stem.size(); ++i) text[i] = stem[i];
  for (size_t i = 0; i < kExtension.size(); ++i) text[stem.size() + i] = kExtension[i];
  return text;
}();

// Fixed check numbers, by stage and stream (weights, image, transposed).
constexpr int kAfterReads[] = {37, 38, 39};
constexpr int kAfterKernel1[] = {49, 50, 51};
constexpr int kAfterKernel2[] = {57, 58, 59};
constexpr int kAfterWriteBack = 63;

// Records the first failure; true when the stream is sound.
bool check(ErrorRecord& record, const StreamHandle& stream, int checkNumber) {
  const int32_t code = stream.errorCode();
  if (code == 0) return true;
  record.code = code;
  record.message = stream.errorText();
  record.file = kFileText.data();
  record.line = checkNumber;
  return false;
}

bool checkAll(ErrorRecord& record, const StreamHandle (&streams)[3], const int (&numbers)[3]) {
  for (int s = 0; s < 3; ++s) {
    if (!check(record, streams[s], numbers[s])) return false;
  }
  return true;
}

// Puts the host image into the state the host must find it in after a
// failure, the prepared image, for a driver that prepares the image only on
// its way into the image stream. Until the write-back begins the host array
// holds the image as the host passed it, so preparing it in place then gives
// exactly the image a preparation in place before the call would have left.
class PreparedOnFailure {
 public:
  PreparedOnFailure(const ImagePreparation* preparation, int32_t* pixels)
      : preparation_(pixels != nullptr ? preparation : nullptr), pixels_(pixels) {}
  PreparedOnFailure(const PreparedOnFailure&) = delete;
  PreparedOnFailure& operator=(const PreparedOnFailure&) = delete;
  // Runs on every way out, an exception included, unless the write-back began.
  ~PreparedOnFailure() { prepareNow(); }

  // The write-back is about to overwrite the host array.
  void writeBackBegins() { armed_ = false; }
  // The write-back failed. A failed write copies nothing, so the host
  // array still holds the image as the host passed it.
  void writeBackFailed() {
    armed_ = true;
    prepareNow();
  }

 private:
  void prepareNow() {
    if (armed_ && preparation_ != nullptr) preparation_->prepareInPlace(pixels_);
    armed_ = false;
  }

  const ImagePreparation* preparation_;
  int32_t* pixels_;
  bool armed_ = true;
};

// The one sequence of stages behind both forms of runBlurPipeline;
// `preparation` is null when the host image is prepared already.
void runStages(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
               const int32_t* transposed, int32_t width, int32_t height, int32_t top, int32_t left,
               int32_t bottom, int32_t right, int32_t fillColor, int32_t mix,
               const ImagePreparation* preparation) {
  // The weights count is 2·radius + 1 taken as unsigned: a negative radius
  // asks for a wrapped extent, which the runtime answers.
  const uint32_t weightCount = 2u * static_cast<uint32_t>(radius) + 1u;
  const uint32_t imageExtents[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  const uint32_t transposedExtents[] = {static_cast<uint32_t>(height), static_cast<uint32_t>(width)};

  const Rectangle region{top, left, bottom, right};
  const bool regionFits = width >= 0 && height >= 0 && region.within(width, height);

  // The work array's copy skips the first pass's domain (image columns
  // left..right-1 as rows, image rows top..bottom-1 as columns). Nothing
  // can see what the copy would have put there: a run that reports success
  // has stored a word into every element of its domain, and the run comes
  // before anything reads the stream (the second pass, after check 51);
  // when the run fails, the checks end the call and the stream is dropped
  // unread. The work array itself is never written back. A region that does
  // not fit the image makes the first pass fail on its domain, so nothing
  // is skipped then.
  const Rectangle firstPassDomain{left, top, right, bottom};
  const RectangleCopier workArrayCopy(regionFits ? firstPassDomain : Rectangle{0, 0, 0, 0},
                                      static_cast<size_t>(std::max(height, 0)), false);

  // The write-back copies only what differs between the image stream and
  // the host array: the second pass's domain (the region), and with a
  // deferred preparation the elements it may change. Everywhere else the
  // stream holds what it read from the host array, unchanged: neither pass
  // writes the image stream outside the second pass's domain, and nothing
  // writes the host array during the call (it is pinned; the host keeps it
  // to itself). What cannot be shown to lie inside the image is written
  // back whole.
  Rectangle writeBack = region;
  if (preparation != nullptr) {
    const Rectangle changed = preparation->changedElements();
    if (!changed.empty()) {
      writeBack = region.empty() ? changed
                                 : Rectangle{std::min(region.top, changed.top), std::min(region.left, changed.left),
                                             std::max(region.bottom, changed.bottom),
                                             std::max(region.right, changed.right)};
    }
  }
  const bool writeBackFits = regionFits && writeBack.within(width, height);
  const RectangleCopier writeBackCopy(writeBack, static_cast<size_t>(std::max(width, 0)), true);

  PreparedOnFailure preparedOnFailure(preparation, pixels);

  // Declared in creation order; destroyed in reverse, which drops the
  // references transposed, image, weights on every way out.
  StreamHandle streams[3];
  StreamHandle& weightsStream = streams[0];
  StreamHandle& imageStream = streams[1];
  StreamHandle& transposedStream = streams[2];
  weightsStream = StreamHandle::create(1, &weightCount);
  imageStream = StreamHandle::create(2, imageExtents);
  transposedStream = StreamHandle::create(2, transposedExtents);

  [&] {
    weightsStream.read(weights);
    if (preparation != nullptr) {
      imageStream.read(pixels, *preparation);
    } else {
      imageStream.read(pixels);
    }
    transposedStream.read(transposed, workArrayCopy);
    if (!checkAll(record, streams, kAfterReads)) return;

    brook::KernelInterface& domain1 = atiGaussianBlur_kernel1_domain();
    // Sizes are signed 32-bit differences, handed over as unsigned values.
    domain1.domainOffset(kernels::domainPair(top, left));
    domain1.domainSize(kernels::domainPair(kernels::wrapSub(bottom, top), kernels::wrapSub(right, left)));
    atiGaussianBlur_kernel1(radius, weightsStream, imageStream, transposedStream, width);
    if (!checkAll(record, streams, kAfterKernel1)) return;

    brook::KernelInterface& domain2 = atiGaussianBlur_kernel2_domain();
    domain2.domainOffset(kernels::domainPair(left, top));
    domain2.domainSize(kernels::domainPair(kernels::wrapSub(right, left), kernels::wrapSub(bottom, top)));
    atiGaussianBlur_kernel2(radius, weightsStream, transposedStream, imageStream, height, fillColor,
                            mix);
    if (!checkAll(record, streams, kAfterKernel2)) return;

    preparedOnFailure.writeBackBegins();
    if (writeBackFits) {
      imageStream.write(pixels, writeBackCopy);
    } else {
      imageStream.write(pixels);
    }
    if (!check(record, imageStream, kAfterWriteBack)) preparedOnFailure.writeBackFailed();
  }();

  transposedStream.reset();
  imageStream.reset();
  weightsStream.reset();
}

}  // namespace

const char* blurPipelineFileText() { return kFileText.data(); }

void runBlurPipeline(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
                     const int32_t* transposed, int32_t width, int32_t height, int32_t top,
                     int32_t left, int32_t bottom, int32_t right, int32_t fillColor, int32_t mix) {
  runStages(record, radius, weights, pixels, transposed, width, height, top, left, bottom, right, fillColor, mix,
            nullptr);
}

void runBlurPipeline(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
                     const int32_t* transposed, int32_t width, int32_t height, int32_t top,
                     int32_t left, int32_t bottom, int32_t right, int32_t fillColor, int32_t mix,
                     const ImagePreparation& preparation) {
  runStages(record, radius, weights, pixels, transposed, width, height, top, left, bottom, right, fillColor, mix,
            &preparation);
}
