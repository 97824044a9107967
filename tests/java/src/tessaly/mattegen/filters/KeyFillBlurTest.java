package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.util.LinkedHashMap;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import tessaly.mattegen.testing.ReferenceBlur;

class KeyFillBlurTest {
    private static final int W = 41;
    private static final int H = 29;

    @Test
    void gaussianWeightsFollowTheDocumentedFormula() {
        assertArrayEquals(new int[] {139, 621, 1024, 621, 139}, KeyFillBlur.gaussianWeights(2, 1.0));
        // Tails that round to 0 are raised to 1, so a window cut short by the border never sums to 0.
        assertArrayEquals(new int[] {1, 1, 4, 1024, 4, 1, 1}, KeyFillBlur.gaussianWeights(3, 0.3));
        assertArrayEquals(new int[] {1024}, KeyFillBlur.gaussianWeights(0, 5.0));
        // The widest, flattest kernel still sums far below the overflow limit.
        int[] flat = KeyFillBlur.gaussianWeights(100, 1e9);
        assertEquals(201, flat.length);
        assertEquals(201 * 1024, java.util.Arrays.stream(flat).sum());
        assertTrue(201 * 1024 * 40 < KeyFillBlur.MAX_WEIGHT_SUM);
    }

    @Test
    void builderChoosesTheWeightsItDocuments() {
        assertArrayEquals(KeyFillBlur.gaussianWeights(8, 4.0), KeyFillBlur.builder().build().weights());
        assertArrayEquals(KeyFillBlur.gaussianWeights(12, 6.0), KeyFillBlur.builder().radius(12).build().weights());
        assertArrayEquals(KeyFillBlur.gaussianWeights(12, 2.5),
                KeyFillBlur.builder().sigma(2.5).radius(12).build().weights());
        int[] hand = {1, 4, 6, 4, 1};
        KeyFillBlur blur = KeyFillBlur.builder().radius(2).weights(hand).build();
        hand[2] = 99;
        blur.weights()[0] = 99;
        assertArrayEquals(new int[] {1, 4, 6, 4, 1}, blur.weights(), "the weights are copied both ways");
        assertEquals(2, blur.radius());
    }

    /** Settings, and the same call's region and mix for the model. */
    private static final class ModelCase {
        final String name;
        final KeyFillBlur blur;
        final int[] region;
        final int mix;

        ModelCase(String name, KeyFillBlur blur, int[] region, int mix) {
            this.name = name;
            this.blur = blur;
            this.region = region;
            this.mix = mix;
        }
    }

    @Test
    void blurInPlaceIsTheNativeCallTheModelDescribes() {
        ModelCase[] cases = {
            new ModelCase("region away from every border, fixed fill, partial mix",
                    KeyFillBlur.builder().weights(ReferenceBlur.bellWeights(4)).region(3, 5, 20, 30)
                            .fillColor(0x00407fbf).mix(700).build(), new int[] {3, 5, 20, 30}, 700),
            new ModelCase("non-square region on the right and bottom borders, hand weights, mix 0",
                    KeyFillBlur.builder().weights(1, 4, 6, 4, 1).region(10, 2, H, W).fillColor(0x00102030).mix(0)
                            .build(), new int[] {10, 2, H, W}, 0),
            new ModelCase("whole image, Gaussian weights, fill from the image",
                    KeyFillBlur.builder().radius(6).build(), new int[] {0, 0, H, W}, 1000),
        };
        for (ModelCase c : cases) {
            int[] image = ReferenceBlur.keyedImage(W, H, 11);
            int fill = c.blur.fillColorFor(image, W, H);
            int[] expected = ReferenceBlur.blur(c.blur.radius(), c.blur.weights(), image, new int[W * H], W, H,
                    c.region[0], c.region[1], c.region[2], c.region[3], fill, c.mix);
            c.blur.blurInPlace(image, W, H);
            assertArrayEquals(expected, image, c.name);
        }
    }

    @Test
    void fillChangesOnlyTheTransparentPixelsOfTheRegion() {
        KeyFillBlur blur = KeyFillBlur.builder().radius(3).region(4, 6, 22, 33).fillColor(0x00204060).build();
        int[] image = ReferenceBlur.keyedImage(W, H, 5);
        int[] before = image.clone();
        int[] layer = ReferenceBlur.blur(3, blur.weights(), image, new int[W * H], W, H, 4, 6, 22, 33,
                0x00204060, 1000);
        int[] filled = blur.fill(image, W, H);
        assertArrayEquals(before, image, "the input is not changed");
        int changed = 0;
        for (int r = 0; r < H; r++) {
            for (int c = 0; c < W; c++) {
                int i = r * W + c;
                boolean hole = r >= 4 && r < 22 && c >= 6 && c < 33 && (before[i] >>> 24) == 0;
                assertEquals(hole ? layer[i] : before[i], filled[i], "pixel " + r + "," + c);
                if (hole) {
                    assertEquals(0xFF, filled[i] >>> 24, "a filled pixel is opaque");
                    changed++;
                }
            }
        }
        assertTrue(changed > 50, "the fixture has a hole to fill");
    }

    @Test
    void bufferedImagesGiveTheSameResultAsArraysAndStayUnchanged() {
        KeyFillBlur blur = KeyFillBlur.builder().radius(5).region(2, 3, 25, 38).build();
        int[] pixels = ReferenceBlur.keyedImage(W, H, 21);
        int[] layer = pixels.clone();
        blur.blurInPlace(layer, W, H);
        int[] filled = blur.fill(pixels, W, H);
        for (int type : new int[] {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_4BYTE_ABGR}) {
            BufferedImage image = new BufferedImage(W, H, type);
            image.setRGB(0, 0, W, H, pixels, 0, W);
            BufferedImage blurred = blur.blur(image);
            BufferedImage fillImage = blur.fill(image);
            assertEquals(type, blurred.getType(), "the input's type is kept");
            assertEquals(type, fillImage.getType(), "the input's type is kept");
            assertArrayEquals(layer, blurred.getRGB(0, 0, W, H, null, 0, W), "blur, type " + type);
            assertArrayEquals(filled, fillImage.getRGB(0, 0, W, H, null, 0, W), "fill, type " + type);
            assertArrayEquals(pixels, image.getRGB(0, 0, W, H, null, 0, W), "input, type " + type);
        }
    }

    private static BufferedImage image(int[] argb, int type) {
        BufferedImage image = new BufferedImage(W, H, type);
        image.setRGB(0, 0, W, H, argb, 0, W);
        return image;
    }

    private static int[] rgb(BufferedImage image) {
        return image.getRGB(0, 0, W, H, null, 0, W);
    }

    /**
     * Every public pixel method is a door into one run; each must reach it with its own
     * settings, region and output. One workspace serves every door and setting, so that what
     * a run leaves in it cannot leak into the next.
     */
    @Test
    void everyDoorGivesTheWordsOfItsArrayForm() {
        int[] src = ReferenceBlur.keyedImage(W, H, 23);
        KeyFillBlur mean = KeyFillBlur.builder().radius(3).build();
        KeyFillBlur fixed = KeyFillBlur.builder().radius(2).fillColor(0x00336699).mix(600).region(2, 3, 25, 38).build();
        BlurWorkspace workspace = new BlurWorkspace();
        for (KeyFillBlur blur : new KeyFillBlur[] {mean, fixed, mean.toBuilder().flatten(true).build(),
                fixed.toBuilder().flatten(true).build()}) {
            int[] filled = blur.fill(src, W, H);
            int[] layer = src.clone();
            blur.blurInPlace(layer, W, H);
            Map<String, int[]> fills = new LinkedHashMap<>();
            int[] dst = new int[W * H];
            blur.fill(src, dst, W, H, workspace);
            fills.put("fill(int[], dst, workspace)", dst);
            fills.put("fill(image)", rgb(blur.fill(image(src, BufferedImage.TYPE_INT_ARGB))));
            fills.put("fill(image, image, workspace)", rgb(blur.fill(image(src, BufferedImage.TYPE_INT_ARGB),
                    new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB), workspace)));
            fills.put("fill of 4BYTE_ABGR into its type, workspace", rgb(blur.fill(
                    image(src, BufferedImage.TYPE_4BYTE_ABGR), new BufferedImage(W, H, BufferedImage.TYPE_4BYTE_ABGR),
                    workspace)));
            fills.put("filter(image, null)", rgb(blur.filter(image(src, BufferedImage.TYPE_INT_ARGB), null)));
            fills.put("filter(image, 4BYTE_ABGR)", rgb(blur.filter(image(src, BufferedImage.TYPE_INT_ARGB),
                    new BufferedImage(W, H, BufferedImage.TYPE_4BYTE_ABGR))));
            for (Map.Entry<String, int[]> door : fills.entrySet()) {
                assertArrayEquals(filled, door.getValue(), blur + ": " + door.getKey());
            }
            Map<String, int[]> layers = new LinkedHashMap<>();
            int[] inPlace = src.clone();
            blur.blurInPlace(inPlace, W, H, workspace);
            layers.put("blurInPlace(int[], workspace)", inPlace);
            layers.put("blur(image)", rgb(blur.blur(image(src, BufferedImage.TYPE_INT_ARGB))));
            layers.put("blur(4BYTE_ABGR image)", rgb(blur.blur(image(src, BufferedImage.TYPE_4BYTE_ABGR))));
            for (Map.Entry<String, int[]> door : layers.entrySet()) {
                assertArrayEquals(layer, door.getValue(), blur + ": " + door.getKey());
            }
        }
    }

    @Test
    void meanFillColourAveragesTheOpaquePixelsNearTheRegionsHole() {
        final int o = 0xFF000000;
        // 7x5; one hole pixel at row 2, column 3. With radius 1 only the 3x3 block around it
        // counts; the partly transparent pixel and the far opaque pixel do not.
        int[] image = new int[7 * 5];
        java.util.Arrays.fill(image, o | 0x0000FF);
        image[2 * 7 + 3] = 0;
        image[1 * 7 + 2] = o | 0x100000;
        image[1 * 7 + 3] = o | 0x110000;
        image[1 * 7 + 4] = o | 0x120000;
        image[2 * 7 + 2] = o | 0x130000;
        image[2 * 7 + 4] = 0x80FFFFFF;
        image[3 * 7 + 2] = o | 0x140000;
        image[3 * 7 + 3] = o | 0x150000;
        image[3 * 7 + 4] = o | 0x160001;
        // (0x10+0x11+0x12+0x13+0x14+0x15+0x16) / 7 = 0x13; blue 1/7 rounds to 0.
        KeyFillBlur radius1 = KeyFillBlur.builder().weights(1, 2, 1).build();
        assertEquals(0x00130000, radius1.fillColorFor(image, 7, 5));
        // A hole outside the region is ignored; with no hole left, all opaque pixels count.
        KeyFillBlur elsewhere = KeyFillBlur.builder().weights(1, 2, 1).region(0, 5, 5, 7).build();
        int blues = 7 * 5 - 9;
        int expectedRed = (int) Math.round((0x10 + 0x11 + 0x12 + 0x13 + 0x14 + 0x15 + 0x16) / 33.0);
        int expectedBlue = (int) Math.round((blues * 255 + 1) / 33.0);
        assertEquals(expectedRed << 16 | expectedBlue, elsewhere.fillColorFor(image, 7, 5));
        assertEquals(0, radius1.fillColorFor(new int[] {0, 0x7F123456}, 2, 1), "no opaque pixel");
        // A fixed colour is used as it is.
        assertEquals(0x00ABCDEF, KeyFillBlur.builder().fillColor(0x00ABCDEF).build().fillColorFor(image, 7, 5));
    }

    @Test
    void badSettingsAreRefusedWithTheValueInTheMessage() {
        Map<String, Executable> cases = new LinkedHashMap<>();
        cases.put("radius = -1 lies outside 0..100", () -> KeyFillBlur.builder().radius(-1));
        cases.put("radius = 101 lies outside 0..100", () -> KeyFillBlur.gaussianWeights(101, 3));
        cases.put("sigma = 0.0 is not", () -> KeyFillBlur.builder().sigma(0));
        cases.put("sigma = NaN is not", () -> KeyFillBlur.gaussianWeights(3, Double.NaN));
        cases.put("sigma = Infinity is not", () -> KeyFillBlur.builder().sigma(Double.POSITIVE_INFINITY));
        cases.put("weights has 0 entries", () -> KeyFillBlur.builder().weights());
        cases.put("weights has 4 entries", () -> KeyFillBlur.builder().weights(1, 2, 2, 1));
        cases.put("weights has 203 entries", () -> KeyFillBlur.builder().weights(new int[203]));
        cases.put("weights[1] = 0 is below 1", () -> KeyFillBlur.builder().weights(1, 0, 1));
        cases.put("weights[0] = -5 is below 1", () -> KeyFillBlur.builder().weights(-5, 10, -5));
        cases.put("weights sum to 8421505, above 8421504",
                () -> KeyFillBlur.builder().weights(4_000_000, 421_505, 4_000_000));
        cases.put("radius = 3 does not match 5 weights",
                () -> KeyFillBlur.builder().radius(3).weights(1, 4, 6, 4, 1).build());
        cases.put("sigma applies to Gaussian weights",
                () -> KeyFillBlur.builder().sigma(2).weights(1, 2, 1).build());
        cases.put("region top = -1, left = 0 must not be negative", () -> KeyFillBlur.builder().region(-1, 0, 5, 5));
        cases.put("region rows 5..4, columns 0..5 is reversed", () -> KeyFillBlur.builder().region(5, 0, 4, 5));
        cases.put("region rows 0..5, columns 6..5 is reversed", () -> KeyFillBlur.builder().region(0, 6, 5, 5));
        cases.put("fill colour FF204060 has alpha FF", () -> KeyFillBlur.builder().fillColor(0xFF204060));
        cases.put("fill colour 01000000 has alpha 01", () -> KeyFillBlur.builder().fillColor(0x01000000));
        cases.put("mix = -1 lies outside 0..1000", () -> KeyFillBlur.builder().mix(-1));
        cases.put("mix = 1001 lies outside 0..1000", () -> KeyFillBlur.builder().mix(1001));
        for (Map.Entry<String, Executable> c : cases.entrySet()) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, c.getValue(), c.getKey());
            assertTrue(e.getMessage().contains(c.getKey()), "expected '" + c.getKey() + "' in: " + e.getMessage());
        }
        // The limits themselves are accepted.
        KeyFillBlur.builder().weights(4_000_000, 421_504, 4_000_000).radius(1).mix(0).build();
        KeyFillBlur.builder().radius(100).mix(1000).fillColor(0x00FFFFFF).region(0, 0, 0, 0).build();
    }

    @Test
    void imagesThatDoNotFitTheSettingsAreRefusedBeforeTheNativeCall() {
        KeyFillBlur whole = KeyFillBlur.builder().radius(2).build();
        KeyFillBlur region = KeyFillBlur.builder().radius(2).region(0, 0, H, W).build();
        int[] image = ReferenceBlur.keyedImage(W, H, 3);
        int[] before = image.clone();
        Map<String, Executable> cases = new LinkedHashMap<>();
        cases.put("argb has 1189 entries, fewer than width*height = 41*30 = 1230", () -> whole.blurInPlace(image, W, H + 1));
        cases.put("argb has 1189 entries, fewer than width*height = 65536*65536", () -> whole.fill(image, 65536, 65536));
        cases.put("image size -41x29 is negative", () -> whole.blurInPlace(image, -W, H));
        cases.put("image size 41x-1 is negative", () -> whole.fill(image, W, -1));
        cases.put("region rows 0..29, columns 0..41 does not fit in a 40x29 image", () -> region.blurInPlace(image, W - 1, H));
        cases.put("region rows 0..29, columns 0..41 does not fit in a 41x28 image", () -> region.fill(image, W, H - 1));
        cases.put("does not fit in a 40x29 image", () -> region.fillColorFor(image, W - 1, H));
        for (Map.Entry<String, Executable> c : cases.entrySet()) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, c.getValue(), c.getKey());
            assertTrue(e.getMessage().contains(c.getKey()), "expected '" + c.getKey() + "' in: " + e.getMessage());
            assertArrayEquals(before, image, c.getKey());
        }
        assertThrows(NullPointerException.class, () -> whole.blurInPlace(null, 0, 0));
        BufferedImage tooSmall = new BufferedImage(W - 1, H, BufferedImage.TYPE_INT_ARGB);
        assertThrows(IllegalArgumentException.class, () -> region.fill(tooSmall));
        // An empty image is no error.
        whole.blurInPlace(new int[0], 0, 0);
    }
}
