package tessaly.mattegen.testing;

import java.util.Arrays;
import java.util.Random;
import tessaly.mattegen.filters.SingleSource765KeyFilter;

/**
 * A plain Java model of one blur call, written from the description of the filter
 * and independent of the native code. It assumes every window's weights sum to a
 * non-zero value and no sum overflows.
 */
public final class ReferenceBlur {
    private ReferenceBlur() {}

    /** The image array as the native call leaves it, for a radius of at most 100. */
    public static int[] blur(int radius, int[] weights, int[] pixels, int[] transposed, int width,
            int height, int top, int left, int bottom, int right, int fillColor, int mix) {
        int[] img = pixels.clone();
        int[] t = transposed.clone();
        for (int r = top; r < bottom; r++) {
            for (int c = Math.max(left - radius, 0); c < Math.min(right + radius, width); c++) {
                if ((img[r * width + c] & 0xFF000000) == 0) {
                    img[r * width + c] = fillColor;
                }
            }
        }
        for (int r = Math.max(top - radius, 0); r < top; r++) {
            for (int c = left; c < right; c++) {
                t[c * height + r] = fillColor;
            }
        }
        for (int r = bottom; r < Math.min(bottom + radius, height); r++) {
            for (int c = left; c < right; c++) {
                t[c * height + r] = fillColor;
            }
        }
        for (int r = top; r < bottom; r++) {
            for (int c = left; c < right; c++) {
                long[] s = new long[4];
                for (int k = Math.max(c - radius, 0); k <= Math.min(c + radius, width - 1); k++) {
                    add(s, img[r * width + k], weights[k - c + radius]);
                }
                t[c * height + r] = (img[r * width + c] & 0xFF000000) | rgb(s[0] / s[3], s[1] / s[3], s[2] / s[3]);
            }
        }
        int[] out = img.clone();
        for (int r = top; r < bottom; r++) {
            for (int c = left; c < right; c++) {
                if ((t[c * height + r] & 0xFF000000) != 0) {
                    out[r * width + c] = 0;
                    continue;
                }
                long[] s = new long[4];
                for (int k = Math.max(r - radius, 0); k <= Math.min(r + radius, height - 1); k++) {
                    add(s, t[c * height + k], weights[k - r + radius]);
                }
                long[] m = new long[3];
                for (int i = 0; i < 3; i++) {
                    long fill = (fillColor >>> (16 - 8 * i)) & 0xFF;
                    m[i] = (mix * (s[i] / s[3]) + fill * (1000 - mix)) / 1000;
                }
                out[r * width + c] = 0xFF000000 | rgb(m[0], m[1], m[2]);
            }
        }
        return out;
    }

    private static void add(long[] s, int p, int w) {
        s[0] += (long) ((p >>> 16) & 0xFF) * w;
        s[1] += (long) ((p >>> 8) & 0xFF) * w;
        s[2] += (long) (p & 0xFF) * w;
        s[3] += w;
    }

    private static int rgb(long r, long g, long b) {
        return ((int) r << 16) | ((int) g << 8) | (int) b;
    }

    /** A deterministic keyed image: a third transparent, some high partial alpha. */
    public static int[] keyedImage(int width, int height, long seed) {
        java.util.Random random = new java.util.Random(seed);
        int[] image = new int[width * height];
        for (int i = 0; i < image.length; i++) {
            int pick = random.nextInt(8);
            int alpha = pick < 3 ? 0 : pick < 6 ? 0xFF : 1 + random.nextInt(255);
            image[i] = (alpha << 24) | (random.nextInt() & 0x00FFFFFF);
        }
        return image;
    }

    /** Positive bell-shaped integer weights of 2 * radius + 1 entries. */
    public static int[] bellWeights(int radius) {
        int[] w = new int[2 * radius + 1];
        double sigma = Math.max(1.0, radius / 2.0);
        for (int k = -radius; k <= radius; k++) {
            w[k + radius] = 1 + (int) Math.round(1000.0 * Math.exp(-k * k / (2 * sigma * sigma)));
        }
        return w;
    }

    /**
     * One native call on a keyed image of the given size, with bell weights and a region,
     * fill colour and mix drawn from {@code random}; true when it leaves the image as the
     * model does.
     */
    public static boolean randomCallMatches(SingleSource765KeyFilter filter, Random random, int width,
            int height, int radius, long seed) {
        int[] weights = bellWeights(radius);
        int[] pixels = keyedImage(width, height, seed);
        int[] transposed = new int[width * height];
        int top = random.nextInt(height);
        int left = random.nextInt(width);
        int bottom = top + random.nextInt(height - top + 1);
        int right = left + random.nextInt(width - left + 1);
        int fill = random.nextInt() & 0x00FFFFFF;
        int mix = random.nextInt(1001);
        int[] expected = blur(radius, weights, pixels, transposed, width, height, top, left, bottom, right, fill,
                mix);
        filter.atiGaussianBlur(radius, weights, pixels, transposed, width, height, top, left, bottom, right, fill,
                mix, 0, 0, 0, 0);
        return Arrays.equals(expected, pixels);
    }
}
