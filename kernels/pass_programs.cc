// The four pass programs. Registers are shared by all subroutines, so each
// subroutine has its own registers for arguments and results:
//
//   r0.xy  v0.xy                 r1.x  radius        r2.x  width or height
//   r4..r7 usage 1 and usage 2 vectors of weights and source (technique 1)
//   r8, r9 usage 1 and usage 2 vectors of the output (technique 1)
//   r11.x  fillColor             r12.x mix
//   r10    result vector (word, 0, 0, 0), copied to o0 by func 1
//   r20    integer logical position (x, y, z, 0)      r35.x body result
//   func 4 fetch:         r40.x resource, r40.y u, r40.z v -> r41.x element
//   func 5 quotient:      r50.x a, r50.y b -> r51.x a / b toward zero
//   func 6 output translation (technique 1): v0 -> r20
//   func 7 weight fetch:  r45.x weight index -> r41.x weight
//
// The programs are put together from fragments so that each subroutine is
// written once; every fragment is plain IL, one instruction per line.
#include "kernels/pass_programs.h"

// Literals read by the programs: l0 0, l1 1, l5 the sign bit, l12 0.5,
// l13 the alpha mask, l14 16, l15 the channel mask, l16 8, l17 1000.
// The others are declared and never read; they belong to the programs' text.
#define IL_HEADER_AND_GENERAL_LITERALS                                       \
  "il_ps_2_0\n"                                                              \
  "dcl_literal l0, 0x00000000, 0x00000000, 0x00000000, 0x00000000\n"         \
  "dcl_literal l1, 0x00000001, 0x00000001, 0x00000001, 0x00000001\n"         \
  "dcl_literal l2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF\n"         \
  "dcl_literal l3, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF\n"         \
  "dcl_literal l4, 0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000\n"         \
  "dcl_literal l5, 0x80000000, 0x80000000, 0x80000000, 0x80000000\n"         \
  "dcl_literal l6, 0x3E9A209B, 0x3E9A209B, 0x3E9A209B, 0x3E9A209B\n"         \
  "dcl_literal l7, 0x3F317218, 0x3F317218, 0x3F317218, 0x3F317218\n"         \
  "dcl_literal l8, 0x40490FDB, 0x40490FDB, 0x40490FDB, 0x40490FDB\n"         \
  "dcl_literal l9, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB\n"         \
  "dcl_literal l10, 0x00000003, 0x00000003, 0x00000003, 0x00000003\n"        \
  "dcl_literal l11, 0x00000002, 0x00000002, 0x00000002, 0x00000002\n"

#define IL_HALF_LITERAL "dcl_literal l12, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000\n"

#define IL_KERNEL_LITERALS                                                   \
  "dcl_literal l13, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000\n"        \
  "dcl_literal l14, 0x00000010, 0x00000010, 0x00000010, 0x00000010\n"        \
  "dcl_literal l15, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF\n"        \
  "dcl_literal l16, 0x00000008, 0x00000008, 0x00000008, 0x00000008\n"        \
  "dcl_literal l17, 0x000003E8, 0x000003E8, 0x000003E8, 0x000003E8\n"

#define IL_IO_DECLARATIONS                                                                  \
  "dcl_output_usage(generic) o0.xyzw\n"                                                     \
  "dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"   \
  "dcl_resource_id(1)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)\n"   \
  "dcl_input_position_interp(linear_noperspective) v0.xy__\n"

#define IL_TECHNIQUE0_DECLARATIONS \
  IL_HEADER_AND_GENERAL_LITERALS IL_KERNEL_LITERALS IL_IO_DECLARATIONS IL_HALF_LITERAL

#define IL_TECHNIQUE1_DECLARATIONS \
  IL_HEADER_AND_GENERAL_LITERALS IL_HALF_LITERAL IL_KERNEL_LITERALS IL_IO_DECLARATIONS

// Main part after the constant loads: the entry, then the output.
#define IL_MAIN_END \
  "call 2\n"        \
  "call 1\n"        \
  "endmain\n"

#define IL_FUNC_OUTPUT \
  "func 1\n"           \
  "mov o0, r10\n"      \
  "ret\n"

// Entry, technique 0: the centre v0 - 0.5 truncated is the integer position.
#define IL_FUNC_ENTRY_TECHNIQUE0                 \
  "func 2\n"                                     \
  "add r20.xy__, r0.xyyy, l12.xxxx_neg(xyzw)\n"  \
  "ftoi r20.xy__, r20.xyyy\n"                    \
  "mov r20.__zw, l0.xxxx\n"                      \
  "call 3\n"                                     \
  "mov r10, l0\n"                                \
  "mov r10.x___, r35.x\n"                        \
  "ret\n"

// Entry, technique 1: the output translation gives the logical position.
#define IL_FUNC_ENTRY_TECHNIQUE1 \
  "func 2\n"                     \
  "call 6\n"                     \
  "call 3\n"                     \
  "mov r10, l0\n"                \
  "mov r10.x___, r35.x\n"        \
  "ret\n"

// Fetch: samples resource r40.x (0 weights, 1 source) at (r40.y, r40.z).
#define IL_FUNC_FETCH                                  \
  "func 4\n"                                           \
  "ieq r42.x___, r40.x, l0.x\n"                        \
  "if_logicalnz r42.x\n"                               \
  "sample_resource(0)_sampler(0) r43, r40.yzzz\n"      \
  "mov r41.x___, r43.x\n"                              \
  "endif\n"                                            \
  "ieq r42._y__, r40.x, l1.x\n"                        \
  "if_logicalnz r42.y\n"                               \
  "sample_resource(1)_sampler(0) r43, r40.yzzz\n"      \
  "mov r41.x___, r43.x\n"                              \
  "endif\n"                                            \
  "ret\n"

// Signed quotient r50.x / r50.y truncated toward zero: the unsigned quotient
// of the magnitudes, negated when the signs differ. A divisor of 0 gives the
// unsigned quotient 0xFFFFFFFF; INT_MIN / -1 gives INT_MIN.
#define IL_FUNC_SIGNED_QUOTIENT                        \
  "func 5\n"                                           \
  "inegate r52.x___, r50.x\n"                          \
  "imax r52.x___, r50.x, r52.x\n"                      \
  "inegate r52._y__, r50.y\n"                          \
  "imax r52._y__, r50.y, r52.y\n"                      \
  "udiv r52.__z_, r52.x, r52.y\n"                      \
  "inegate r52.___w, r52.z\n"                          \
  "ixor r53.x___, r50.x, r50.y\n"                      \
  "and r53.x___, r53.x, l5.x\n"                        \
  "cmov_logical r51.x___, r53.x, r52.w, r52.z\n"       \
  "ret\n"

// Output translation: the buffer position's linear number n = py * P + px
// (P the output buffer's row length) split by the logical extents X and Y.
#define IL_FUNC_OUTPUT_TRANSLATION                     \
  "func 6\n"                                           \
  "ftoi r60.xy__, r0.xyyy\n"                           \
  "imul r60.__z_, r60.y, r9.x\n"                       \
  "iadd r60.__z_, r60.z, r60.x\n"                      \
  "mov r50.x___, r60.z\n"                              \
  "mov r50._y__, r8.x\n"                               \
  "call 5\n"                                           \
  "mov r61.x___, r51.x\n"                              \
  "imul r61._y__, r51.x, r8.x\n"                       \
  "iadd r20.x___, r60.z, r61.y_neg(xyzw)\n"            \
  "mov r50.x___, r61.x\n"                              \
  "mov r50._y__, r8.y\n"                               \
  "call 5\n"                                           \
  "mov r61.__z_, r51.x\n"                              \
  "imul r61.___w, r51.x, r8.y\n"                       \
  "iadd r20._y__, r61.x, r61.w_neg(xyzw)\n"            \
  "mov r20.__z_, r61.z\n"                              \
  "mov r20.___w, l0.x\n"                               \
  "ret\n"

// Weight fetch, technique 0: weight k is texel (k, 0).
#define IL_FUNC_WEIGHT_FETCH_TECHNIQUE0 \
  "func 7\n"                            \
  "mov r40.x___, l0.x\n"                \
  "itof r40._y__, r45.x\n"              \
  "mov r40.__z_, l0.x\n"                \
  "call 4\n"                            \
  "ret\n"

// Weight fetch, technique 1: weight k sits at row k / Pw, column k - row * Pw
// of a buffer with rows of Pw elements; sampled at the texel centre.
#define IL_FUNC_WEIGHT_FETCH_TECHNIQUE1                \
  "func 7\n"                                           \
  "mov r50.x___, r45.x\n"                              \
  "mov r50._y__, r5.x\n"                               \
  "call 5\n"                                           \
  "mov r46.x___, r51.x\n"                              \
  "imul r46._y__, r51.x, r5.x\n"                       \
  "iadd r46._y__, r45.x, r46.y_neg(xyzw)\n"            \
  "mov r40.x___, l0.x\n"                               \
  "itof r40._y__, r46.y\n"                             \
  "add r40._y__, r40.y, l12.x\n"                       \
  "itof r40.__z_, r46.x\n"                             \
  "add r40.__z_, r40.z, l12.x\n"                       \
  "call 4\n"                                           \
  "ret\n"

// Window bounds around the centre r21.x clipped to [0, r2.x - 1]:
// r23.x = lo, r24.x = hi.
#define IL_WINDOW_BOUNDS                               \
  "iadd r23.x___, r21.x, r1.x_neg(xyzw)\n"             \
  "imax r23.x___, r23.x, l0.x\n"                       \
  "iadd r23.x___, r23.x, r21.x_neg(xyzw)\n"            \
  "iadd r24.x___, r21.x, r1.x\n"                       \
  "iadd r25.x___, r2.x, l1.x_neg(xyzw)\n"              \
  "imin r24.x___, r24.x, r25.x\n"                      \
  "iadd r24.x___, r24.x, r21.x_neg(xyzw)\n"

// The window loop: for i = lo .. hi, sums channel * weight into r26.xyz and
// the weights into r26.w. Both passes read the source pixel at offset i at
// column r21.x + i, row r21.y: the horizontal pass along an image row, the
// vertical pass along a transposed-stream row, which is an image column.
#define IL_WINDOW_LOOP                                 \
  "mov r26, l0\n"                                      \
  "mov r27.x___, r23.x\n"                              \
  "whileloop\n"                                        \
  "ige r28.x___, r24.x, r27.x\n"                       \
  "break_logicalz r28.x\n"                             \
  "iadd r29.x___, r21.x, r27.x\n"                      \
  "mov r40.x___, l1.x\n"                               \
  "itof r40._y__, r29.x\n"                             \
  "itof r40.__z_, r21.y\n"                             \
  "call 4\n"                                           \
  "mov r29._y__, r41.x\n"                              \
  "iadd r45.x___, r1.x, r27.x\n"                       \
  "call 7\n"                                           \
  "mov r29.__z_, r41.x\n"                              \
  "ishr r30.x___, r29.y, l14.x\n"                      \
  "and r30.x___, r30.x, l15.x\n"                       \
  "imul r30.x___, r30.x, r29.z\n"                      \
  "iadd r26.x___, r26.x, r30.x\n"                      \
  "ishr r30.x___, r29.y, l16.x\n"                      \
  "and r30.x___, r30.x, l15.x\n"                       \
  "imul r30.x___, r30.x, r29.z\n"                      \
  "iadd r26._y__, r26.y, r30.x\n"                      \
  "and r30.x___, r29.y, l15.x\n"                       \
  "imul r30.x___, r30.x, r29.z\n"                      \
  "iadd r26.__z_, r26.z, r30.x\n"                      \
  "iadd r26.___w, r26.w, r29.z\n"                      \
  "iadd r27.x___, r27.x, l1.x\n"                       \
  "endloop\n"

// Body of atiGaussianBlur_kernel1 for output (x, y) = r20.xy of the
// transposed stream: source column c = y, row r = x. The word is
// alpha | q(sR, sW) << 16 | q(sG, sW) << 8 | q(sB, sW), unmasked.
#define IL_FUNC_BODY_KERNEL1                           \
  "func 3\n"                                           \
  "mov r21.x___, r20.y\n"                              \
  "mov r21._y__, r20.x\n"                              \
  "mov r40.x___, l1.x\n"                               \
  "itof r40._y__, r21.x\n"                             \
  "itof r40.__z_, r21.y\n"                             \
  "call 4\n"                                           \
  "and r22.x___, r41.x, l13.x\n"                       \
  IL_WINDOW_BOUNDS                                     \
  IL_WINDOW_LOOP                 \
  "mov r50.x___, r26.x\n"                              \
  "mov r50._y__, r26.w\n"                              \
  "call 5\n"                                           \
  "ishl r31.x___, r51.x, l14.x\n"                      \
  "ior r35.x___, r22.x, r31.x\n"                       \
  "mov r50.x___, r26.y\n"                              \
  "mov r50._y__, r26.w\n"                              \
  "call 5\n"                                           \
  "ishl r31.x___, r51.x, l16.x\n"                      \
  "ior r35.x___, r35.x, r31.x\n"                       \
  "mov r50.x___, r26.z\n"                              \
  "mov r50._y__, r26.w\n"                              \
  "call 5\n"                                           \
  "ior r35.x___, r35.x, r51.x\n"                       \
  "ret\n"

// One channel of the mix: r50.x = mean of the channel sum IL_SUM_COMPONENT,
// then q(fill channel * (1000 - mix) + mean * mix, 1000) into r51.x. The
// fill channel is expected in r32.x, 1000 - mix in r37.x.
#define IL_MIX_CHANNEL(IL_SUM_COMPONENT)               \
  "mov r50.x___, " IL_SUM_COMPONENT "\n"               \
  "mov r50._y__, r26.w\n"                              \
  "call 5\n"                                           \
  "imul r33.x___, r32.x, r37.x\n"                      \
  "imul r34.x___, r51.x, r12.x\n"                      \
  "iadd r50.x___, r33.x, r34.x\n"                      \
  "mov r50._y__, l17.x\n"                              \
  "call 5\n"

// Body of atiGaussianBlur_kernel2 for output (x, y) = r20.xy of the image
// stream: a centre with alpha gives 0; otherwise the vertical mean mixed
// with the fill colour, as 0xFF000000 | mR << 16 | mG << 8 | mB, unmasked.
#define IL_FUNC_BODY_KERNEL2                           \
  "func 3\n"                                           \
  "mov r21.x___, r20.y\n"                              \
  "mov r21._y__, r20.x\n"                              \
  "mov r40.x___, l1.x\n"                               \
  "itof r40._y__, r21.x\n"                             \
  "itof r40.__z_, r21.y\n"                             \
  "call 4\n"                                           \
  "and r22.x___, r41.x, l13.x\n"                       \
  "if_logicalnz r22.x\n"                               \
  "mov r35.x___, l0.x\n"                               \
  "else\n"                                             \
  IL_WINDOW_BOUNDS                                     \
  IL_WINDOW_LOOP                   \
  "iadd r37.x___, l17.x, r12.x_neg(xyzw)\n"            \
  "ishr r32.x___, r11.x, l14.x\n"                      \
  "and r32.x___, r32.x, l15.x\n"                       \
  IL_MIX_CHANNEL("r26.x")                              \
  "ishl r36.x___, r51.x, l14.x\n"                      \
  "ior r35.x___, l13.x, r36.x\n"                       \
  "ishr r32.x___, r11.x, l16.x\n"                      \
  "and r32.x___, r32.x, l15.x\n"                       \
  IL_MIX_CHANNEL("r26.y")                              \
  "ishl r36.x___, r51.x, l16.x\n"                      \
  "ior r35.x___, r35.x, r36.x\n"                       \
  "and r32.x___, r11.x, l15.x\n"                       \
  IL_MIX_CHANNEL("r26.z")                              \
  "ior r35.x___, r35.x, r51.x\n"                       \
  "endif\n"                                            \
  "ret\n"

#define IL_END \
  "\n"         \
  "end\n"

namespace kernels {

const char kKernel1Technique0Program[] =
    IL_TECHNIQUE0_DECLARATIONS
    "dcl_cb cb0[2]\n"
    "mov r0.xy__, v0.xyyy\n"
    "mov r1.x___, cb0[0].x\n"
    "mov r2.x___, cb0[1].x\n"
    IL_MAIN_END
    IL_FUNC_OUTPUT
    IL_FUNC_ENTRY_TECHNIQUE0
    IL_FUNC_BODY_KERNEL1
    IL_FUNC_FETCH
    IL_FUNC_SIGNED_QUOTIENT
    IL_FUNC_WEIGHT_FETCH_TECHNIQUE0
    IL_END;

const char kKernel1Technique1Program[] =
    IL_TECHNIQUE1_DECLARATIONS
    "dcl_cb cb0[8]\n"
    "mov r0.xy__, v0.xyyy\n"
    "mov r1.x___, cb0[0].x\n"
    "mov r4, cb0[1]\n"
    "mov r5, cb0[2]\n"
    "mov r6, cb0[3]\n"
    "mov r7, cb0[4]\n"
    "mov r2.x___, cb0[5].x\n"
    "mov r8, cb0[6]\n"
    "mov r9, cb0[7]\n"
    IL_MAIN_END
    IL_FUNC_OUTPUT
    IL_FUNC_ENTRY_TECHNIQUE1
    IL_FUNC_BODY_KERNEL1
    IL_FUNC_FETCH
    IL_FUNC_SIGNED_QUOTIENT
    IL_FUNC_OUTPUT_TRANSLATION
    IL_FUNC_WEIGHT_FETCH_TECHNIQUE1
    IL_END;

const char kKernel2Technique0Program[] =
    IL_TECHNIQUE0_DECLARATIONS
    "dcl_cb cb0[4]\n"
    "mov r0.xy__, v0.xyyy\n"
    "mov r1.x___, cb0[0].x\n"
    "mov r2.x___, cb0[1].x\n"
    "mov r11.x___, cb0[2].x\n"
    "mov r12.x___, cb0[3].x\n"
    IL_MAIN_END
    IL_FUNC_OUTPUT
    IL_FUNC_ENTRY_TECHNIQUE0
    IL_FUNC_BODY_KERNEL2
    IL_FUNC_FETCH
    IL_FUNC_SIGNED_QUOTIENT
    IL_FUNC_WEIGHT_FETCH_TECHNIQUE0
    IL_END;

const char kKernel2Technique1Program[] =
    IL_TECHNIQUE1_DECLARATIONS
    "dcl_cb cb0[10]\n"
    "mov r0.xy__, v0.xyyy\n"
    "mov r1.x___, cb0[0].x\n"
    "mov r4, cb0[1]\n"
    "mov r5, cb0[2]\n"
    "mov r6, cb0[3]\n"
    "mov r7, cb0[4]\n"
    "mov r2.x___, cb0[5].x\n"
    "mov r11.x___, cb0[6].x\n"
    "mov r12.x___, cb0[7].x\n"
    "mov r8, cb0[8]\n"
    "mov r9, cb0[9]\n"
    IL_MAIN_END
    IL_FUNC_OUTPUT
    IL_FUNC_ENTRY_TECHNIQUE1
    IL_FUNC_BODY_KERNEL2
    IL_FUNC_FETCH
    IL_FUNC_SIGNED_QUOTIENT
    IL_FUNC_OUTPUT_TRANSLATION
    IL_FUNC_WEIGHT_FETCH_TECHNIQUE1
    IL_END;

}  // namespace kernels
