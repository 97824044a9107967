package tessaly.mattegen.filters;

import java.util.Arrays;

/**
 * The scratch arrays of a frame loop, owned by the caller so that a {@link KeyFillBlur} stays
 * immutable and shareable while the frames it runs on allocate nothing.
 *
 * <p>A workspace grows to the largest image it has been used for and then keeps its arrays:
 * the first call with a new, larger size allocates, every later call of that size or smaller
 * allocates nothing. It holds at most three arrays of {@code width * height} ints (the native
 * call's {@code transposed} array, and for images that are not {@code TYPE_INT_ARGB} the
 * source and result pixels) and, for the mean fill colour, three of {@code width + 1} ints per
 * band of rows (one band for small frames, up to one per core for large ones). The bands
 * themselves, reusable fork-join tasks, are kept here too.
 *
 * <p>A workspace is not thread-safe: use one per thread, or one per concurrent frame.
 * Its contents between calls mean nothing.
 *
 * <pre>{@code
 * BlurWorkspace workspace = new BlurWorkspace();
 * for (int[] frame : frames) {
 *     blur.fill(frame, out, width, height, workspace);
 *     show(out);
 * }
 * }</pre>
 */
public final class BlurWorkspace {
    private static final int[] NONE = new int[0];

    private int[] transposed = NONE;
    private int[] source = NONE;
    private int[] result = NONE;
    private MeanFillColor.MeanBand[] meanBands = new MeanFillColor.MeanBand[0];
    private SourcePixels.PassBand[] sourceBands = new SourcePixels.PassBand[0];
    private final long[] sums = new long[MeanFillColor.SUMS];
    private Region whole;

    /** Makes an empty workspace; it allocates on first use. */
    public BlurWorkspace() {}

    /**
     * Makes a workspace with everything an {@code int[]} call on a {@code width} by
     * {@code height} image needs already allocated: the {@code transposed} array, the mean
     * fill colour's bands and scratch rows, the bands of a fill's copies and the whole-image
     * region. The first such frame then allocates nothing (once the JVM has loaded and
     * compiled the filter's classes), and neither does any smaller frame or a frame with a
     * region. What it does not hold ahead: the two arrays of {@code width * height} ints that
     * {@code BufferedImage} calls on images other than {@code TYPE_INT_ARGB} need, which
     * their first frame allocates, and the thread objects of a fork-join pool thread that is
     * started to take a band (see {@link KeyFillBlur}).
     *
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @throws IllegalArgumentException when a size is negative or the image has more than
     *     {@code Integer.MAX_VALUE} pixels
     */
    public BlurWorkspace(int width, int height) {
        int size = pixelCount(width, height);
        transposed(size);
        if (size > 0) {
            meanBands(RowBands.count(width, height, 1), width);
            sourceBands(RowBands.count(width, height, 1));
            wholeImage(width, height);
        }
    }

    /** The native call's second array, at least {@code size} long. */
    int[] transposed(int size) {
        if (transposed.length < size) {
            transposed = new int[size];
        }
        return transposed;
    }

    /** Room for an image's pixels converted to ARGB, at least {@code size} long. */
    int[] source(int size) {
        if (source.length < size) {
            source = new int[size];
        }
        return source;
    }

    /** Room for a result before it is written into an image, at least {@code size} long. */
    int[] result(int size) {
        if (result.length < size) {
            result = new int[size];
        }
        return result;
    }

    /**
     * The mean fill colour's bands, at least {@code count}, each with its scratch rows (the
     * last row near a hole per column, the holes before each column) for rows of
     * {@code width}.
     */
    MeanFillColor.MeanBand[] meanBands(int count, int width) {
        if (meanBands.length < count) {
            MeanFillColor.MeanBand[] more = Arrays.copyOf(meanBands, count);
            for (int b = meanBands.length; b < count; b++) {
                more[b] = new MeanFillColor.MeanBand();
            }
            meanBands = more;
        }
        for (int b = 0; b < count; b++) {
            meanBands[b].ensureWidth(width);
        }
        return meanBands;
    }

    /** The bands of a fill's copy and restore passes, at least {@code count}. */
    SourcePixels.PassBand[] sourceBands(int count) {
        if (sourceBands.length < count) {
            SourcePixels.PassBand[] more = Arrays.copyOf(sourceBands, count);
            for (int b = sourceBands.length; b < count; b++) {
                more[b] = new SourcePixels.PassBand();
            }
            sourceBands = more;
        }
        return sourceBands;
    }

    /** The whole of a {@code width} by {@code height} image, kept for the next call of that size. */
    Region wholeImage(int width, int height) {
        if (whole == null || whole.bottom() != height || whole.right() != width) {
            whole = Region.whole(width, height);
        }
        return whole;
    }

    /** The mean fill colour's sets of sums of red, green, blue and the pixel count, the bands' added up. */
    long[] sums() {
        return sums;
    }

    static int pixelCount(int width, int height) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException("image size " + width + "x" + height + " is negative");
        }
        long size = (long) width * height;
        if (size > Integer.MAX_VALUE) {
            throw new IllegalArgumentException("image size " + width + "x" + height + " has " + size
                    + " pixels, more than an array can hold");
        }
        return (int) size;
    }
}
