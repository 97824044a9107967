il_ps_2_0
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
