package tessaly.mattegen.filters;

import java.util.Objects;

/**
 * The default fill colour of a {@link KeyFillBlur}: the mean colour of the fully opaque pixels
 * near the hole, so that the middle of a hole wider than the blur reaches takes the tone of
 * its surroundings.
 *
 * <p>A pixel is near the hole when it lies within {@code reach} rows and within {@code reach}
 * columns of a fully transparent pixel of the region. The result has alpha 0 and each channel
 * rounded to the nearest integer; when no opaque pixel is near a hole it is the mean of all
 * fully opaque pixels, and 0 when no pixel is opaque. Pixels are read as non-premultiplied
 * ARGB.
 *
 * <p>One pass over the rows: a row's holes are counted first, so that rows without holes cost
 * one vectorised scan, and only the rows within {@code reach} of a hole are summed. Partly
 * transparent pixels count neither as hole nor as colour.
 */
public final class MeanFillColor {
    /** Sums of one row stay below 2^31 when a run of columns is at most this long. */
    private static final int COLUMNS_PER_SUM = 1 << 23;

    /** A row number that lies more than any reach before row 0. */
    private static final int NO_ROW = Integer.MIN_VALUE / 2;

    private MeanFillColor() {}

    /**
     * The mean colour of the opaque pixels near the region's hole.
     *
     * <p>Thread-safe; allocates two arrays of {@code width + 1} ints. A frame loop uses
     * {@link KeyFillBlur#fillColorFor(int[], int, int, BlurWorkspace)} instead.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}, at least
     *     {@code width * height} entries; not changed
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @param region where the hole pixels are looked for; must fit in the image
     * @param reach how many rows and columns from a hole pixel count as near, 0 or more
     * @return {@code 0x00RRGGBB}
     * @throws NullPointerException when {@code argb} or {@code region} is null
     * @throws IllegalArgumentException when the array is too short, a size or the reach is
     *     negative, or the region does not fit in the image
     */
    public static int nearHole(int[] argb, int width, int height, Region region, int reach) {
        Objects.requireNonNull(argb, "argb");
        Objects.requireNonNull(region, "region");
        KeyFillBlur.checkImage(argb, width, height);
        region.checkFits(width, height);
        if (reach < 0) {
            throw new IllegalArgumentException("reach = " + reach + " is negative");
        }
        return nearHole(argb, width, height, region, reach, new BlurWorkspace());
    }

    /** {@link #nearHole(int[], int, int, Region, int)} on arguments already checked. */
    static int nearHole(int[] argb, int width, int height, Region region, int reach, BlurWorkspace workspace) {
        if (width == 0 || height == 0) {
            return 0;
        }
        return compute(argb, width, height, region, reach, workspace.lastHoleRow(width),
                workspace.holesBefore(width), workspace.sums());
    }

    private static int compute(int[] argb, int width, int height, Region region, int reach, int[] lastHoleRow,
            int[] holesBefore, long[] sums) {
        java.util.Arrays.fill(lastHoleRow, 0, width, NO_ROW);
        java.util.Arrays.fill(sums, 0);
        int top = region.top();
        int bottom = region.bottom();
        int left = region.left();
        int right = region.right();
        // Columns that rows with holes have marked so far; only they can be near.
        int markedFrom = width;
        int markedTo = 0;
        int lastRowWithHole = NO_ROW;
        for (int r = 0; r < height; r++) {
            // Mark the columns near the holes of row r + reach (rows 0..reach at the start).
            int firstNew = r == 0 ? 0 : r + reach;
            int lastNew = Math.min(r + reach, height - 1);
            for (int rr = Math.max(firstNew, top); rr <= Math.min(lastNew, bottom - 1); rr++) {
                int rowBase = rr * width;
                if (countHoles(argb, rowBase + left, rowBase + right) == 0) {
                    continue;
                }
                lastRowWithHole = rr;
                int from = Math.max(0, left - reach);
                int to = Math.min(width, right + reach);
                markRow(argb, rowBase, left, right, reach, from, to, rr, lastHoleRow, holesBefore);
                markedFrom = Math.min(markedFrom, from);
                markedTo = Math.max(markedTo, to);
            }
            if (lastRowWithHole >= r - reach) {
                sumNear(argb, r * width, markedFrom, markedTo, r - reach, lastHoleRow, sums);
            }
        }
        if (sums[3] == 0) {
            for (int r = 0; r < height; r++) {
                sumOpaque(argb, r * width, 0, width, sums);
            }
        }
        return mean(sums);
    }

    /** How many pixels of {@code argb[from..to-1]} have alpha 0. */
    private static int countHoles(int[] argb, int from, int to) {
        int holes = 0;
        for (int i = from; i < to; i++) {
            // (alpha - 1) is negative exactly when alpha is 0.
            holes += ((argb[i] >>> 24) - 1) >>> 31;
        }
        return holes;
    }

    /**
     * Records row {@code rr} as the last near row of each column {@code from..to-1} that lies
     * within {@code reach} columns of one of the row's hole pixels.
     */
    private static void markRow(int[] argb, int rowBase, int left, int right, int reach, int from, int to, int rr,
            int[] lastHoleRow, int[] holesBefore) {
        // holesBefore[k]: hole pixels in columns left..left+k-1.
        holesBefore[0] = 0;
        for (int c = left; c < right; c++) {
            holesBefore[c - left + 1] = holesBefore[c - left] + (((argb[rowBase + c] >>> 24) - 1) >>> 31);
        }
        int span = right - left;
        for (int c = from; c < to; c++) {
            int lo = Math.max(0, Math.min(span, c - reach - left));
            int hi = Math.max(0, Math.min(span, c + reach + 1 - left));
            if (holesBefore[hi] > holesBefore[lo]) {
                lastHoleRow[c] = rr;
            }
        }
    }

    /** Adds the opaque pixels of one row whose column has a near row at or after {@code firstRow}. */
    private static void sumNear(int[] argb, int rowBase, int from, int to, int firstRow, int[] lastHoleRow,
            long[] sums) {
        for (int start = from; start < to; start += COLUMNS_PER_SUM) {
            int end = Math.min(to, start + COLUMNS_PER_SUM);
            int red = 0;
            int green = 0;
            int blue = 0;
            int count = 0;
            for (int c = start; c < end; c++) {
                int p = argb[rowBase + c];
                int near = ~((lastHoleRow[c] - firstRow) >> 31);
                int notOpaque = (p >> 24) + 1;
                int keep = near & ~((notOpaque | -notOpaque) >> 31);
                red += (p >> 16) & 0xFF & keep;
                green += (p >> 8) & 0xFF & keep;
                blue += p & 0xFF & keep;
                count -= keep;
            }
            add(sums, red, green, blue, count);
        }
    }

    /** Adds the opaque pixels of {@code argb[rowBase+from..rowBase+to-1]}. */
    private static void sumOpaque(int[] argb, int rowBase, int from, int to, long[] sums) {
        for (int start = from; start < to; start += COLUMNS_PER_SUM) {
            int end = Math.min(to, start + COLUMNS_PER_SUM);
            int red = 0;
            int green = 0;
            int blue = 0;
            int count = 0;
            for (int c = start; c < end; c++) {
                int p = argb[rowBase + c];
                int notOpaque = (p >> 24) + 1;
                int keep = ~((notOpaque | -notOpaque) >> 31);
                red += (p >> 16) & 0xFF & keep;
                green += (p >> 8) & 0xFF & keep;
                blue += p & 0xFF & keep;
                count -= keep;
            }
            add(sums, red, green, blue, count);
        }
    }

    private static void add(long[] sums, int red, int green, int blue, int count) {
        sums[0] += red;
        sums[1] += green;
        sums[2] += blue;
        sums[3] += count;
    }

    private static int mean(long[] sums) {
        long n = sums[3];
        if (n == 0) {
            return 0;
        }
        long half = n / 2;
        return (int) ((sums[0] + half) / n) << 16 | (int) ((sums[1] + half) / n) << 8 | (int) ((sums[2] + half) / n);
    }
}
