// The blur pipeline driver. The file is named after the blur because every
// failure reports ".\atiGaussianBlur" with this file's extension to Java.
#include <array>
#include <string_view>

#include "kernels/int32_arithmetic.h"
#include "kernels/launch.h"
#include "pipeline/blur_pipeline.h"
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

}  // namespace

const char* blurPipelineFileText() { return kFileText.data(); }

void runBlurPipeline(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
                     const int32_t* transposed, int32_t width, int32_t height, int32_t top,
                     int32_t left, int32_t bottom, int32_t right, int32_t fillColor, int32_t mix) {
  // The weights count is 2·radius + 1 taken as unsigned: a negative radius
  // asks for a wrapped extent, which the runtime answers.
  const uint32_t weightCount = 2u * static_cast<uint32_t>(radius) + 1u;
  const uint32_t imageExtents[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  const uint32_t transposedExtents[] = {static_cast<uint32_t>(height), static_cast<uint32_t>(width)};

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
    imageStream.read(pixels);
    transposedStream.read(transposed);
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

    imageStream.write(pixels);
    check(record, imageStream, kAfterWriteBack);
  }();

  transposedStream.reset();
  imageStream.reset();
  weightsStream.reset();
}
