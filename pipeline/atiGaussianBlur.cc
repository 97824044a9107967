// The blur pipeline driver. The file is named after the blur because every
// failure reports ".\atiGaussianBlur" with this file's extension to Java.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "pipeline/blur_pipeline.h"
#include "pipeline/blur_stages.h"
#include "pipeline/rectangle_copies.h"
#include "pipeline/stream_handle.h"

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

bool checkAll(ErrorRecord& record, const BlurStreams& streams, const int (&numbers)[3]) {
  return check(record, streams.weights, numbers[0]) && check(record, streams.image, numbers[1]) &&
         check(record, streams.transposed, numbers[2]);
}

// Leaves the host image as the host must find it after a failure, the
// prepared image, whatever the driver's shortcuts have done to it so far:
//  - Until the second pass, the host array holds the image as the host
//    passed it. With a deferred preparation, preparing it in place gives
//    exactly what a preparation in place before the call would have left;
//    without one it is that image already.
//  - Once the second pass stores its words straight into the host array
//    (from before its first store, the runtime says so), the image stream
//    still holds the prepared image whole (the pass does not store into
//    it), and copying it out restores the host array, also after an
//    exception that left the pass half done.
//  - Once a plain write-back begins, what the host array holds is the
//    write's, as it always was.
// A failed write copies nothing, so a failed write-back leaves the host
// array as it was before it, to be restored as above.
class HostImageOnFailure {
 public:
  HostImageOnFailure(const ImagePreparation* preparation, int32_t* pixels)
      : preparation_(preparation), pixels_(pixels) {}
  HostImageOnFailure(const HostImageOnFailure&) = delete;
  HostImageOnFailure& operator=(const HostImageOnFailure&) = delete;
  // On the way out by an exception; must not throw.
  ~HostImageOnFailure() { restore(); }

  // The second pass may store into the host array: from the moment the
  // runtime sets `storesIntoHost`, the image stream restores it.
  void secondPassMayStoreIntoHost(const StreamHandle& imageStream, const bool& storesIntoHost) {
    imageStream_ = &imageStream;
    storesIntoHost_ = &storesIntoHost;
  }
  void plainWriteBackBegins() { written_ = true; }
  // A failed write copies nothing: the host array is as it was before it.
  void plainWriteBackCopiedNothing() { written_ = false; }
  void succeeded() { written_ = true; }
  // The call failed: put the host array right now, while the streams live.
  void failed() { restore(); }

 private:
  void restore() noexcept {
    if (pixels_ == nullptr || written_) return;
    written_ = true;
    if (storesIntoHost_ != nullptr && *storesIntoHost_) {
      const brook::StreamImpl& stream = *imageStream_->get();
      std::memcpy(pixels_, stream.data(), stream.elementCount() * sizeof(uint32_t));
    } else if (preparation_ != nullptr) {
      preparation_->prepareInPlace(pixels_);
    }
  }

  const ImagePreparation* preparation_;
  int32_t* pixels_;
  const StreamHandle* imageStream_ = nullptr;
  const bool* storesIntoHost_ = nullptr;
  bool written_ = false;
};

// The one sequence of stages behind both forms of runBlurPipeline;
// `preparation` is null when the host image is prepared already.
void runStages(ErrorRecord& record, int32_t radius, const int32_t* weights, int32_t* pixels,
               const int32_t* transposed, int32_t width, int32_t height, int32_t top, int32_t left,
               int32_t bottom, int32_t right, int32_t fillColor, int32_t mix,
               const ImagePreparation* preparation) {
  const Rectangle region{top, left, bottom, right};
  const Rectangle none{0, 0, 0, 0};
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
  const RectangleCopier workArrayCopy(Rectangle{0, 0, width, height}, regionFits ? firstPassDomain : none,
                                      static_cast<size_t>(std::max(height, 0)));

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
  const auto rowLength = static_cast<size_t>(std::max(width, 0));
  const RectangleCopier writeBackCopy(writeBack, none, rowLength);
  // When the second pass stored its words into the host array itself, the
  // stream's words in its domain are the prepared image's, and the rest of
  // the write-back leaves them out.
  const RectangleCopier writeBackAroundRegion(writeBack, region, rowLength);

  // Destroyed in reverse order of creation on every way out.
  BlurStreams streams = createBlurStreams(radius, width, height);
  StreamHandle& weightsStream = streams.weights;
  StreamHandle& imageStream = streams.image;
  StreamHandle& transposedStream = streams.transposed;
  // Destroyed before the streams, so that it can still read the image stream.
  bool storedIntoHost = false;
  HostImageOnFailure hostImage(preparation, pixels);

  const bool succeeded = [&] {
    weightsStream.read(weights);
    if (preparation != nullptr) {
      imageStream.read(pixels, *preparation);
    } else {
      imageStream.read(pixels);
    }
    transposedStream.read(transposed, workArrayCopy);
    if (!checkAll(record, streams, kAfterReads)) return false;

    // Each pass runs over the whole region. The runtime could also run the
    // two together tile by tile (the row pass held for the column pass,
    // launchRowPass with a brook::PendingRun), the row pass's words staying
    // in cache instead of going to the transposed stream, and neither a
    // check nor the host could tell: checks 49 to 51 read error codes, which
    // a held run has set as a run would, and only the column pass reads
    // those words. With the passes' vector forms as they are it measured
    // slower (BM_OursStages in bench/blur_peers_bench.cc).
    launchRowPass(streams, radius, width, top, left, bottom, right);
    if (!checkAll(record, streams, kAfterKernel1)) return false;

    // The second pass may store its words straight into the host array,
    // where the write-back would put them, instead of into the image
    // stream: the runtime does so only where it can show that the run
    // fails before it stores anything and that the write-back's write will
    // not fail. The host can then tell no difference: after a failure
    // hostImage restores the prepared image from the stream.
    if (writeBackFits && pixels != nullptr) {
      hostImage.secondPassMayStoreIntoHost(imageStream, storedIntoHost);
      launchColumnPass(streams, radius, height, top, left, bottom, right, fillColor, mix, pixels, storedIntoHost);
    } else {
      launchColumnPass(streams, radius, height, top, left, bottom, right, fillColor, mix);
    }
    if (!checkAll(record, streams, kAfterKernel2)) return false;

    if (storedIntoHost) {
      imageStream.write(pixels, writeBackAroundRegion);
      return check(record, imageStream, kAfterWriteBack);
    }
    hostImage.plainWriteBackBegins();
    if (writeBackFits) {
      imageStream.write(pixels, writeBackCopy);
    } else {
      imageStream.write(pixels);
    }
    if (check(record, imageStream, kAfterWriteBack)) return true;
    hostImage.plainWriteBackCopiedNothing();
    return false;
  }();
  if (succeeded) {
    hostImage.succeeded();
  } else {
    hostImage.failed();
  }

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
