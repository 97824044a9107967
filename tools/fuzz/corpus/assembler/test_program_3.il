il_ps_2_0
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
