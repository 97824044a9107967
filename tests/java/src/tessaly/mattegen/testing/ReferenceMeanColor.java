package tessaly.mattegen.testing;

/**
 * The default fill colour written the plain way, pixel by pixel over the square around each
 * opaque pixel, as a model for the fast form.
 */
public final class ReferenceMeanColor {
    private ReferenceMeanColor() {}

    /**
     * The mean colour of the opaque pixels within {@code reach} rows and columns of a
     * transparent pixel of the region; when none is, of those within {@code reach} of a pixel
     * of the region that is not opaque; when none is, of all opaque pixels; 0 without any.
     */
    public static int nearHole(int[] argb, int width, int height, int top, int left, int bottom, int right,
            int reach) {
        return mean(argb, width, height, top, left, bottom, right, reach, true);
    }

    /** The earlier rule: the opaque pixels near a transparent one, else all opaque pixels. */
    public static int nearCoreOnly(int[] argb, int width, int height, int top, int left, int bottom, int right,
            int reach) {
        return mean(argb, width, height, top, left, bottom, right, reach, false);
    }

    private static int mean(int[] argb, int width, int height, int top, int left, int bottom, int right, int reach,
            boolean ring) {
        long[] near = new long[4];
        long[] nearRing = new long[4];
        long[] all = new long[4];
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int p = argb[r * width + c];
                if ((p >>> 24) != 0xFF) {
                    continue;
                }
                add(all, p);
                if (holeWithin(argb, width, r, c, top, left, bottom, right, reach, 0)) {
                    add(near, p);
                }
                if (ring && holeWithin(argb, width, r, c, top, left, bottom, right, reach, 0xFE)) {
                    add(nearRing, p);
                }
            }
        }
        long[] s = near[3] > 0 ? near : nearRing[3] > 0 ? nearRing : all;
        long n = s[3];
        if (n == 0) {
            return 0;
        }
        return (int) Math.round((double) s[0] / n) << 16 | (int) Math.round((double) s[1] / n) << 8
                | (int) Math.round((double) s[2] / n);
    }

    /** Whether a pixel of the region with alpha at most {@code maxAlpha} lies within the reach. */
    private static boolean holeWithin(int[] argb, int width, int r, int c, int top, int left, int bottom,
            int right, int reach, int maxAlpha) {
        for (int y = Math.max(top, r - reach); y <= Math.min(bottom - 1, r + reach); y++) {
            for (int x = Math.max(left, c - reach); x <= Math.min(right - 1, c + reach); x++) {
                if ((argb[y * width + x] >>> 24) <= maxAlpha) {
                    return true;
                }
            }
        }
        return false;
    }

    private static void add(long[] sums, int p) {
        sums[0] += (p >>> 16) & 0xFF;
        sums[1] += (p >>> 8) & 0xFF;
        sums[2] += p & 0xFF;
        sums[3]++;
    }
}
