package tessaly.mattegen.filters;

import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;

/**
 * Puts {@code BufferedImage}s in front of the filter's {@code int[]} run: which array holds an
 * image's pixels for the call, which image receives the result, and how the result gets into
 * it. Whole {@code TYPE_INT_ARGB} images are worked on in their own pixel arrays; every other
 * image goes through the workspace's arrays and {@link ImagePixels}, so that a frame loop
 * allocates no image-sized array once its workspace has grown.
 */
final class ImageAdapter {
    private ImageAdapter() {}

    /** Refuses an image with more pixels than an array can hold. */
    static void checkSize(BufferedImage image) {
        pixelCount(image);
    }

    private static int pixelCount(BufferedImage image) {
        return BlurWorkspace.pixelCount(image.getWidth(), image.getHeight());
    }

    /**
     * The image a fill of {@code src} writes into: {@code dst}, or a new compatible image when
     * it is null. Refuses {@code src} itself and an image of another size.
     */
    static BufferedImage fillDestination(BufferedImage src, BufferedImage dst) {
        if (dst == src) {
            throw new IllegalArgumentException("dst is src; fill needs the unchanged source beside its result");
        }
        if (dst == null) {
            return compatibleImage(src, null);
        }
        if (dst.getWidth() != src.getWidth() || dst.getHeight() != src.getHeight()) {
            throw new IllegalArgumentException("dst is " + dst.getWidth() + "x" + dst.getHeight() + ", src is "
                    + src.getWidth() + "x" + src.getHeight() + "; they must be the same size");
        }
        return dst;
    }

    /**
     * An empty image of the size of {@code src}: of {@code colorModel} when one is given, else
     * of the type of {@code src} when the result can keep it, else {@code TYPE_INT_ARGB}.
     */
    static BufferedImage compatibleImage(BufferedImage src, ColorModel colorModel) {
        int w = src.getWidth();
        int h = src.getHeight();
        if (colorModel != null) {
            return new BufferedImage(colorModel, colorModel.createCompatibleWritableRaster(w, h),
                    colorModel.isAlphaPremultiplied(), null);
        }
        int type = ImagePixels.keepsType(src) ? src.getType() : BufferedImage.TYPE_INT_ARGB;
        return new BufferedImage(w, h, type);
    }

    /** The pixels of {@code src} as ARGB words: its own array, or a copy in the workspace. */
    static int[] sourcePixels(BufferedImage src, BlurWorkspace workspace) {
        int[] own = ImagePixels.packedArgb(src);
        if (own != null) {
            return own;
        }
        int[] copy = workspace.source(pixelCount(src));
        ImagePixels.read(src, copy);
        return copy;
    }

    /** Where the result for {@code out} is written: its own array, or the workspace's. */
    static int[] resultPixels(BufferedImage out, BlurWorkspace workspace) {
        int[] own = ImagePixels.packedArgb(out);
        return own != null ? own : workspace.result(pixelCount(out));
    }

    /**
     * Writes a fill's result into {@code out} unless it was computed in its own array. An
     * image of the source's own type gets the source's raw pixels and the filled holes, so
     * that premultiplied words and colours under alpha 0 stay as they were; a flattened result
     * has no such pixels, and other images are set from the ARGB words.
     *
     * @param argb the source pixels the fill read
     * @param result the fill's ARGB words
     */
    static void writeFill(BufferedImage src, int[] argb, int[] result, BufferedImage out, Region r,
            boolean flattened) {
        if (result == ImagePixels.packedArgb(out)) {
            return;
        }
        if (!flattened && out.getType() == src.getType() && ImagePixels.keepsType(src)) {
            ImagePixels.copyRaw(src, out);
            ImagePixels.writeHoles(argb, result, out, r);
        } else {
            ImagePixels.writeAll(result, out);
        }
    }

    /**
     * A new image for the fill layer of {@code image}: of its type when that is
     * {@code TYPE_4BYTE_ABGR}, whose non-premultiplied bytes keep a colour at alpha 0, else
     * {@code TYPE_INT_ARGB}.
     */
    static BufferedImage layerImage(BufferedImage image) {
        int type = image.getType() == BufferedImage.TYPE_4BYTE_ABGR ? BufferedImage.TYPE_4BYTE_ABGR
                : BufferedImage.TYPE_INT_ARGB;
        return new BufferedImage(image.getWidth(), image.getHeight(), type);
    }

    /**
     * The pixels of {@code image} read into the array that will hold the layer for
     * {@code layer}: the layer's own array when it has one, else a new one.
     */
    static int[] layerPixels(BufferedImage image, BufferedImage layer) {
        int[] argb = ImagePixels.packedArgb(layer);
        if (argb == null) {
            argb = new int[pixelCount(image)];
        }
        ImagePixels.read(image, argb);
        return argb;
    }

    /** Writes the layer into its image unless it was computed in the image's own array. */
    static void writeLayer(int[] argb, BufferedImage layer) {
        if (argb != ImagePixels.packedArgb(layer)) {
            ImagePixels.writeAll(argb, layer);
        }
    }
}
