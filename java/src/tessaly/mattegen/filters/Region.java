package tessaly.mattegen.filters;

import java.io.InvalidObjectException;
import java.io.ObjectInputStream;
import java.io.Serializable;

/**
 * A rectangle of an image: rows {@code top..bottom-1} and columns {@code left..right-1}.
 *
 * <p>Its bounds are checked once, when it is made: none is negative and neither end comes
 * before its start, so an empty region ({@code top == bottom} or {@code left == right}) is
 * allowed. Whether it fits an image is checked against each image with {@link #checkFits}.
 * Instances are immutable and may be shared between threads; no method allocates but
 * {@link #of} and {@link #whole}, which make the region they return, and the messages of the
 * exceptions.
 *
 * <p>Regions are {@link Serializable}; reading one back checks its bounds as {@link #of} does.
 */
public final class Region implements Serializable {
    private static final long serialVersionUID = 1L;

    // Transient: the bounds travel in SerializedForm, which is read back through of().
    private final transient int top;
    private final transient int left;
    private final transient int bottom;
    private final transient int right;

    private Region(int top, int left, int bottom, int right) {
        this.top = top;
        this.left = left;
        this.bottom = bottom;
        this.right = right;
    }

    /**
     * A region of rows {@code top..bottom-1} and columns {@code left..right-1}.
     *
     * @param top first row, 0 or more
     * @param left first column, 0 or more
     * @param bottom the row after the last, at least {@code top}
     * @param right the column after the last, at least {@code left}
     * @return the region
     * @throws IllegalArgumentException when a bound is negative or the region is reversed
     */
    public static Region of(int top, int left, int bottom, int right) {
        if (top < 0 || left < 0) {
            throw new IllegalArgumentException("region top = " + top + ", left = " + left + " must not be negative");
        }
        if (bottom < top || right < left) {
            throw new IllegalArgumentException("region " + describe(top, left, bottom, right)
                    + " is reversed; bottom and right are exclusive ends at or after top and left");
        }
        return new Region(top, left, bottom, right);
    }

    /**
     * The whole of a {@code width} by {@code height} image.
     *
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @return rows {@code 0..height-1}, columns {@code 0..width-1}
     * @throws IllegalArgumentException when a size is negative
     */
    public static Region whole(int width, int height) {
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException("image size " + width + "x" + height + " is negative");
        }
        return new Region(0, 0, height, width);
    }

    /**
     * The first row.
     *
     * @return 0 or more
     */
    public int top() {
        return top;
    }

    /**
     * The first column.
     *
     * @return 0 or more
     */
    public int left() {
        return left;
    }

    /**
     * The row after the last.
     *
     * @return at least {@link #top()}
     */
    public int bottom() {
        return bottom;
    }

    /**
     * The column after the last.
     *
     * @return at least {@link #left()}
     */
    public int right() {
        return right;
    }

    /**
     * Whether the region has no pixel.
     *
     * @return {@code true} when it has no row or no column
     */
    public boolean isEmpty() {
        return top == bottom || left == right;
    }

    /**
     * Checks that the region lies inside a {@code width} by {@code height} image.
     *
     * @param width image width
     * @param height image height
     * @throws IllegalArgumentException when the region reaches beyond the image
     */
    public void checkFits(int width, int height) {
        if (bottom > height || right > width) {
            throw new IllegalArgumentException("region " + this + " does not fit in a " + width + "x" + height
                    + " image");
        }
    }

    /**
     * Serialises the bounds through a form that is read back with {@link #of}.
     *
     * @return the serialised form of this region
     */
    private Object writeReplace() {
        return new SerializedForm(top, left, bottom, right);
    }

    /**
     * Refuses a stream that claims to hold a region directly: {@link #writeReplace} never
     * writes one.
     *
     * @param in the stream
     * @throws InvalidObjectException always
     */
    private void readObject(ObjectInputStream in) throws InvalidObjectException {
        throw new InvalidObjectException("a Region is read through its serialised form");
    }

    /** The four bounds as they are serialised; read back through {@link Region#of}. */
    private static final class SerializedForm implements Serializable {
        private static final long serialVersionUID = 1L;

        private final int top;
        private final int left;
        private final int bottom;
        private final int right;

        SerializedForm(int top, int left, int bottom, int right) {
            this.top = top;
            this.left = left;
            this.bottom = bottom;
            this.right = right;
        }

        private Object readResolve() throws InvalidObjectException {
            try {
                return of(top, left, bottom, right);
            } catch (IllegalArgumentException e) {
                InvalidObjectException invalid = new InvalidObjectException("serialised Region: " + e.getMessage());
                invalid.initCause(e);
                throw invalid;
            }
        }
    }

    /**
     * Two regions are equal when they have the same four bounds.
     *
     * @param other any object
     * @return whether {@code other} is a region with the same bounds
     */
    @Override
    public boolean equals(Object other) {
        if (!(other instanceof Region)) {
            return false;
        }
        Region r = (Region) other;
        return top == r.top && left == r.left && bottom == r.bottom && right == r.right;
    }

    /**
     * A hash of the four bounds.
     *
     * @return the hash code
     */
    @Override
    public int hashCode() {
        return ((top * 31 + left) * 31 + bottom) * 31 + right;
    }

    /**
     * The bounds, for messages.
     *
     * @return for example {@code "rows 0..10, columns 5..20"}
     */
    @Override
    public String toString() {
        return describe(top, left, bottom, right);
    }

    private static String describe(int top, int left, int bottom, int right) {
        return "rows " + top + ".." + bottom + ", columns " + left + ".." + right;
    }
}
