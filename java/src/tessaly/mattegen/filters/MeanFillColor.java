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
 * <p>One pass over the rows counts each row's holes in a loop the JIT vectorises (and sums
 * its opaque pixels, until a pixel near a hole shows that the mean of all is not needed);
 * only rows with holes are scanned again to mark the columns near them, and only rows within
 * {@code reach} of a hole have their near pixels summed, while they are still in cache. Partly transparent pixels count neither as
 * hole nor as colour.
 */
public final class MeanFillColor {
    /**
     * Pixels summed in one go: two channels share an int, each in 16 bits, and 256 * 255 is
     * the most that fits. Runs this short still give the JIT's vector loop room.
     */
    private static final int CHUNK = 256;

    /** Where the two sets of sums start in the workspace's sums: red, green, blue, count. */
    private static final int NEAR = 0;
    private static final int ALL = 4;
    private static final int COUNT = 3;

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
     * @param reach how many rows and columns from a hole pixel count as near, 0 to
     *     {@link KeyFillBlur#MAX_RADIUS}
     * @return {@code 0x00RRGGBB}
     * @throws NullPointerException when {@code argb} or {@code region} is null
     * @throws IllegalArgumentException when the array is too short, a size is negative, the
     *     reach is out of range or the region does not fit in the image
     */
    public static int nearHole(int[] argb, int width, int height, Region region, int reach) {
        Objects.requireNonNull(argb, "argb");
        Objects.requireNonNull(region, "region");
        KeyFillBlur.checkImage(argb, width, height);
        region.checkFits(width, height);
        if (reach < 0 || reach > KeyFillBlur.MAX_RADIUS) {
            throw new IllegalArgumentException("reach = " + reach + " lies outside 0.." + KeyFillBlur.MAX_RADIUS);
        }
        return nearHole(argb, width, height, region, reach, new BlurWorkspace(), null);
    }

    /**
     * {@link #nearHole(int[], int, int, Region, int)} on arguments already checked. When
     * {@code copyTo} is not null the image's rows are also copied into it as the pass reads
     * them, which saves a fill its own pass over the source.
     */
    static int nearHole(int[] argb, int width, int height, Region region, int reach, BlurWorkspace workspace,
            int[] copyTo) {
        if (width == 0 || height == 0) {
            return 0;
        }
        return compute(argb, width, height, region, reach, workspace.lastHoleRow(width),
                workspace.holesBefore(width), workspace.sums(), copyTo);
    }

    private static int compute(int[] argb, int width, int height, Region region, int reach, int[] lastHoleRow,
            int[] holesBefore, long[] sums, int[] copyTo) {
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
            // Read row r + reach (rows 0..reach at the start): count its holes and mark the
            // columns near them; until a near pixel is found, also sum its opaque pixels for the
            // mean of all, which is needed only when none is.
            // (In longs: an image one pixel wide may have nearly 2^31 rows.)
            int firstNew = r == 0 ? 0 : (int) Math.min((long) r + reach, height);
            int lastNew = (int) Math.min((long) r + reach, height - 1);
            for (int rr = firstNew; rr <= lastNew; rr++) {
                int rowBase = rr * width;
                if (copyTo != null) {
                    System.arraycopy(argb, rowBase, copyTo, rowBase, width);
                }
                boolean inRegion = rr >= top && rr < bottom;
                int holes;
                if (sums[NEAR + COUNT] > 0) {
                    // Near pixels were found, so the mean of all pixels is not needed.
                    holes = inRegion ? countHoles(argb, rowBase + left, rowBase + right) : 0;
                } else if (inRegion) {
                    sumOpaque(argb, rowBase, rowBase + left, sums);
                    holes = sumOpaqueCountingHoles(argb, rowBase + left, rowBase + right, sums);
                    sumOpaque(argb, rowBase + right, rowBase + width, sums);
                } else {
                    sumOpaque(argb, rowBase, rowBase + width, sums);
                    holes = 0;
                }
                if (holes == 0) {
                    continue;
                }
                lastRowWithHole = rr;
                long marked = markRow(argb, rowBase, left, right, reach, width, rr, lastHoleRow, holesBefore);
                markedFrom = Math.min(markedFrom, (int) (marked >>> 32));
                markedTo = Math.max(markedTo, (int) marked);
            }
            // Row r was read a few rows ago, so summing its near pixels finds it in cache.
            if (lastRowWithHole >= r - reach) {
                sumNear(argb, r * width, markedFrom, markedTo, r - reach, lastHoleRow, sums);
            }
        }
        return sums[NEAR + COUNT] > 0 ? mean(sums, NEAR) : mean(sums, ALL);
    }

    /**
     * Records row {@code rr} as the last near row of each column that lies within
     * {@code reach} columns of one of the row's hole pixels, of which it has at least one.
     *
     * @return the columns that may have been marked, {@code from << 32 | to}
     */
    private static long markRow(int[] argb, int rowBase, int left, int right, int reach, int width, int rr,
            int[] lastHoleRow, int[] holesBefore) {
        // holesBefore[k]: hole pixels in columns left..left+k-1.
        int span = right - left;
        int count = 0;
        holesBefore[0] = 0;
        for (int k = 0; k < span; k++) {
            count += hole(argb[rowBase + left + k]);
            holesBefore[k + 1] = count;
        }
        // The counts only grow, so the first and last holes are found by bisection.
        int first = left + firstAbove(holesBefore, span, 0);
        int last = left + firstAbove(holesBefore, span, count - 1);
        int from = Math.max(0, first - reach);
        int to = (int) Math.min(width, (long) last + reach + 1);
        // Columns whose window of hole columns is cut by the region's ends, then the rest.
        int innerFrom = (int) Math.min(to, Math.max(from, (long) left + reach));
        int innerTo = Math.max(innerFrom, Math.min(to, right - reach));
        markClamped(holesBefore, span, left, reach, from, innerFrom, rr, lastHoleRow);
        int shift = reach + 1 - left;
        int back = -reach - left;
        for (int c = innerFrom; c < innerTo; c++) {
            // -1 where the window c-reach..c+reach holds a hole, else 0.
            int near = (holesBefore[back + c] - holesBefore[shift + c]) >> 31;
            lastHoleRow[c] = (rr & near) | (lastHoleRow[c] & ~near);
        }
        markClamped(holesBefore, span, left, reach, innerTo, to, rr, lastHoleRow);
        return (long) from << 32 | to;
    }

    private static void markClamped(int[] holesBefore, int span, int left, int reach, int from, int to, int rr,
            int[] lastHoleRow) {
        for (int c = from; c < to; c++) {
            int lo = Math.max(0, Math.min(span, c - reach - left));
            int hi = (int) Math.max(0, Math.min(span, (long) c + reach + 1 - left));
            if (holesBefore[hi] > holesBefore[lo]) {
                lastHoleRow[c] = rr;
            }
        }
    }

    /** The column offset of hole number {@code n + 1}: the first k with holesBefore[k + 1] > n. */
    private static int firstAbove(int[] holesBefore, int span, int n) {
        int lo = 0;
        int hi = span - 1;
        while (lo < hi) {
            int mid = (lo + hi) >>> 1;
            if (holesBefore[mid + 1] > n) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    }

    /** Adds the opaque pixels of one row whose column has a near row at or after {@code firstRow}. */
    private static void sumNear(int[] argb, int rowBase, int from, int to, int firstRow, int[] lastHoleRow,
            long[] sums) {
        for (int start = from; start < to; start += CHUNK) {
            int end = Math.min(to, start + CHUNK);
            int redBlue = 0;
            int alphaGreen = 0;
            for (int c = start; c < end; c++) {
                int p = argb[rowBase + c];
                // -1 where the column's last near row is at or after firstRow, else 0.
                int near = ~((lastHoleRow[c] - firstRow) >> 31);
                int keep = near & -opaque(p);
                redBlue += p & 0x00FF00FF & keep;
                alphaGreen += (p >>> 8) & 0x00FF00FF & keep;
            }
            add(sums, NEAR, redBlue, alphaGreen);
        }
    }

    /** Adds the opaque pixels of {@code argb[from..to-1]} to the sums of all pixels. */
    private static void sumOpaque(int[] argb, int from, int to, long[] sums) {
        for (int start = from; start < to; start += CHUNK) {
            int end = Math.min(to, start + CHUNK);
            int redBlue = 0;
            int alphaGreen = 0;
            for (int i = start; i < end; i++) {
                int p = argb[i];
                int keep = -opaque(p);
                redBlue += p & 0x00FF00FF & keep;
                alphaGreen += (p >>> 8) & 0x00FF00FF & keep;
            }
            add(sums, ALL, redBlue, alphaGreen);
        }
    }

    /** {@link #sumOpaque} that also counts the holes. */
    private static int sumOpaqueCountingHoles(int[] argb, int from, int to, long[] sums) {
        int holes = 0;
        for (int start = from; start < to; start += CHUNK) {
            int end = Math.min(to, start + CHUNK);
            int redBlue = 0;
            int alphaGreen = 0;
            for (int i = start; i < end; i++) {
                int p = argb[i];
                int keep = -opaque(p);
                redBlue += p & 0x00FF00FF & keep;
                alphaGreen += (p >>> 8) & 0x00FF00FF & keep;
                holes += hole(p);
            }
            add(sums, ALL, redBlue, alphaGreen);
        }
        return holes;
    }

    /** How many pixels of {@code argb[from..to-1]} have alpha 0. */
    private static int countHoles(int[] argb, int from, int to) {
        int holes = 0;
        for (int i = from; i < to; i++) {
            holes += hole(argb[i]);
        }
        return holes;
    }

    /** 1 for alpha 255, else 0: only 255 + 1 reaches bit 8. */
    private static int opaque(int p) {
        return ((p >>> 24) + 1) >>> 8;
    }

    /** 1 for alpha 0, else 0: only 0 - 1 is negative. */
    private static int hole(int p) {
        return ((p >>> 24) - 1) >>> 31;
    }

    /**
     * Adds one chunk's packed sums: red in the high and blue in the low 16 bits of
     * {@code redBlue}, alpha (255 for each opaque pixel) and green likewise in
     * {@code alphaGreen}.
     */
    private static void add(long[] sums, int set, int redBlue, int alphaGreen) {
        sums[set] += redBlue >>> 16;
        sums[set + 1] += alphaGreen & 0xFFFF;
        sums[set + 2] += redBlue & 0xFFFF;
        sums[set + COUNT] += (alphaGreen >>> 16) / 255;
    }

    private static int mean(long[] sums, int set) {
        long n = sums[set + COUNT];
        if (n == 0) {
            return 0;
        }
        long half = n / 2;
        return (int) ((sums[set] + half) / n) << 16 | (int) ((sums[set + 1] + half) / n) << 8
                | (int) ((sums[set + 2] + half) / n);
    }
}
