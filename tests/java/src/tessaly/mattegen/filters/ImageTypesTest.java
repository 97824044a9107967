package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Graphics2D;
import java.awt.Point;
import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.geom.Point2D;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.DataBufferInt;
import java.awt.image.IndexColorModel;
import java.awt.image.WritableRaster;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.Random;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.testing.ReferenceBlur;

class ImageTypesTest {
    private static final int W = 37;
    private static final int H = 23;
    private static final KeyFillBlur BLUR = KeyFillBlur.builder().radius(3).region(1, 4, H - 2, W - 5).build();

    private static BufferedImage typed(int type, int[] argb) {
        BufferedImage image = new BufferedImage(W, H, type);
        image.setRGB(0, 0, W, H, argb, 0, W);
        return image;
    }

    /** A keyed image inside a larger one, so that its raster starts at an offset with a wider stride. */
    private static BufferedImage subimage(int type, int[] argb) {
        BufferedImage parent = new BufferedImage(W + 7, H + 5, type);
        int[] noise = ReferenceBlur.keyedImage(W + 7, H + 5, 99);
        parent.setRGB(0, 0, W + 7, H + 5, noise, 0, W + 7);
        BufferedImage sub = parent.getSubimage(4, 3, W, H);
        sub.setRGB(0, 0, W, H, argb, 0, W);
        return sub;
    }

    /** 16 colours: entry 0 transparent, entry 1 half transparent, the rest opaque. */
    private static BufferedImage indexed(Random random) {
        byte[] r = new byte[16];
        byte[] g = new byte[16];
        byte[] b = new byte[16];
        byte[] a = new byte[16];
        for (int i = 0; i < 16; i++) {
            r[i] = (byte) random.nextInt(256);
            g[i] = (byte) random.nextInt(256);
            b[i] = (byte) random.nextInt(256);
            a[i] = (byte) (i == 0 ? 0 : i == 1 ? 0x80 : 0xFF);
        }
        BufferedImage image = new BufferedImage(W, H, BufferedImage.TYPE_BYTE_INDEXED,
                new IndexColorModel(8, 16, r, g, b, a));
        WritableRaster raster = image.getRaster();
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                raster.setSample(x, y, 0, random.nextInt(3) == 0 ? 0 : random.nextInt(16));
            }
        }
        return image;
    }

    /** 16 bits a channel, with transparent, opaque and partly transparent pixels. */
    private static BufferedImage rgba16(Random random) {
        ColorModel model = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_sRGB),
                new int[] {16, 16, 16, 16}, true, false, Transparency.TRANSLUCENT, DataBuffer.TYPE_USHORT);
        WritableRaster raster = model.createCompatibleWritableRaster(W, H);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                int pick = random.nextInt(4);
                int alpha = pick == 0 ? 0 : pick == 1 ? 1 + random.nextInt(65534) : 65535;
                raster.setPixel(x, y, new int[] {random.nextInt(65536), random.nextInt(65536), random.nextInt(65536),
                    alpha});
            }
        }
        return new BufferedImage(model, raster, false, null);
    }

    /** Every image type, and the type its filled copy has. */
    private static Map<String, Object[]> images() {
        Random random = new Random(4);
        int[] keyed = ReferenceBlur.keyedImage(W, H, 8);
        Map<String, Object[]> cases = new LinkedHashMap<>();
        int argb = BufferedImage.TYPE_INT_ARGB;
        int pre = BufferedImage.TYPE_INT_ARGB_PRE;
        int abgr = BufferedImage.TYPE_4BYTE_ABGR;
        int abgrPre = BufferedImage.TYPE_4BYTE_ABGR_PRE;
        cases.put("INT_ARGB", new Object[] {typed(argb, keyed), argb});
        cases.put("INT_ARGB_PRE", new Object[] {typed(pre, keyed), pre});
        cases.put("4BYTE_ABGR", new Object[] {typed(abgr, keyed), abgr});
        cases.put("4BYTE_ABGR_PRE", new Object[] {typed(abgrPre, keyed), abgrPre});
        cases.put("indexed with a transparent entry", new Object[] {indexed(random), argb});
        cases.put("16-bit RGBA", new Object[] {rgba16(random), argb});
        cases.put("INT_ARGB subimage", new Object[] {subimage(argb, keyed), argb});
        cases.put("INT_ARGB_PRE subimage", new Object[] {subimage(pre, keyed), pre});
        cases.put("4BYTE_ABGR subimage", new Object[] {subimage(abgr, keyed), abgr});
        return cases;
    }

    private static int[] rgb(BufferedImage image) {
        return image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
    }

    @Test
    void everyImageTypeRoundTripsAsTheArrayPathDoes() {
        for (Map.Entry<String, Object[]> c : images().entrySet()) {
            String name = c.getKey();
            BufferedImage image = (BufferedImage) c.getValue()[0];
            int expectedType = (Integer) c.getValue()[1];
            int[] before = rgb(image);
            WritableRaster raw = image.copyData(null);
            int[] expected = BLUR.fill(before, W, H);

            BufferedImage filled = BLUR.fill(image);
            assertEquals(expectedType, filled.getType(), name);
            int[] after = rgb(filled);
            assertArrayEquals(expected, after, name + ": the int[] path's result");
            int holes = 0;
            for (int y = 0; y < H; y++) {
                for (int x = 0; x < W; x++) {
                    int i = y * W + x;
                    boolean hole = y >= 1 && y < H - 2 && x >= 4 && x < W - 5 && (before[i] >>> 24) == 0;
                    if (hole) {
                        holes++;
                        assertEquals(0xFF, after[i] >>> 24, name + ": hole pixel " + x + "," + y + " is opaque");
                    } else {
                        assertEquals(before[i], after[i], name + ": pixel " + x + "," + y + " as getRGB gave it");
                        if (expectedType == image.getType()) {
                            assertArrayEquals(raw.getPixel(x, y, (int[]) null),
                                    filled.getRaster().getPixel(x, y, (int[]) null), name + ": raw " + x + "," + y);
                        }
                    }
                }
            }
            assertTrue(holes > 20, name + ": the fixture has holes");
            assertArrayEquals(before, rgb(image), name + ": the input is not changed");

            int[] layer = before.clone();
            BLUR.blurInPlace(layer, W, H);
            BufferedImage blurred = BLUR.blur(image);
            int layerType = image.getType() == BufferedImage.TYPE_4BYTE_ABGR ? image.getType()
                    : BufferedImage.TYPE_INT_ARGB;
            assertEquals(layerType, blurred.getType(), name + ": blur's type");
            assertArrayEquals(layer, rgb(blurred), name + ": blur");
        }
    }

    @Test
    void premultipliedWordsConvertExactlyAsGetRgbDoes() {
        // Every alpha with every channel value, including colours above their alpha that no
        // premultiplied image should hold but a raster may.
        int side = 256;
        BufferedImage image = new BufferedImage(side, side, BufferedImage.TYPE_INT_ARGB_PRE);
        int[] data = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        for (int a = 0; a < 256; a++) {
            for (int c = 0; c < 256; c++) {
                data[a * side + c] = a << 24 | c << 16 | (255 - c) << 8 | (c * 7 & 0xFF);
            }
        }
        // An empty region changes nothing, so the layer is the converted image itself.
        BufferedImage converted = BLUR.withRegion(0, 0, 0, 0).blur(image);
        assertArrayEquals(image.getRGB(0, 0, side, side, null, 0, side), rgb(converted));
    }

    @Test
    void filterWritesIntoTheGivenDestinationOrMakesOne() {
        int[] keyed = ReferenceBlur.keyedImage(W, H, 12);
        for (int srcType : new int[] {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_4BYTE_ABGR_PRE}) {
            BufferedImage src = typed(srcType, keyed);
            int[] expected = BLUR.fill(rgb(src), W, H);
            BufferedImage made = BLUR.filter(src, null);
            assertEquals(srcType, made.getType(), "made of the source's type");
            assertArrayEquals(expected, rgb(made));
            for (int dstType : new int[] {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_4BYTE_ABGR,
                BufferedImage.TYPE_INT_ARGB_PRE}) {
                BufferedImage dst = new BufferedImage(W, H, dstType);
                assertSame(dst, BLUR.filter(src, dst), "returns the destination");
                assertEquals(dstType, dst.getType());
                // A destination of another type gets each pixel as setRGB would set it.
                BufferedImage viaSetRgb = new BufferedImage(W, H, dstType);
                viaSetRgb.setRGB(0, 0, W, H, expected, 0, W);
                assertArrayEquals(rgb(viaSetRgb), rgb(dst), srcType + " into " + dstType);
            }
        }
        // Drawn through Graphics2D, which asks the op for its destination.
        BufferedImage canvas = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);
        Graphics2D g = canvas.createGraphics();
        g.setComposite(java.awt.AlphaComposite.Src);
        g.drawImage(typed(BufferedImage.TYPE_INT_ARGB, keyed), BLUR, 0, 0);
        g.dispose();
        assertArrayEquals(BLUR.fill(keyed, W, H), rgb(canvas));
    }

    @Test
    void bufferedImageOpAnswersAboutGeometry() {
        BufferedImage src = new BufferedImage(W, H, BufferedImage.TYPE_BYTE_INDEXED);
        assertEquals(new java.awt.Rectangle(0, 0, W, H), BLUR.getBounds2D(src));
        Point2D into = new Point();
        assertSame(into, BLUR.getPoint2D(new Point2D.Double(3, 4), into));
        assertEquals(new Point(3, 4), into);
        assertEquals(new Point2D.Double(1.5, 2.5), BLUR.getPoint2D(new Point2D.Double(1.5, 2.5), null));
        assertEquals(null, BLUR.getRenderingHints());
        BufferedImage made = BLUR.createCompatibleDestImage(src, null);
        assertEquals(BufferedImage.TYPE_INT_ARGB, made.getType(), "an indexed type cannot hold new colours");
        ColorModel model = new BufferedImage(1, 1, BufferedImage.TYPE_4BYTE_ABGR).getColorModel();
        BufferedImage withModel = BLUR.createCompatibleDestImage(src, model);
        assertSame(model, withModel.getColorModel());
        assertEquals(W, withModel.getWidth());
        assertEquals(H, withModel.getHeight());
    }

    @Test
    void badDestinationsAreRefusedBeforeAnythingChanges() {
        BufferedImage src = typed(BufferedImage.TYPE_INT_ARGB, ReferenceBlur.keyedImage(W, H, 2));
        int[] srcBefore = rgb(src);
        BufferedImage small = new BufferedImage(W - 1, H, BufferedImage.TYPE_INT_ARGB);
        int[] smallBefore = rgb(small);
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> BLUR.filter(src, small));
        assertEquals("dst is 36x23, src is 37x23; they must be the same size", e.getMessage());
        assertArrayEquals(smallBefore, rgb(small));
        e = assertThrows(IllegalArgumentException.class, () -> BLUR.filter(src, src));
        assertTrue(e.getMessage().startsWith("dst is src"), e.getMessage());
        assertArrayEquals(srcBefore, rgb(src));
        BufferedImage tooSmallForRegion = new BufferedImage(W - 6, H, BufferedImage.TYPE_INT_ARGB);
        e = assertThrows(IllegalArgumentException.class, () -> BLUR.fill(tooSmallForRegion));
        assertTrue(e.getMessage().contains("does not fit in a 31x23 image"), e.getMessage());
        assertEquals("src", assertThrows(NullPointerException.class, () -> BLUR.filter(null, null)).getMessage());
        assertEquals("image", assertThrows(NullPointerException.class, () -> BLUR.fill((BufferedImage) null))
                .getMessage());
        assertEquals("image", assertThrows(NullPointerException.class, () -> BLUR.blur(null)).getMessage());
        assertEquals("workspace", assertThrows(NullPointerException.class, () -> BLUR.fill(src, null, null))
                .getMessage());
        assertNotSame(src, BLUR.filter(src, null));
    }
}
