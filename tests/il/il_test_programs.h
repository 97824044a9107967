// Complete IL programs used by several tests: run against scalar references
// in the control-flow tests, dumped and reassembled in the round-trip tests,
// and mutated by the robustness tests.
#pragma once

#include <array>
#include <string_view>

namespace brook::il::iltest {

// The shape of the programs the runtime will run: cb0 parameters, two
// resources, a main part that calls a function with a branch and a loop.
inline constexpr std::string_view kShapeProgram = R"(il_ps_2_0
dcl_literal l0, 0x00000000, 0x00000000, 0x00000000, 0x00000000
dcl_literal l1, 0x00000001, 0x00000001, 0x00000001, 0x00000001
dcl_literal l5, 0x80000000, 0x80000000, 0x80000000, 0x80000000
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_literal l12, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000
dcl_cb cb0[2]
mov r0.xy__, v0.xyxx
mov r1.x___, cb0[0].x
mov r2, cb0[1]
call 1
mov o0, r10
endmain
func 1
add r3.xy__, r0.xyxx, l12.xxxx_neg(xyzw)
ftoi r4.xy__, r3.xyxx
ieq r5.x___, r1.x, l0.x
if_logicalnz r5.x
  sample_resource(0)_sampler(0) r6, r3.xyxx
else
  mov r6, l0
endif
mov r9.x, l0.x
whileloop
  ige r7.x___, r9.x, r2.x
  break_logicalnz r7.x
  iadd r9.x___, r9.x, l1.x
endloop
iadd r10.x, r6.x, r9.x
mov r10.yz, r4.xxy       ; y = ftoi(v0.x - 0.5), z = ftoi(v0.y - 0.5)
ret
end
)";

// Element i (v0.x = i + 0.5) runs a loop of i iterations whose body branches
// on (k + i) & 1, so lanes of one batch iterate different counts and take
// different sides; some leave the loop from inside the then-branch.
inline constexpr std::string_view kDivergentLoopProgram = R"(il_ps_2_0
dcl_literal l0, 0, 0, 0, 0
dcl_literal l1, 1, 1, 1, 1
dcl_literal l3, 3, 3, 3, 3
dcl_literal l5, 5, 5, 5, 5
dcl_literal l9, 40, 40, 40, 40
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.xyzw
ftoi r0.x, v0.x            ; i
mov r1.x, l0.x             ; acc = 0
mov r2.x, l0.x             ; k = 0
whileloop
  ige r3.x, r2.x, r0.x     ; leave when k >= i
  break_logicalnz r3.x
  iadd r4.x, r2.x, r0.x
  and r4.x, r4.x, l1.x
  if_logicalnz r4.x        ; (k + i) odd
    iadd r1.x, r1.x, r2.x  ; acc += k
    ilt r5.x, l9.x, r1.x   ; leave when 40 < acc
    break_logicalnz r5.x
    imul r1.x, r1.x, l3.x  ; acc *= 3
  else
    ixor r1.x, r1.x, r0.x  ; acc ^= i
    if_logicalz r1.x
      mov r1.x, l5.x       ; acc = 5 when it became 0
    endif
  endif
  iadd r2.x, r2.x, l1.x    ; ++k
endloop
mov o0.x, r1.x
mov o0.y, r2.x
endmain
end
)";

// Nested loops with an inner count that depends on the element, and a call
// made only by some elements from inside the outer loop; the callee has its
// own loop and a nested call under a further branch.
inline constexpr std::string_view kNestedCallProgram = R"(il_ps_2_0
dcl_literal l0, 0, 0, 0, 0
dcl_literal l1, 1, 1, 1, 1
dcl_literal l2, 2, 2, 2, 2
dcl_literal l3, 3, 3, 3, 3
dcl_literal l4, 4, 4, 4, 4
dcl_literal l10, 10, 10, 10, 10
dcl_literal l11, 0xFF, 0xFF, 0xFF, 0xFF
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.xyzw
ftoi r0.x, v0.x             ; i
mov r1.x, l0.x              ; total = 0
mov r2.x, l0.x              ; j = 0
whileloop
  ige r3.x, r2.x, l4.x      ; j < 4
  break_logicalnz r3.x
  mov r6.x, l0.x            ; m = 0
  whileloop
    iadd r7.x, r2.x, r0.x
    and r7.x, r7.x, l3.x    ; inner count (i + j) & 3
    ige r8.x, r6.x, r7.x
    break_logicalnz r8.x
    iadd r1.x, r1.x, l1.x   ; ++total
    iadd r6.x, r6.x, l1.x   ; ++m
  endloop
  and r9.x, r0.x, l2.x
  if_logicalnz r9.x         ; elements with i & 2
    call 3
  endif
  iadd r2.x, r2.x, l1.x     ; ++j
endloop
mov o0.x, r1.x
endmain
func 3
  imul r1.x, r1.x, l2.x     ; total = total * 2 + j
  iadd r1.x, r1.x, r2.x
  whileloop
    ilt r10.x, r1.x, l10.x  ; while total < 10: total += 3
    break_logicalz r10.x
    iadd r1.x, r1.x, l3.x
  endloop
  ieq r11.x, r2.x, l2.x
  if_logicalnz r11.x        ; j == 2
    call 4
  endif
ret
func 4
  ixor r1.x, r1.x, l11.x    ; total ^= 0xFF
ret
end
)";

// A decision tree on the low three bits of the element index, mixing
// if_logicalz and if_logicalnz, with and without else.
inline constexpr std::string_view kDecisionTreeProgram = R"(il_ps_2_0
dcl_literal l1, 1, 1, 1, 1
dcl_literal l2, 2, 2, 2, 2
dcl_literal l4, 4, 4, 4, 4
dcl_literal l11, 11, 12, 13, 14
dcl_input_position_interp(linear_noperspective) v0.x___
dcl_output_usage(generic) o0.x___
ftoi r0.x, v0.x
and r1.x, r0.x, l1.x
and r2.x, r0.x, l2.x
and r3.x, r0.x, l4.x
if_logicalz r1.x
  if_logicalnz r2.x
    mov r5.x, l11.x
  else
    if_logicalz r3.x
      mov r5.x, l11.y
    else
      mov r5.x, l11.z
    endif
  endif
else
  if_logicalnz r3.x
    mov r5.x, l11.w
  endif
  iadd r5.x, r5.x, l1.x
endif
mov o0.x, r5.x
endmain
end
)";

// q(a, b) = sign(a xor b) ? -(|a| udiv |b|) : |a| udiv |b|, with a and b read
// from resources 0 and 1 at the element's position.
inline constexpr std::string_view kSignedQuotientProgram = R"(il_ps_2_0
dcl_literal l1, 0x80000000, 0x80000000, 0x80000000, 0x80000000
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.x___
dcl_resource_id(0)_type(2d,unnorm)_fmtx(sint)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(sint)
sample_resource(0)_sampler(0) r0.x, v0.xy   ; a
sample_resource(1)_sampler(0) r1.x, v0.xy   ; b
call 0
mov o0.x, r2.x
endmain
func 0
  imax r3.x, r0.x, -r0.x        ; |a|, read as unsigned (|INT_MIN| = 2^31)
  imax r4.x, r1.x, r1.x_neg(x)  ; |b|
  udiv r5.x, r3.x, r4.x
  ixor r6.x, r0.x, r1.x
  and r6.x, r6.x, l1.x          ; sign of a xor b
  inegate r7.x, r5.x
  cmov_logical r2.x, r6.x, r7.x, r5.x
ret
end
)";

// A literal moved into a register before a branch, and rewritten by a call
// that only some elements make under it: after the branch the register
// holds the callee's value in those elements, which a compiler that kept
// the literal it knew from before the branch would miss.
inline constexpr std::string_view kCallRewritesAKnownValueProgram = R"(il_ps_2_0
dcl_literal l0, 0, 0, 0, 0
dcl_literal l1, 1, 1, 1, 1
dcl_literal l7, 7, 7, 7, 7
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_output_usage(generic) o0.xyzw
ftoi r0.x, v0.x
mov r1.x, l0.x
and r2.x, r0.x, l1.x
if_logicalnz r2.x          ; odd elements
  call 5
endif
mov o0.x, r1.x
endmain
func 5
  iadd r1.x, r0.x, l7.x
ret
end
)";

inline constexpr std::array kTestPrograms = {kShapeProgram,         kDivergentLoopProgram,
                                             kNestedCallProgram,    kDecisionTreeProgram,
                                             kSignedQuotientProgram, kCallRewritesAKnownValueProgram};

}  // namespace brook::il::iltest
