package tessaly.mattegen.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.HashSet;
import java.util.Set;
import org.junit.jupiter.api.Test;

class SampleImageTest {
    @Test
    void theSampleIsAColourfulSceneWithASoftEdgedHole() {
        int[][] sizes = {{320, 240}, {32, 32}, {500, 120}, {90, 400}};
        for (int[] size : sizes) {
            int w = size[0];
            int h = size[1];
            String name = w + "x" + h;
            int[] argb = SampleImage.argb(w, h);
            assertArrayEquals(argb, SampleImage.argb(w, h), name + " is the same every time");
            assertArrayEquals(argb, SampleImage.image(w, h).getRGB(0, 0, w, h, null, 0, w), name);

            int hole = 0;
            int band = 0;
            Set<Integer> colours = new HashSet<>();
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    int p = argb[y * w + x];
                    int alpha = p >>> 24;
                    if (alpha == 0) {
                        hole++;
                        assertEquals(0, p, name + ": a hole pixel has no colour");
                        // The band keeps the hole from touching a fully opaque pixel.
                        int[][] next = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                        for (int[] n : next) {
                            if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h) {
                                assertTrue(argb[n[1] * w + n[0]] >>> 24 < 255,
                                        name + ": hole pixel " + x + "," + y + " touches an opaque pixel");
                            }
                        }
                    } else if (alpha < 255) {
                        band++;
                    } else {
                        colours.add(p);
                    }
                }
            }
            int size2 = w * h;
            assertTrue(hole > size2 / 400 && hole < size2 / 10, name + ": hole of " + hole + " pixels");
            assertTrue(band > 0 && band < size2 / 5, name + ": band of " + band + " pixels");
            assertTrue(colours.size() > size2 / 20, name + ": " + colours.size() + " distinct colours");
        }
        // Every hue family is present in the default size: sky, grass, house, pond.
        int[] argb = SampleImage.argb(320, 240);
        boolean[] dominant = new boolean[3];
        for (int p : argb) {
            int[] c = {(p >>> 16) & 0xFF, (p >>> 8) & 0xFF, p & 0xFF};
            for (int i = 0; i < 3; i++) {
                if (p >>> 24 == 255 && c[i] > c[(i + 1) % 3] + 60 && c[i] > c[(i + 2) % 3] + 60) {
                    dominant[i] = true;
                }
            }
        }
        assertArrayEquals(new boolean[] {true, true, true}, dominant, "red, green and blue areas");
    }

    @Test
    void sizesOutsideTheLimitsAreRefused() {
        int[][] bad = {{31, 100}, {100, 31}, {8193, 32}, {32, 8193}, {-1, 50}};
        for (int[] s : bad) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> SampleImage.argb(s[0], s[1]));
            assertTrue(e.getMessage().contains(s[0] + "x" + s[1]), e.getMessage());
        }
    }

    @Test
    void theSoftEdgeIsAsWideAsAskedFor() {
        int w = 320;
        int h = 240;
        for (int feather : new int[] {3, 12, 28}) {
            int[] px = SampleImage.argb(w, h, feather);
            // Along the row with the most holes, the edge left of the first hole.
            int bestRow = 0;
            int most = -1;
            for (int y = 0; y < h; y++) {
                int holes = 0;
                for (int x = 0; x < w; x++) {
                    holes += px[y * w + x] >>> 24 == 0 ? 1 : 0;
                }
                if (holes > most) {
                    most = holes;
                    bestRow = y;
                }
            }
            int first = 0;
            while (px[bestRow * w + first] >>> 24 != 0) {
                first++;
            }
            int edge = 0;
            for (int x = first - 1; x >= 0 && px[bestRow * w + x] >>> 24 != 255; x--) {
                edge++;
            }
            assertTrue(edge >= feather - 1 && edge <= 2 * feather, "feather " + feather + ": edge " + edge);
        }
        assertThrows(IllegalArgumentException.class, () -> SampleImage.argb(w, h, 0.5));
        assertThrows(IllegalArgumentException.class, () -> SampleImage.argb(w, h, Double.NaN));
        assertThrows(IllegalArgumentException.class, () -> SampleImage.argb(w, h, 257));
    }
}
