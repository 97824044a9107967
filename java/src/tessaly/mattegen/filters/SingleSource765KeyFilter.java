package tessaly.mattegen.filters;

import tessaly.mattegen.gpgpu.NativeLibrary;

/**
 * The keying filter's native operation: a region-limited two-pass integer blur
 * that fills the transparent part of a keyed ARGB image with a blurred extension
 * of the colours around it.
 */
public class SingleSource765KeyFilter {
    static {
        NativeLibrary.load();
    }

    /**
     * Blurs the region of {@code pixels} in place.
     *
     * <p>Within rows {@code top..bottom-1}, transparent pixels up to {@code radius}
     * columns beside the region become {@code fillColor}; every transparent pixel of
     * the region then becomes an opaque pixel whose colour is the weighted mean of
     * its neighbourhood mixed with {@code fillColor} in the ratio
     * {@code mix : (1000 - mix)}; every other pixel of the region becomes 0.
     * A radius above 100 returns at once and changes nothing.
     *
     * <p>Calls from several threads are safe. The call allocates
     * nothing on the Java heap (its streams live in native memory and are freed before it
     * returns) and reads and writes nothing outside the arrays.
     *
     * @param radius blur radius in pixels, at most 100 to have an effect
     * @param weights 2*radius+1 signed integer weights; weight k is for offset k-radius
     * @param pixels width*height ARGB pixels in rows of width; source and result
     * @param transposed a work array of at least width*height entries
     * @param width image width
     * @param height image height
     * @param top first row of the region
     * @param left first column of the region
     * @param bottom the row after the region's last row
     * @param right the column after the region's last column
     * @param fillColor ARGB fill colour
     * @param mix share of the blurred colour in permille, 0 to 1000
     * @param unused13 not read
     * @param unused14 not read
     * @param unused15 not read
     * @param unused16 not read
     * @throws IllegalArgumentException when an array is shorter than the sizes need,
     *     a size is negative or the region lies outside the image; nothing is changed
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the stream runtime fails; after
     *     a failure at checks 37 to 59 {@code pixels} holds the prepared image (the fill
     *     colour in the transparent pixels beside the region), not a result
     * @throws OutOfMemoryError when a native allocation fails; the arrays were released
     */
    public native void atiGaussianBlur(int radius, int[] weights, int[] pixels, int[] transposed,
            int width, int height, int top, int left, int bottom, int right, int fillColor, int mix,
            int unused13, int unused14, int unused15, int unused16);
}
