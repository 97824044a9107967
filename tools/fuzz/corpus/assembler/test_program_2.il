il_ps_2_0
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
