// Which argument combinations are refused before anything is pinned.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "jni/argument_checks.h"

namespace {

// Feeds refusedArgument a table of blur calls and array lengths, and checks which are refused and
// with what message. The helper fills a BlurCall by position and fixes the last two fields, which
// no row varies. A refusal comes back as text in an optional; an empty optional means the call is
// accepted.
BlurCall call(int32_t radius, int32_t width, int32_t height, int32_t top, int32_t left,
              int32_t bottom, int32_t right) {
  return {radius, width, height, top, left, bottom, right, 0, 1000};
}

TEST(ArgumentChecks, RefusesWhatWouldReachOutsideTheArrays) {
  struct Case {
    const char* what;
    BlurCall call;
    ArrayLengths lengths;
    const char* messageFragment;  // null: accepted
  };
  // Exact lengths for radius 2 and a 4x3 image: 2 * 2 + 1 = 5 weights and 4 * 3 = 12 entries in
  // each of the other two.
  const ArrayLengths fit{5, 12, 12};
  // A length of -1 stands for a null array. Each region edge is checked on its own against
  // 0..height or 0..width, so an inverted region passes if its edges lie inside. 2 * INT_MIN + 1
  // wraps to 1 in 32 bits, so zero weights are too few, while radius -1 gives -1, which no length
  // falls below. 65536 * 65536 must be reported as 4294967296, not wrapped to 0.
  const Case cases[] = {
      {"a sound call", call(2, 4, 3, 0, 0, 3, 4), fit, nullptr},
      {"an inverted region inside the image", call(2, 4, 3, 2, 3, 1, 1), fit, nullptr},
      {"null arrays are the pipeline's to report", call(2, 4, 3, 0, 0, 3, 4), {-1, -1, -1}, nullptr},
      {"a negative radius whose count cannot exist", call(-1, 4, 3, 0, 0, 3, 4), {0, 12, 12}, nullptr},
      {"longer arrays", call(0, 4, 3, 0, 0, 3, 4), {100, 100, 100}, nullptr},
      {"empty image", call(0, 0, 0, 0, 0, 0, 0), {1, 0, 0}, nullptr},
      {"short weights", call(2, 4, 3, 0, 0, 3, 4), {4, 12, 12}, "weights has 4 entries, fewer than 2*radius+1 = 5"},
      {"weights for radius 100", call(100, 4, 3, 0, 0, 3, 4), {200, 12, 12}, "2*radius+1 = 201"},
      {"a negative radius that wraps to a small count", call(INT_MIN, 4, 3, 0, 0, 3, 4), {0, 12, 12},
       "fewer than 2*radius+1 = 1"},
      {"short pixels", call(1, 4, 3, 0, 0, 3, 4), {3, 11, 12}, "pixels has 11 entries, fewer than width*height = 12"},
      {"short transposed", call(1, 4, 3, 0, 0, 3, 4), {3, 12, 2}, "transposed has 2 entries"},
      {"a size product beyond 32 bits", call(0, 65536, 65536, 0, 0, 0, 0), {1, INT_MAX, INT_MAX},
       "width*height = 4294967296"},
      {"negative width", call(0, -1, 3, 0, 0, 0, 0), fit, "width = -1 is negative"},
      {"negative height", call(0, 4, -3, 0, 0, 0, 0), fit, "height = -3 is negative"},
      {"top below 0", call(0, 4, 3, -1, 0, 3, 4), fit, "top = -1 lies outside 0..height (3)"},
      {"bottom past the image", call(0, 4, 3, 0, 0, 4, 4), fit, "bottom = 4 lies outside 0..height (3)"},
      {"left below 0", call(0, 4, 3, 0, -2, 3, 4), fit, "left = -2 lies outside 0..width (4)"},
      {"right past the image", call(0, 4, 3, 0, 0, 3, 5), fit, "right = 5 lies outside 0..width (4)"},
      {"inverted and outside", call(0, 4, 3, 3, 0, INT_MIN, 4), fit, "bottom = -2147483648"},
  };
  for (const Case& c : cases) {
    const auto refused = refusedArgument(c.call, c.lengths);
    if (c.messageFragment == nullptr) {
      EXPECT_FALSE(refused.has_value()) << c.what << ": " << refused.value_or("");
    } else {
      // Has to stop the test here, since the next line dereferences the optional.
      ASSERT_TRUE(refused.has_value()) << c.what;
      EXPECT_NE(refused->find(c.messageFragment), std::string::npos) << c.what << ": " << *refused;
    }
  }
}

}  // namespace
