package tessaly.mattegen.tools;

import java.awt.image.BufferedImage;
import java.util.Objects;

/**
 * Two images side by side on one opaque picture, each laid over a grey checkerboard so that
 * transparent and partly transparent pixels stay visible as such.
 */
public final class ComparisonImage {
    /** The edge of one checkerboard square, in pixels. */
    public static final int SQUARE = 8;

    /** The width of the dark strip between the two images, in pixels. */
    public static final int GAP = 8;

    static final int LIGHT = 0xFF9C9C9C;
    static final int DARK = 0xFF747474;
    static final int GAP_COLOR = 0xFF303030;

    private ComparisonImage() {}

    /**
     * Lays {@code left} and {@code right} over checkerboards and puts them next to each
     * other, {@value #GAP} pixels apart, top-aligned.
     *
     * <p>Thread-safe; allocates the result and one row of pixels at a time.
     *
     * @param left the image on the left; read as non-premultiplied ARGB; not changed
     * @param right the image on the right; read as non-premultiplied ARGB; not changed
     * @return a new opaque {@link BufferedImage#TYPE_INT_RGB} image
     * @throws NullPointerException when an image is null
     */
    public static BufferedImage sideBySide(BufferedImage left, BufferedImage right) {
        Objects.requireNonNull(left, "left");
        Objects.requireNonNull(right, "right");
        int width = left.getWidth() + GAP + right.getWidth();
        int height = Math.max(left.getHeight(), right.getHeight());
        BufferedImage out = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        int[] row = new int[width];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                row[x] = GAP_COLOR;
            }
            place(left, 0, y, row);
            place(right, left.getWidth() + GAP, y, row);
            out.setRGB(0, y, width, 1, row, 0, width);
        }
        return out;
    }

    /** The checkerboard colour at a pixel of a panel. */
    static int checker(int x, int y) {
        return ((x / SQUARE) + (y / SQUARE)) % 2 == 0 ? LIGHT : DARK;
    }

    /** Source-over of a non-premultiplied ARGB pixel on an opaque background, rounded. */
    static int over(int argb, int background) {
        int a = argb >>> 24;
        int out = 0xFF000000;
        for (int shift = 0; shift <= 16; shift += 8) {
            int s = (argb >>> shift) & 0xFF;
            int b = (background >>> shift) & 0xFF;
            out |= ((s * a + b * (255 - a) + 127) / 255) << shift;
        }
        return out;
    }

    private static void place(BufferedImage image, int x0, int y, int[] row) {
        if (y >= image.getHeight()) {
            return;
        }
        int w = image.getWidth();
        int[] src = image.getRGB(0, y, w, 1, null, 0, w);
        for (int x = 0; x < w; x++) {
            row[x0 + x] = over(src[x], checker(x, y));
        }
    }
}
