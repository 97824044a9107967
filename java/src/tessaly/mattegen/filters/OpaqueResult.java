package tessaly.mattegen.filters;

/**
 * The two steps by which a {@linkplain KeyFillBlur.Builder#flatten flattening} fill leaves no
 * transparency: before the native call, the region's partly transparent pixels are made part
 * of the hole, so that the call fills under them too; after it, each pixel of the source is
 * composited with its own alpha over the filled pixel under it.
 */
final class OpaqueResult {
    private OpaqueResult() {}

    /** Makes every pixel of the region that is not fully opaque a hole (0) for the native call. */
    static void widenHole(int[] argb, int width, Region r) {
        for (int row = r.top(); row < r.bottom(); row++) {
            int base = row * width;
            for (int i = base + r.left(); i < base + r.right(); i++) {
                // 0 where alpha is below 255, else the pixel.
                argb[i] &= -((argb[i] >>> 24) + 1 >>> 8);
            }
        }
    }

    /**
     * Composites the source over what lies under each pixel: the native call's filled pixel
     * inside the region, the fill colour outside it; every result is opaque.
     *
     * @param src the source pixels
     * @param filled the native call's output; receives the result
     * @param fill the fill colour the call was given
     */
    static void composite(int[] src, int[] filled, int width, int height, Region r, int fill) {
        for (int row = 0; row < height; row++) {
            int base = row * width;
            boolean inRows = row >= r.top() && row < r.bottom();
            for (int c = 0; c < width; c++) {
                int i = base + c;
                int p = src[i];
                boolean under = inRows && c >= r.left() && c < r.right();
                filled[i] = over(p, under ? filled[i] : fill);
            }
        }
    }

    /**
     * {@code p} over an opaque {@code under}, with p's alpha {@code a}: each channel is
     * {@code (p * a + under * (255 - a) + 127) / 255}, the nearest integer (a multiple of
     * 255 plus 127 never divides into a tie), and alpha 255.
     */
    static int over(int p, int under) {
        int a = p >>> 24;
        if (a == 255) {
            return p;
        }
        int b = 255 - a;
        int red = (((p >>> 16) & 0xFF) * a + ((under >>> 16) & 0xFF) * b + 127) / 255;
        int green = (((p >>> 8) & 0xFF) * a + ((under >>> 8) & 0xFF) * b + 127) / 255;
        int blue = ((p & 0xFF) * a + (under & 0xFF) * b + 127) / 255;
        return 0xFF000000 | red << 16 | green << 8 | blue;
    }
}
