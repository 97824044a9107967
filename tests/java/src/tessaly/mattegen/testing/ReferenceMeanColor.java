package tessaly.mattegen.testing;

/**
 * The default fill colour written the plain way, pixel by pixel over the square around each
 * opaque pixel, as a model for the fast form.
 */
public final class ReferenceMeanColor {
    private ReferenceMeanColor() {}

    /**
     * The mean colour of the opaque pixels within {@code reach} rows and columns of a
     * transparent pixel of the region; of all opaque pixels when none is; 0 without any.
     */
    public static int nearHole(int[] argb, int width, int height, int top, int left, int bottom, int right,
            int reach) {
        long[] near = new long[4];
        long[] all = new long[4];
        for (int r = 0; r < height; r++) {
            for (int c = 0; c < width; c++) {
                int p = argb[r * width + c];
                if ((p >>> 24) != 0xFF) {
                    continue;
                }
                add(all, p);
                if (holeWithin(argb, width, r, c, top, left, bottom, right, reach)) {
                    add(near, p);
                }
            }
        }
        long[] s = near[3] > 0 ? near : all;
        long n = s[3];
        if (n == 0) {
            return 0;
        }
        return (int) Math.round((double) s[0] / n) << 16 | (int) Math.round((double) s[1] / n) << 8
                | (int) Math.round((double) s[2] / n);
    }

    private static boolean holeWithin(int[] argb, int width, int r, int c, int top, int left, int bottom,
            int right, int reach) {
        for (int y = Math.max(top, r - reach); y <= Math.min(bottom - 1, r + reach); y++) {
            for (int x = Math.max(left, c - reach); x <= Math.min(right - 1, c + reach); x++) {
                if ((argb[y * width + x] >>> 24) == 0) {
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
