il_ps_2_0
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
