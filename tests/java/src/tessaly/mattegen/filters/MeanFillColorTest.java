package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.Random;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.testing.ReferenceMeanColor;

class MeanFillColorTest {
    /**
     * An opaque picture with a few transparent blobs, each in a band of partly transparent
     * pixels {@code feather} wide, so that whether opaque pixels are near a hole depends on the
     * reach.
     */
    static int[] blobs(int width, int height, int count, int feather, Random random) {
        int[] image = new int[width * height];
        for (int i = 0; i < image.length; i++) {
            image[i] = 0xFF000000 | (random.nextInt() & 0xFFFFFF);
        }
        for (int b = 0; b < count; b++) {
            int cx = random.nextInt(width);
            int cy = random.nextInt(height);
            int radius = random.nextInt(Math.max(1, Math.min(width, height) / 4) + 1);
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    int d = Math.max(Math.abs(x - cx), Math.abs(y - cy)) - radius;
                    int i = y * width + x;
                    if (d <= 0) {
                        image[i] &= 0x00FFFFFF;
                    } else if (d <= feather && (image[i] >>> 24) == 0xFF) {
                        image[i] = (1 + random.nextInt(254)) << 24 | (image[i] & 0xFFFFFF);
                    }
                }
            }
        }
        return image;
    }

    @Test
    void matchesThePlainModelOnBlobsRegionsAndReaches() {
        Random random = new Random(15);
        // Widths past 256 cross the packed sums' chunks; single rows and columns hit the ends.
        int[][] sizes = {{1, 1}, {1, 40}, {40, 1}, {7, 5}, {33, 21}, {300, 9}, {9, 300}, {520, 12}};
        for (int[] size : sizes) {
            int w = size[0];
            int h = size[1];
            for (int trial = 0; trial < 12; trial++) {
                int feather = random.nextInt(10);
                int[] image = blobs(w, h, 1 + random.nextInt(3), feather, random);
                int top = random.nextInt(h + 1);
                int bottom = top + random.nextInt(h - top + 1);
                int left = random.nextInt(w + 1);
                int right = left + random.nextInt(w - left + 1);
                if (trial % 3 == 0) {
                    top = 0;
                    left = 0;
                    bottom = h;
                    right = w;
                }
                int reach = random.nextInt(8);
                int expected = ReferenceMeanColor.nearHole(image, w, h, top, left, bottom, right, reach);
                int[] before = image.clone();
                String name = String.format("%dx%d, region %d,%d,%d,%d, reach %d, feather %d", w, h, top, left,
                        bottom, right, reach, feather);
                assertEquals(expected, MeanFillColor.nearHole(image, w, h, Region.of(top, left, bottom, right),
                        reach), name);
                assertEquals(java.util.Arrays.hashCode(before), java.util.Arrays.hashCode(image), "not changed");
            }
        }
    }

    @Test
    void bandsOfRowsAddUpToTheOnePassColourAndCopyTheirRows() {
        // Bands thinner than the reach, more bands than rows, and regions that start or end
        // inside a band; with a feather wider than the reach some bands find no near pixel.
        Random random = new Random(1515);
        int[][] sizes = {{7, 5}, {33, 21}, {300, 9}, {9, 300}, {520, 40}};
        BlurWorkspace workspace = new BlurWorkspace();
        for (int[] size : sizes) {
            int w = size[0];
            int h = size[1];
            for (int trial = 0; trial < 10; trial++) {
                int feather = random.nextInt(10);
                int[] image = blobs(w, h, 1 + random.nextInt(3), feather, random);
                int top = random.nextInt(h + 1);
                int bottom = top + random.nextInt(h - top + 1);
                int left = random.nextInt(w + 1);
                int right = left + random.nextInt(w - left + 1);
                int reach = random.nextInt(8);
                int bands = 2 + random.nextInt(7);
                int expected = ReferenceMeanColor.nearHole(image, w, h, top, left, bottom, right, reach);
                int[] copy = new int[w * h + 1];
                copy[w * h] = 0x5A5A5A5A;
                String name = String.format("%dx%d, region %d,%d,%d,%d, reach %d, feather %d, %d bands", w, h, top,
                        left, bottom, right, reach, feather, bands);
                assertEquals(expected, MeanFillColor.nearHole(image, w, h, Region.of(top, left, bottom, right), reach,
                        workspace, copy, bands), name);
                assertArrayEquals(image, java.util.Arrays.copyOf(copy, w * h), name + ": copied rows");
                assertEquals(0x5A5A5A5A, copy[w * h], name + ": past the image");
            }
        }
    }

    @Test
    void aFrameLargeEnoughForBandsGivesTheModelsColour() {
        int w = 640;
        int h = 480;
        int[] frame = tessaly.mattegen.tools.SampleImage.argb(w, h);
        // The sample's soft edge is wider than a small reach (the fallback) and narrower than
        // a large one.
        for (int reach : new int[] {2, 12}) {
            assertEquals(ReferenceMeanColor.nearHole(frame, w, h, 0, 0, h, w, reach),
                    MeanFillColor.nearHole(frame, w, h, Region.whole(w, h), reach), "reach " + reach);
        }
    }

    /**
     * A round key: a fully transparent core of radius 15 in the middle of a 128x128 image, a
     * soft edge {@code feather} wide whose alpha rises with the distance, then opaque pixels
     * of {@code surrounding} (each channel a little noisy) out to distance 46, and a dark
     * frame beyond, which dominates the mean of the whole image.
     */
    static int[] roundKey(int feather, int surrounding, Random random) {
        int size = 128;
        int[] image = new int[size * size];
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                double d = Math.hypot(x - 63.5, y - 63.5) - 15;
                int noise = (random.nextInt(9) - 4) * 0x010101;
                int color = d <= 46 ? surrounding + noise : 0x302040;
                int alpha = d <= 0 ? 0 : d <= feather ? Math.max(1, Math.min(254, (int) (255 * d / (feather + 1)))) : 255;
                image[y * size + x] = alpha << 24 | color;
            }
        }
        return image;
    }

    @Test
    void theColourFollowsTheSurroundingsWhateverTheFeather() {
        int radius = 6;
        int skin = 0xC07B5D;
        Random random = new Random(21);
        Region whole = Region.whole(128, 128);
        for (int feather = 0; feather <= 4 * radius; feather++) {
            int[] key = roundKey(feather, skin, random);
            int colour = MeanFillColor.nearHole(key, 128, 128, whole, radius);
            String name = "feather " + feather + ": " + Integer.toHexString(colour);
            assertTrue(distance(colour, skin) <= 2, name);
            assertEquals(ReferenceMeanColor.nearHole(key, 128, 128, 0, 0, 128, 128, radius), colour, name);
            int earlier = ReferenceMeanColor.nearCoreOnly(key, 128, 128, 0, 0, 128, 128, radius);
            if (feather < radius) {
                assertEquals(earlier, colour, name + ": the earlier rule's colour");
            } else if (feather >= radius * 3 / 2) {
                // Past the reach even along the diagonals, the earlier rule gave the whole
                // image's mean, far from the surroundings.
                assertTrue(distance(earlier, skin) > 40, name + ", earlier " + Integer.toHexString(earlier));
            }
        }
    }

    /** The largest difference of a channel. */
    private static int distance(int a, int b) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            d = Math.max(d, Math.abs(((a >>> shift) & 0xFF) - ((b >>> shift) & 0xFF)));
        }
        return d;
    }

    @Test
    void widensFromTheCoreToItsEdgeToTheWholeImage() {
        // A hole in a partly transparent band 3 wide inside a 21x21 image of blue 0x10, with
        // one pixel of 0xF0 in a corner and a dark outer frame 2 wide.
        int w = 21;
        int h = 21;
        int[] image = new int[w * h];
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                boolean frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
                image[y * w + x] = frame ? 0xFF000000 : 0xFF000010;
            }
        }
        for (int y = 7; y <= 13; y++) {
            for (int x = 7; x <= 13; x++) {
                image[y * w + x] = 0x80FFFFFF;
            }
        }
        image[10 * w + 10] = 0;
        image[0] = 0xFF0000F0;
        Region whole = Region.whole(w, h);
        assertEquals(0x10, MeanFillColor.nearHole(image, w, h, whole, 4), "the core reaches the blue at distance 4");
        assertEquals(0x10, MeanFillColor.nearHole(image, w, h, whole, 3), "the edge reaches the blue");
        // Reach 0 finds nothing near either: the mean of all opaque pixels.
        int opaque = w * h - 49;
        int blue = 21 * 21 - 4 * 2 * 19 - 49;
        int all = (int) Math.round((blue * 0x10 + 0xF0) / (double) opaque);
        assertEquals(all, MeanFillColor.nearHole(image, w, h, whole, 0), "all opaque pixels");
        // The region decides which pixels are hole or edge: one without them finds none near.
        assertEquals(all, MeanFillColor.nearHole(image, w, h, Region.of(0, 0, 2, 21), 3), "no hole in the region");
        assertEquals(0, MeanFillColor.nearHole(new int[] {0, 0x40FFFFFF}, 2, 1, whole(2, 1), 5), "no opaque pixel");
        assertEquals(0, MeanFillColor.nearHole(new int[0], 0, 0, whole(0, 0), 1), "empty image");
    }

    private static Region whole(int w, int h) {
        return Region.whole(w, h);
    }

    @Test
    void badArgumentsAreRefused() {
        int[] image = new int[12];
        assertEquals("argb", assertThrows(NullPointerException.class,
                () -> MeanFillColor.nearHole(null, 3, 4, whole(3, 4), 1)).getMessage());
        assertEquals("region", assertThrows(NullPointerException.class,
                () -> MeanFillColor.nearHole(image, 3, 4, null, 1)).getMessage());
        assertThrows(IllegalArgumentException.class, () -> MeanFillColor.nearHole(image, 4, 4, whole(4, 4), 1));
        assertThrows(IllegalArgumentException.class, () -> MeanFillColor.nearHole(image, 3, 4, whole(4, 3), 1));
        assertThrows(IllegalArgumentException.class, () -> MeanFillColor.nearHole(image, 3, 4, whole(3, 4), -1));
        assertThrows(IllegalArgumentException.class, () -> MeanFillColor.nearHole(image, 3, 4, whole(3, 4), 101));
    }
}
