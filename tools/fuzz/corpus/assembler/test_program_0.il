il_ps_2_0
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
