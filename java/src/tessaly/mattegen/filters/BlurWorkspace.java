package tessaly.mattegen.filters;

/**
 * The scratch arrays of a frame loop, owned by the caller so that a {@link KeyFillBlur} stays
 * immutable and shareable while the frames it runs on allocate nothing.
 *
 * <p>A workspace grows to the largest image it has been used for and then keeps its arrays:
 * the first call with a new, larger size allocates, every later call of that size or smaller
 * allocates nothing. It holds at most three arrays of {@code width * height} ints (the native
 * call's {@code transposed} array, and for images that are not {@code TYPE_INT_ARGB} the
 * source and result pixels) and two of {@code width + 1} ints for the mean fill colour.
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
    private int[] lastHoleRow = NONE;
    private int[] holesBefore = NONE;
    private final long[] sums = new long[8];
    private Region whole;

    /** Makes an empty workspace; it allocates on first use. */
    public BlurWorkspace() {}

    /**
     * Makes a workspace with its arrays for {@code int[]} calls on images of up to
     * {@code width * height} pixels already allocated, so that not even the first frame
     * allocates.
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
            meanScratch(width);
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

    /** Per column, the last row near a hole; at least {@code width} long. */
    int[] lastHoleRow(int width) {
        meanScratch(width);
        return lastHoleRow;
    }

    /** Per column of a row, how many hole pixels lie before it; at least {@code width + 1} long. */
    int[] holesBefore(int width) {
        meanScratch(width);
        return holesBefore;
    }

    /** The whole of a {@code width} by {@code height} image, kept for the next call of that size. */
    Region wholeImage(int width, int height) {
        if (whole == null || whole.bottom() != height || whole.right() != width) {
            whole = Region.whole(width, height);
        }
        return whole;
    }

    /** Two sets of running sums of red, green, blue and the pixel count. */
    long[] sums() {
        return sums;
    }

    private void meanScratch(int width) {
        if (lastHoleRow.length < width) {
            lastHoleRow = new int[width];
        }
        if (holesBefore.length < width + 1) {
            holesBefore = new int[width + 1];
        }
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
