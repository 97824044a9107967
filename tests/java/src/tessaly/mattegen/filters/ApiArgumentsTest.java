package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.util.Random;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.testing.ReferenceBlur;

/**
 * Random sizes, regions, arrays and images through every public entry of the filter API: each
 * call either succeeds or throws the documented IllegalArgumentException or
 * NullPointerException with the arrays unchanged; nothing else may escape.
 */
class ApiArgumentsTest {
    private static int size(Random random) {
        int pick = random.nextInt(10);
        return pick == 0 ? -1 - random.nextInt(3) : pick == 1 ? 0 : random.nextInt(24);
    }

    @Test
    void randomCallsSucceedOrFailAsDocumented() {
        Random random = new Random(2024);
        BlurWorkspace workspace = new BlurWorkspace();
        int[] types = {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_INT_ARGB_PRE, BufferedImage.TYPE_4BYTE_ABGR,
            BufferedImage.TYPE_4BYTE_ABGR_PRE, BufferedImage.TYPE_INT_RGB, BufferedImage.TYPE_BYTE_GRAY};
        int succeeded = 0;
        int refused = 0;
        for (int call = 0; call < 3000; call++) {
            int w = size(random);
            int h = size(random);
            int length = Math.max(0, Math.max(0, w) * Math.max(0, h) + random.nextInt(5) - 2);
            int[] argb = random.nextInt(30) == 0 ? null : ReferenceBlur.keyedImage(length, 1, call);
            int[] dst = random.nextInt(30) == 0 ? null : new int[Math.max(0, length + random.nextInt(5) - 2)];
            KeyFillBlur blur = KeyFillBlur.builder().radius(random.nextInt(6)).mix(random.nextInt(1001)).build();
            if (random.nextBoolean()) {
                blur = blur.toBuilder().fillColor(random.nextInt() & 0xFFFFFF).build();
            }
            if (random.nextInt(3) > 0) {
                int top = random.nextInt(20);
                int left = random.nextInt(20);
                blur = blur.withRegion(top, left, top + random.nextInt(8), left + random.nextInt(8));
            }
            int[] argbBefore = argb == null ? null : argb.clone();
            int[] dstBefore = dst == null ? null : dst.clone();
            BlurWorkspace ws = random.nextInt(30) == 0 ? null : workspace;
            int method = random.nextInt(6);
            try {
                switch (method) {
                    case 0:
                        blur.blurInPlace(argb, w, h, ws);
                        break;
                    case 1:
                        blur.fill(argb, dst, w, h, ws);
                        break;
                    case 2:
                        blur.fill(argb, w, h);
                        break;
                    case 3:
                        blur.fillColorFor(argb, w, h, ws);
                        break;
                    default:
                        int iw = 1 + random.nextInt(20);
                        int ih = 1 + random.nextInt(20);
                        BufferedImage src = new BufferedImage(iw, ih, types[random.nextInt(types.length)]);
                        src.setRGB(0, 0, iw, ih, ReferenceBlur.keyedImage(iw, ih, call), 0, iw);
                        BufferedImage out = random.nextBoolean() ? null : new BufferedImage(
                                random.nextInt(4) == 0 ? iw + 1 : iw, ih, types[random.nextInt(types.length)]);
                        if (method == 4) {
                            blur.fill(src, out, ws);
                        } else {
                            blur.filter(src, out);
                        }
                        break;
                }
                succeeded++;
            } catch (IllegalArgumentException | NullPointerException e) {
                refused++;
                assertTrue(e.getMessage() != null && !e.getMessage().isEmpty(), "a message: " + e);
                assertArrayEquals(argbBefore, argb, "call " + call + ": " + e.getMessage());
                assertArrayEquals(dstBefore, dst, "call " + call + ": " + e.getMessage());
            }
        }
        assertTrue(succeeded > 500 && refused > 500, succeeded + " succeeded, " + refused + " refused");
        assertEquals(3000, succeeded + refused);
    }
}
