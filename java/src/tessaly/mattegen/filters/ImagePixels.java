package tessaly.mattegen.filters;

import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.ComponentSampleModel;
import java.awt.image.DataBufferByte;
import java.awt.image.DataBufferInt;
import java.awt.image.Raster;
import java.awt.image.SampleModel;
import java.awt.image.SinglePixelPackedSampleModel;

/**
 * Moves pixels between images and ARGB arrays without going through {@code getRGB} and
 * {@code setRGB} one pixel at a time, for the image types whose layout is known: the packed
 * ints of {@code TYPE_INT_ARGB} and {@code TYPE_INT_ARGB_PRE} and the interleaved bytes of
 * {@code TYPE_4BYTE_ABGR} and {@code TYPE_4BYTE_ABGR_PRE}, subimages included. Every other
 * image goes through one bulk {@code getRGB} or {@code setRGB}. Reading gives exactly the
 * words {@code getRGB} gives.
 */
final class ImagePixels {
    private ImagePixels() {}

    /** Whether a result of {@link KeyFillBlur#fill} can be returned in the image's own type. */
    static boolean keepsType(BufferedImage image) {
        return layout(image) != null;
    }

    /**
     * The image's own pixel array when it is a whole {@code TYPE_INT_ARGB} raster whose pixel
     * {@code (x, y)} is entry {@code y * width + x}; otherwise null.
     */
    static int[] packedArgb(BufferedImage image) {
        // Checked without building a Layout, so that a frame loop allocates nothing here.
        if (image.getType() != BufferedImage.TYPE_INT_ARGB) {
            return null;
        }
        Raster raster = image.getRaster();
        if (!(raster.getSampleModel() instanceof SinglePixelPackedSampleModel)
                || !(raster.getDataBuffer() instanceof DataBufferInt) || raster.getParent() != null
                || raster.getSampleModelTranslateX() != 0 || raster.getSampleModelTranslateY() != 0) {
            return null;
        }
        DataBufferInt data = (DataBufferInt) raster.getDataBuffer();
        SinglePixelPackedSampleModel model = (SinglePixelPackedSampleModel) raster.getSampleModel();
        if (data.getNumBanks() != 1 || data.getOffset() != 0 || model.getScanlineStride() != image.getWidth()) {
            return null;
        }
        return data.getData();
    }

    /** Reads the image into {@code argb} (rows of the image's width) as {@code getRGB} would. */
    static void read(BufferedImage image, int[] argb) {
        int w = image.getWidth();
        int h = image.getHeight();
        Layout l = layout(image);
        if (l == null) {
            image.getRGB(0, 0, w, h, argb, 0, w);
            return;
        }
        switch (image.getType()) {
            case BufferedImage.TYPE_INT_ARGB:
                for (int y = 0; y < h; y++) {
                    System.arraycopy(l.ints, l.base + y * l.rowStride, argb, y * w, w);
                }
                break;
            case BufferedImage.TYPE_INT_ARGB_PRE:
                int[] straight = Unpremultiplied.TABLE;
                for (int y = 0; y < h; y++) {
                    int from = l.base + y * l.rowStride;
                    for (int x = 0; x < w; x++) {
                        argb[y * w + x] = Unpremultiplied.argb(straight, l.ints[from + x]);
                    }
                }
                break;
            case BufferedImage.TYPE_4BYTE_ABGR:
                for (int y = 0; y < h; y++) {
                    int from = l.base + y * l.rowStride;
                    for (int x = 0; x < w; x++) {
                        int i = from + 4 * x;
                        argb[y * w + x] = (l.bytes[i + l.alpha] & 0xFF) << 24 | (l.bytes[i + l.red] & 0xFF) << 16
                                | (l.bytes[i + l.green] & 0xFF) << 8 | (l.bytes[i + l.blue] & 0xFF);
                    }
                }
                break;
            default:
                // The premultiplied bytes convert through the colour model, as getRGB does.
                image.getRGB(0, 0, w, h, argb, 0, w);
                break;
        }
    }

    /** Copies the raw pixels of {@code src} into {@code dst}, both of one known type and size. */
    static void copyRaw(BufferedImage src, BufferedImage dst) {
        Layout from = layout(src);
        Layout to = layout(dst);
        int w = src.getWidth();
        int h = src.getHeight();
        for (int y = 0; y < h; y++) {
            if (from.ints != null) {
                System.arraycopy(from.ints, from.base + y * from.rowStride, to.ints, to.base + y * to.rowStride, w);
            } else {
                System.arraycopy(from.bytes, from.base + y * from.rowStride, to.bytes, to.base + y * to.rowStride,
                        4 * w);
            }
        }
    }

    /**
     * Writes the opaque pixels of {@code filled} that were holes of {@code argb} into
     * {@code dst}, an image of a known type; opaque words mean the same premultiplied or not.
     */
    static void writeHoles(int[] argb, int[] filled, BufferedImage dst, Region region) {
        Layout l = layout(dst);
        int w = dst.getWidth();
        for (int y = region.top(); y < region.bottom(); y++) {
            for (int x = region.left(); x < region.right(); x++) {
                int i = y * w + x;
                if ((argb[i] >>> 24) != 0) {
                    continue;
                }
                int p = filled[i];
                if (l.ints != null) {
                    l.ints[l.base + y * l.rowStride + x] = p;
                } else {
                    int at = l.base + y * l.rowStride + 4 * x;
                    l.bytes[at + l.alpha] = (byte) (p >>> 24);
                    l.bytes[at + l.red] = (byte) (p >>> 16);
                    l.bytes[at + l.green] = (byte) (p >>> 8);
                    l.bytes[at + l.blue] = (byte) p;
                }
            }
        }
    }

    /** Writes every pixel of {@code argb} into {@code dst} as {@code setRGB} would. */
    static void writeAll(int[] argb, BufferedImage dst) {
        int w = dst.getWidth();
        int h = dst.getHeight();
        Layout l = layout(dst);
        if (l != null && dst.getType() == BufferedImage.TYPE_INT_ARGB) {
            for (int y = 0; y < h; y++) {
                System.arraycopy(argb, y * w, l.ints, l.base + y * l.rowStride, w);
            }
        } else if (l != null && dst.getType() == BufferedImage.TYPE_4BYTE_ABGR) {
            for (int y = 0; y < h; y++) {
                int to = l.base + y * l.rowStride;
                for (int x = 0; x < w; x++) {
                    int p = argb[y * w + x];
                    int at = to + 4 * x;
                    l.bytes[at + l.alpha] = (byte) (p >>> 24);
                    l.bytes[at + l.red] = (byte) (p >>> 16);
                    l.bytes[at + l.green] = (byte) (p >>> 8);
                    l.bytes[at + l.blue] = (byte) p;
                }
            }
        } else {
            dst.setRGB(0, 0, w, h, argb, 0, w);
        }
    }

    /** Where pixel (0, 0) and each row start in the image's data array; null for other types. */
    private static Layout layout(BufferedImage image) {
        int type = image.getType();
        Raster raster = image.getRaster();
        SampleModel model = raster.getSampleModel();
        int x0 = -raster.getSampleModelTranslateX() + raster.getMinX();
        int y0 = -raster.getSampleModelTranslateY() + raster.getMinY();
        if ((type == BufferedImage.TYPE_INT_ARGB || type == BufferedImage.TYPE_INT_ARGB_PRE)
                && model instanceof SinglePixelPackedSampleModel && raster.getDataBuffer() instanceof DataBufferInt
                && raster.getDataBuffer().getNumBanks() == 1) {
            SinglePixelPackedSampleModel packed = (SinglePixelPackedSampleModel) model;
            DataBufferInt data = (DataBufferInt) raster.getDataBuffer();
            int stride = packed.getScanlineStride();
            return new Layout(data.getData(), null, data.getOffset() + y0 * stride + x0, stride, 0, 0, 0, 0);
        }
        if ((type == BufferedImage.TYPE_4BYTE_ABGR || type == BufferedImage.TYPE_4BYTE_ABGR_PRE)
                && model instanceof ComponentSampleModel && raster.getDataBuffer() instanceof DataBufferByte
                && raster.getDataBuffer().getNumBanks() == 1 && ((ComponentSampleModel) model).getPixelStride() == 4
                && model.getNumBands() == 4) {
            ComponentSampleModel interleaved = (ComponentSampleModel) model;
            DataBufferByte data = (DataBufferByte) raster.getDataBuffer();
            int stride = interleaved.getScanlineStride();
            int[] bands = interleaved.getBandOffsets();
            return new Layout(null, data.getData(), data.getOffset() + y0 * stride + 4 * x0, stride,
                    bands[3], bands[0], bands[1], bands[2]);
        }
        return null;
    }

    /** An image's data array, the index of pixel (0, 0), the row stride and the byte order. */
    private static final class Layout {
        final int[] ints;
        final byte[] bytes;
        final int base;
        final int rowStride;
        final int alpha;
        final int red;
        final int green;
        final int blue;

        Layout(int[] ints, byte[] bytes, int base, int rowStride, int alpha, int red, int green, int blue) {
            this.ints = ints;
            this.bytes = bytes;
            this.base = base;
            this.rowStride = rowStride;
            this.alpha = alpha;
            this.red = red;
            this.green = green;
            this.blue = blue;
        }
    }

    /**
     * Premultiplied packed ints to ARGB, by a table made from the JDK's own colour model so that
     * every word, even one whose colour exceeds its alpha, converts as {@code getRGB} converts it.
     */
    private static final class Unpremultiplied {
        /** Entry {@code alpha << 8 | channel}: the channel as the colour model reads it. */
        static final int[] TABLE = table();

        private static int[] table() {
            ColorModel model = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB_PRE).getColorModel();
            int[] t = new int[1 << 16];
            for (int a = 0; a < 256; a++) {
                for (int c = 0; c < 256; c++) {
                    t[a << 8 | c] = model.getBlue(a << 24 | c);
                }
            }
            return t;
        }

        static int argb(int[] table, int p) {
            int a = p >>> 24;
            int row = a << 8;
            return a << 24 | table[row | (p >>> 16) & 0xFF] << 16 | table[row | (p >>> 8) & 0xFF] << 8
                    | table[row | p & 0xFF];
        }
    }
}
