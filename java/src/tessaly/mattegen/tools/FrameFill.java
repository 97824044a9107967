package tessaly.mattegen.tools;

import java.awt.image.BufferedImage;
import tessaly.mattegen.filters.BlurWorkspace;
import tessaly.mattegen.filters.KeyFillBlur;

/**
 * The work on one frame, the same for a single run and for every frame of a batch, so that
 * both write the same bytes: the pixels read once, the fill colour chosen once (and
 * reported), one blur, one image for the PNG writer.
 */
final class FrameFill {
    /** The result image and the fill colour it was made with. */
    final BufferedImage result;
    final int fillColor;

    private FrameFill(BufferedImage result, int fillColor) {
        this.result = result;
        this.fillColor = fillColor;
    }

    /**
     * Fills one image.
     *
     * @param raw whether to keep the native call's output (the fill layer) rather than the
     *     input with its hole filled
     */
    static FrameFill run(BufferedImage input, KeyFillBlur settings, boolean raw, BlurWorkspace workspace) {
        int w = input.getWidth();
        int h = input.getHeight();
        int[] argb = input.getRGB(0, 0, w, h, null, 0, w);
        int fill = settings.fillColorFor(argb, w, h, workspace);
        KeyFillBlur resolved = settings.usesMeanFillColor() ? settings.toBuilder().fillColor(fill).build() : settings;
        int[] pixels;
        if (raw) {
            resolved.blurInPlace(argb, w, h, workspace);
            pixels = argb;
        } else {
            pixels = new int[w * h];
            resolved.fill(argb, pixels, w, h, workspace);
        }
        BufferedImage result = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        result.setRGB(0, 0, w, h, pixels, 0, w);
        return new FrameFill(result, fill);
    }
}
