package tessaly.mattegen.filters;

import java.util.Objects;

/**
 * The default fill colour of a {@link KeyFillBlur}: the mean colour of the fully opaque pixels
 * nearest to the hole, so that the middle of a hole wider than the blur reaches takes the tone
 * of its surroundings, however wide the key's soft edge is.
 *
 * <p>The rule, in steps that widen until one finds an opaque pixel (a pixel is within
 * {@code reach} of another when it lies within {@code reach} rows and within {@code reach}
 * columns of it):
 * <ol>
 *   <li>the fully opaque pixels within {@code reach} of a fully transparent pixel of the
 *       region (the hole's core);</li>
 *   <li>else those within {@code reach} of a pixel of the region that is not fully opaque
 *       (the core and its partly transparent ring), which reaches past a soft edge wider
 *       than the reach;</li>
 *   <li>else all fully opaque pixels of the image;</li>
 *   <li>else 0.</li>
 * </ol>
 * The result has alpha 0 and each channel rounded to the nearest integer. Pixels are read as
 * non-premultiplied ARGB; partly transparent pixels never count as colour.
 *
 * <p>All steps are summed in one pass over the rows, each only while an earlier step has
 * found nothing: each row's holes are counted in a loop the JIT vectorises; only rows with
 * holes (or with ring pixels, while the ring is still needed) are scanned again to mark the
 * columns near them, and only rows within {@code reach} of one have their near pixels summed,
 * while they are still in cache.
 *
 * <p>A large frame is passed in bands of rows on several cores ({@link RowBands}); each band
 * also reads the {@code reach} rows above and below it for their holes. The sums are
 * integers, so the bands' partial sums add up to exactly what one pass would sum; a band
 * drops a step once it has found pixels for an earlier one, which then decides.
 */
public final class MeanFillColor {
    /**
     * Pixels summed in one go: two channels share an int, each in 16 bits, and 256 * 255 is
     * the most that fits. Runs this short still give the JIT's vector loop room.
     */
    private static final int CHUNK = 256;

    /**
     * Where the three sets of sums start in the workspace's sums (red, green, blue, count):
     * near the core, near the core or its ring, all opaque pixels.
     */
    private static final int NEAR = 0;
    private static final int RING = 4;
    private static final int ALL = 8;
    private static final int COUNT = 3;
    static final int SUMS = 12;

    /** A row number that lies more than any reach before row 0. */
    private static final int NO_ROW = Integer.MIN_VALUE / 2;

    private MeanFillColor() {}

    /**
     * The mean colour of the opaque pixels near the region's hole.
     *
     * <p>Thread-safe; allocates three arrays of {@code width + 1} ints, per band of rows when
     * the frame is large enough to be passed on several cores. A frame loop uses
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
        // A band also reads the reach rows above it, so it should be several times taller.
        return nearHole(argb, width, height, region, reach, workspace, copyTo,
                RowBands.count(width, height, 4 * reach + 16));
    }

    /** {@link #nearHole(int[], int, int, Region, int, BlurWorkspace, int[])} in {@code bands} bands. */
    static int nearHole(int[] argb, int width, int height, Region region, int reach, BlurWorkspace workspace,
            int[] copyTo, int bands) {
        if (width == 0 || height == 0) {
            return 0;
        }
        MeanBand[] tasks = workspace.meanBands(bands, width);
        for (int b = 0; b < bands; b++) {
            tasks[b].set(argb, width, height, region, reach, copyTo);
        }
        try {
            RowBands.run(tasks, bands, 0, height);
        } finally {
            for (int b = 0; b < bands; b++) {
                tasks[b].set(null, 0, 0, null, 0, null);
            }
        }
        // Integer sums, so the bands' partial sums add up to exactly the one-pass sums; the
        // mean of all pixels is complete whenever no band found a near pixel.
        long[] total = workspace.sums();
        java.util.Arrays.fill(total, 0);
        for (int b = 0; b < bands; b++) {
            for (int i = 0; i < total.length; i++) {
                total[i] += tasks[b].sums[i];
            }
        }
        if (total[NEAR + COUNT] > 0) {
            return mean(total, NEAR);
        }
        return total[RING + COUNT] > 0 ? mean(total, RING) : mean(total, ALL);
    }

    /** One band of rows of the pass, with its own scratch rows and sums. */
    static final class MeanBand extends RowBands.Band {
        private static final long serialVersionUID = 1L;

        final long[] sums = new long[SUMS];
        final NearColumns core = new NearColumns();
        final NearColumns ring = new NearColumns();
        int[] holesBefore = new int[0];
        private int[] argb;
        private int width;
        private int height;
        private Region region;
        private int reach;
        private int[] copyTo;

        /** Gives the band room for rows of {@code width}. */
        void ensureWidth(int width) {
            core.ensureWidth(width);
            ring.ensureWidth(width);
            if (holesBefore.length < width + 1) {
                holesBefore = new int[width + 1];
            }
        }

        void set(int[] argb, int width, int height, Region region, int reach, int[] copyTo) {
            this.argb = argb;
            this.width = width;
            this.height = height;
            this.region = region;
            this.reach = reach;
            this.copyTo = copyTo;
        }

        @Override
        void run() {
            sumBand(argb, width, height, region, reach, rowFrom, rowTo, core, ring, holesBefore, sums, copyTo);
        }
    }

    /**
     * The columns near the pixels of one step's hole set seen so far: per column the last row
     * whose hole pixels it lies within the reach of, and the span of columns marked.
     */
    static final class NearColumns {
        int[] lastHoleRow = new int[0];
        int markedFrom;
        int markedTo;
        int lastRowWithHole;

        void ensureWidth(int width) {
            if (lastHoleRow.length < width) {
                lastHoleRow = new int[width];
            }
        }

        void reset(int width) {
            java.util.Arrays.fill(lastHoleRow, 0, width, NO_ROW);
            markedFrom = width;
            markedTo = 0;
            lastRowWithHole = NO_ROW;
        }

        /** Marks the columns near row {@code rr}'s hole pixels (alpha 0, or below 255 for a ring). */
        void mark(int[] argb, int rowBase, int left, int right, int reach, int width, int rr, int[] holesBefore,
                boolean ring) {
            lastRowWithHole = rr;
            long marked = markRow(argb, rowBase, left, right, reach, width, rr, lastHoleRow, holesBefore, ring);
            markedFrom = Math.min(markedFrom, (int) (marked >>> 32));
            markedTo = Math.max(markedTo, (int) marked);
        }

        /** Adds row {@code r}'s opaque pixels near a hole pixel of this set to {@code sums} at {@code set}. */
        void sumRow(int[] argb, int r, int width, int reach, long[] sums, int set) {
            if (lastRowWithHole >= r - reach) {
                sumNear(argb, r * width, markedFrom, markedTo, r - reach, lastHoleRow, sums, set);
            }
        }
    }

    /**
     * Sums the near pixels of rows {@code rowFrom..rowTo-1} into {@code sums}: those near the
     * core, those near the ring until a core one is found, all opaque ones until a near one of
     * either is found. Copies those rows into {@code copyTo} if it is not null. It reads the
     * rows within {@code reach} above and below too, for their holes.
     */
    private static void sumBand(int[] argb, int width, int height, Region region, int reach, int rowFrom,
            int rowTo, NearColumns core, NearColumns ring, int[] holesBefore, long[] sums, int[] copyTo) {
        java.util.Arrays.fill(sums, 0);
        core.reset(width);
        ring.reset(width);
        int top = region.top();
        int bottom = region.bottom();
        int left = region.left();
        int right = region.right();
        int nextRow = Math.max(0, rowFrom - reach);
        for (int r = rowFrom; r < rowTo; r++) {
            // Read the rows up to r + reach: count their holes and mark the columns near them;
            // for the band's own rows, until a near pixel is found, also sum their opaque
            // pixels for the mean of all, which is needed only when none is.
            // (In longs: an image one pixel wide may have nearly 2^31 rows.)
            int lastNew = (int) Math.min((long) r + reach, height - 1);
            for (int rr = nextRow; rr <= lastNew; rr++) {
                int rowBase = rr * width;
                boolean inBand = rr >= rowFrom && rr < rowTo;
                if (copyTo != null && inBand) {
                    System.arraycopy(argb, rowBase, copyTo, rowBase, width);
                }
                if (rr < top || rr >= bottom) {
                    if (inBand && sums[NEAR + COUNT] == 0 && sums[RING + COUNT] == 0) {
                        sumOpaque(argb, rowBase, rowBase + width, sums);
                    }
                    continue;
                }
                boolean ringNeeded = sums[NEAR + COUNT] == 0;
                long counts;
                if (!inBand || !ringNeeded || sums[RING + COUNT] > 0) {
                    counts = countHoles(argb, rowBase + left, rowBase + right);
                } else {
                    sumOpaque(argb, rowBase, rowBase + left, sums);
                    counts = sumOpaqueCountingHoles(argb, rowBase + left, rowBase + right, sums);
                    sumOpaque(argb, rowBase + right, rowBase + width, sums);
                }
                // counts: the holes in the high half, the opaque pixels in the low half.
                if ((counts >>> 32) > 0) {
                    core.mark(argb, rowBase, left, right, reach, width, rr, holesBefore, false);
                }
                if (ringNeeded && (int) counts < right - left) {
                    ring.mark(argb, rowBase, left, right, reach, width, rr, holesBefore, true);
                }
            }
            nextRow = Math.max(nextRow, lastNew + 1);
            // Row r was read a few rows ago, so summing its near pixels finds it in cache.
            core.sumRow(argb, r, width, reach, sums, NEAR);
            if (sums[NEAR + COUNT] == 0) {
                ring.sumRow(argb, r, width, reach, sums, RING);
            }
        }
    }

    /**
     * Records row {@code rr} as the last near row of each column that lies within
     * {@code reach} columns of one of the row's hole pixels, of which it has at least one.
     *
     * @return the columns that may have been marked, {@code from << 32 | to}
     */
    private static long markRow(int[] argb, int rowBase, int left, int right, int reach, int width, int rr,
            int[] lastHoleRow, int[] holesBefore, boolean ring) {
        // holesBefore[k]: hole pixels in columns left..left+k-1.
        int span = right - left;
        int count = 0;
        holesBefore[0] = 0;
        if (ring) {
            for (int k = 0; k < span; k++) {
                count += 1 - opaque(argb[rowBase + left + k]);
                holesBefore[k + 1] = count;
            }
        } else {
            for (int k = 0; k < span; k++) {
                count += hole(argb[rowBase + left + k]);
                holesBefore[k + 1] = count;
            }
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
            long[] sums, int set) {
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
            add(sums, set, redBlue, alphaGreen);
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

    /**
     * {@link #sumOpaque} that also counts the holes and the opaque pixels.
     *
     * @return the holes in the high 32 bits, the opaque pixels in the low 32 bits
     */
    private static long sumOpaqueCountingHoles(int[] argb, int from, int to, long[] sums) {
        int holes = 0;
        int opaque = 0;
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
            opaque += (alphaGreen >>> 16) / 255;
            add(sums, ALL, redBlue, alphaGreen);
        }
        return (long) holes << 32 | opaque;
    }

    /**
     * How many pixels of {@code argb[from..to-1]} have alpha 0 and how many alpha 255.
     *
     * @return the holes in the high 32 bits, the opaque pixels in the low 32 bits
     */
    private static long countHoles(int[] argb, int from, int to) {
        int holes = 0;
        int opaque = 0;
        for (int i = from; i < to; i++) {
            int p = argb[i];
            holes += hole(p);
            opaque += opaque(p);
        }
        return (long) holes << 32 | opaque;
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
