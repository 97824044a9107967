il_ps_2_0
dcl_literal l0, 0x00000000, 0x00000000, 0x00000000, 0x00000000
dcl_literal l1, 0x00000001, 0x00000001, 0x00000001, 0x00000001
dcl_literal l2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF
dcl_literal l3, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF
dcl_literal l4, 0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000
dcl_literal l5, 0x80000000, 0x80000000, 0x80000000, 0x80000000
dcl_literal l6, 0x3E9A209B, 0x3E9A209B, 0x3E9A209B, 0x3E9A209B
dcl_literal l7, 0x3F317218, 0x3F317218, 0x3F317218, 0x3F317218
dcl_literal l8, 0x40490FDB, 0x40490FDB, 0x40490FDB, 0x40490FDB
dcl_literal l9, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB, 0x3FC90FDB
dcl_literal l10, 0x00000003, 0x00000003, 0x00000003, 0x00000003
dcl_literal l11, 0x00000002, 0x00000002, 0x00000002, 0x00000002
dcl_literal l12, 0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000
dcl_literal l13, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000
dcl_literal l14, 0x00000010, 0x00000010, 0x00000010, 0x00000010
dcl_literal l15, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF
dcl_literal l16, 0x00000008, 0x00000008, 0x00000008, 0x00000008
dcl_literal l17, 0x000003E8, 0x000003E8, 0x000003E8, 0x000003E8
dcl_output_usage(generic) o0.xyzw
dcl_resource_id(0)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_resource_id(1)_type(2d,unnorm)_fmtx(float)_fmty(float)_fmtz(float)_fmtw(float)
dcl_input_position_interp(linear_noperspective) v0.xy__
dcl_cb cb0[8]
mov r0.xy__, v0.xyyy
mov r1.x___, cb0[0].x
mov r4, cb0[1]
mov r5, cb0[2]
mov r6, cb0[3]
mov r7, cb0[4]
mov r2.x___, cb0[5].x
mov r8, cb0[6]
mov r9, cb0[7]
call 2
call 1
endmain
func 1
mov o0, r10
ret
func 2
call 6
call 3
mov r10, l0
mov r10.x___, r35.x
ret
func 3
mov r21.x___, r20.y
mov r21._y__, r20.x
mov r40.x___, l1.x
itof r40._y__, r21.x
itof r40.__z_, r21.y
call 4
and r22.x___, r41.x, l13.x
iadd r23.x___, r21.x, r1.x_neg(xyzw)
imax r23.x___, r23.x, l0.x
iadd r23.x___, r23.x, r21.x_neg(xyzw)
iadd r24.x___, r21.x, r1.x
iadd r25.x___, r2.x, l1.x_neg(xyzw)
imin r24.x___, r24.x, r25.x
iadd r24.x___, r24.x, r21.x_neg(xyzw)
mov r26, l0
mov r27.x___, r23.x
whileloop
ige r28.x___, r24.x, r27.x
break_logicalz r28.x
iadd r29.x___, r21.x, r27.x
mov r40.x___, l1.x
itof r40._y__, r29.x
itof r40.__z_, r21.y
call 4
mov r29._y__, r41.x
iadd r45.x___, r1.x, r27.x
call 7
mov r29.__z_, r41.x
ishr r30.x___, r29.y, l14.x
and r30.x___, r30.x, l15.x
imul r30.x___, r30.x, r29.z
iadd r26.x___, r26.x, r30.x
ishr r30.x___, r29.y, l16.x
and r30.x___, r30.x, l15.x
imul r30.x___, r30.x, r29.z
iadd r26._y__, r26.y, r30.x
and r30.x___, r29.y, l15.x
imul r30.x___, r30.x, r29.z
iadd r26.__z_, r26.z, r30.x
iadd r26.___w, r26.w, r29.z
iadd r27.x___, r27.x, l1.x
endloop
mov r50.x___, r26.x
mov r50._y__, r26.w
call 5
ishl r31.x___, r51.x, l14.x
ior r35.x___, r22.x, r31.x
mov r50.x___, r26.y
mov r50._y__, r26.w
call 5
ishl r31.x___, r51.x, l16.x
ior r35.x___, r35.x, r31.x
mov r50.x___, r26.z
mov r50._y__, r26.w
call 5
ior r35.x___, r35.x, r51.x
ret
func 4
ieq r42.x___, r40.x, l0.x
if_logicalnz r42.x
sample_resource(0)_sampler(0) r43, r40.yzzz
mov r41.x___, r43.x
endif
ieq r42._y__, r40.x, l1.x
if_logicalnz r42.y
sample_resource(1)_sampler(0) r43, r40.yzzz
mov r41.x___, r43.x
endif
ret
func 5
inegate r52.x___, r50.x
imax r52.x___, r50.x, r52.x
inegate r52._y__, r50.y
imax r52._y__, r50.y, r52.y
udiv r52.__z_, r52.x, r52.y
inegate r52.___w, r52.z
ixor r53.x___, r50.x, r50.y
and r53.x___, r53.x, l5.x
cmov_logical r51.x___, r53.x, r52.w, r52.z
ret
func 6
ftoi r60.xy__, r0.xyyy
imul r60.__z_, r60.y, r9.x
iadd r60.__z_, r60.z, r60.x
mov r50.x___, r60.z
mov r50._y__, r8.x
call 5
mov r61.x___, r51.x
imul r61._y__, r51.x, r8.x
iadd r20.x___, r60.z, r61.y_neg(xyzw)
mov r50.x___, r61.x
mov r50._y__, r8.y
call 5
mov r61.__z_, r51.x
imul r61.___w, r51.x, r8.y
iadd r20._y__, r61.x, r61.w_neg(xyzw)
mov r20.__z_, r61.z
mov r20.___w, l0.x
ret
func 7
mov r50.x___, r45.x
mov r50._y__, r5.x
call 5
mov r46.x___, r51.x
imul r46._y__, r51.x, r5.x
iadd r46._y__, r45.x, r46.y_neg(xyzw)
mov r40.x___, l0.x
itof r40._y__, r46.y
add r40._y__, r40.y, l12.x
itof r40.__z_, r46.x
add r40.__z_, r40.z, l12.x
call 4
ret

end
