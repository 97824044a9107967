package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.testing.ReferenceBlur;

/**
 * The flattened result against a model built from the plain model of the native call and
 * the compositing formula written out here; run on every backend.
 */
class FlattenTest {
    private static final int W = 41;
    private static final int H = 29;
    private static final int RADIUS = 4;

    /** The source channel over the one under it, with the source's alpha, as documented. */
    private static int over(int p, int under) {
        int a = p >>> 24;
        int out = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            int s = (p >>> shift) & 0xFF;
            int u = (under >>> shift) & 0xFF;
            out |= (int) Math.floor((s * a + u * (255 - a)) / 255.0 + 0.5) << shift;
        }
        return out;
    }

    /** The flattened image: the native model on the widened hole, the source composited over it. */
    private static int[] model(int[] src, KeyFillBlur blur, int fill) {
        Region r = blur.region().orElse(Region.whole(W, H));
        int[] widened = src.clone();
        for (int y = r.top(); y < r.bottom(); y++) {
            for (int x = r.left(); x < r.right(); x++) {
                if ((widened[y * W + x] >>> 24) != 0xFF) {
                    widened[y * W + x] = 0;
                }
            }
        }
        int[] layer = ReferenceBlur.blur(blur.radius(), blur.weights(), widened, new int[W * H], W, H, r.top(),
                r.left(), r.bottom(), r.right(), fill, blur.mix());
        int[] out = new int[W * H];
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                int i = y * W + x;
                boolean inRegion = y >= r.top() && y < r.bottom() && x >= r.left() && x < r.right();
                out[i] = over(src[i], inRegion ? layer[i] : fill);
            }
        }
        return out;
    }

    private static int[] pixels(BufferedImage image) {
        return image.getRGB(0, 0, W, H, null, 0, W);
    }

    private static BufferedImage image(int[] argb, int type) {
        BufferedImage image = new BufferedImage(W, H, type);
        image.setRGB(0, 0, W, H, argb, 0, W);
        return image;
    }

    @Test
    void everyFormGivesTheCompositeOverTheFillAndNoTransparency() {
        int[] src = ReferenceBlur.keyedImage(W, H, 11);
        KeyFillBlur mean = KeyFillBlur.builder().radius(RADIUS).mix(700).flatten(true).build();
        KeyFillBlur[] blurs = {mean, mean.withRegion(3, 5, 25, 37), mean.toBuilder().fillColor(0x00407FBF).build()};
        for (KeyFillBlur blur : blurs) {
            int fill = blur.fillColorFor(src, W, H);
            int[] expected = model(src, blur, fill);
            BlurWorkspace workspace = new BlurWorkspace();
            int[] into = new int[W * H];
            blur.fill(src, into, W, H, workspace);
            String name = blur.toString();
            assertArrayEquals(expected, blur.fill(src, W, H), name);
            assertArrayEquals(expected, into, name + " with a workspace");
            // An image of a premultiplied type cannot keep the source's raw words: the
            // result is opaque, so it reads back exactly.
            for (int type : new int[] {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_INT_ARGB_PRE,
                BufferedImage.TYPE_4BYTE_ABGR}) {
                BufferedImage in = image(src, type);
                int[] read = pixels(in);
                assertArrayEquals(model(read, blur, blur.fillColorFor(read, W, H)), pixels(blur.fill(in)),
                        name + ", image type " + type);
            }
            for (int i = 0; i < src.length; i++) {
                assertEquals(0xFF, expected[i] >>> 24, "opaque everywhere");
                if ((src[i] >>> 24) == 0xFF) {
                    assertEquals(src[i], expected[i], "an opaque pixel keeps its value");
                }
            }
        }
    }

    @Test
    void theFillLayerLiesUnderEveryPixelThatIsNotOpaque() {
        int[] src = ReferenceBlur.keyedImage(W, H, 12);
        KeyFillBlur blur = KeyFillBlur.builder().radius(RADIUS).fillColor(0x00102030).flatten(true).build();
        int[] layer = src.clone();
        blur.blurInPlace(layer, W, H);
        int[] widened = src.clone();
        for (int i = 0; i < widened.length; i++) {
            if ((widened[i] >>> 24) != 0xFF) {
                widened[i] = 0;
            }
        }
        assertArrayEquals(ReferenceBlur.blur(RADIUS, blur.weights(), widened, new int[W * H], W, H, 0, 0, H, W,
                0x00102030, 1000), layer);
        for (int i = 0; i < src.length; i++) {
            assertEquals((src[i] >>> 24) == 0xFF ? 0 : 0xFF, layer[i] >>> 24, "filled exactly under the key");
        }
    }

    @Test
    void flatteningIsASettingOfItsOwn() {
        KeyFillBlur plain = KeyFillBlur.builder().radius(2).build();
        KeyFillBlur flat = plain.toBuilder().flatten(true).build();
        assertFalse(plain.flattens());
        assertTrue(flat.flattens());
        assertTrue(flat.withRegion(1, 1, 2, 2).flattens() && flat.withWholeImage().flattens(), "kept by variants");
        assertNotEquals(plain, flat);
        assertEquals(flat, plain.toBuilder().flatten(true).build());
        assertEquals(flat.hashCode(), plain.toBuilder().flatten(true).build().hashCode());
        assertTrue(flat.toString().endsWith(", flatten]"), flat.toString());
        // Without the option partly transparent pixels stay as they were.
        int[] src = ReferenceBlur.keyedImage(W, H, 13);
        int[] filled = plain.fill(src, W, H);
        for (int i = 0; i < src.length; i++) {
            if ((src[i] >>> 24) != 0) {
                assertEquals(src[i], filled[i]);
            }
        }
    }
}
