package tessaly.mattegen.tools;

import java.awt.image.BufferedImage;

/**
 * A keyed test picture made from nothing but code: a landscape at dusk (sky gradient, sun,
 * mountains, hills with grass texture, a house, a tree, a pond) from which a standing figure
 * has been keyed out. The figure is fully transparent (alpha 0, colour 0) and is surrounded
 * by a feathered band whose alpha rises from 0 to 255, as a soft matte edge would leave it.
 *
 * <p>The same size always gives the same pixels on every JVM: the shapes are computed with
 * {@link StrictMath} and the texture with an integer hash.
 */
public final class SampleImage {
    /** The smallest width and height that leaves room for the figure and its band. */
    public static final int MIN_SIZE = 32;

    /** The largest width and height, to keep the image well inside memory. */
    public static final int MAX_SIZE = 8192;

    /** The size made when none is asked for. */
    public static final int DEFAULT_WIDTH = 320;

    /** The widest soft edge, in pixels. */
    public static final int MAX_FEATHER = 256;

    /** The size made when none is asked for. */
    public static final int DEFAULT_HEIGHT = 240;

    private SampleImage() {}

    /**
     * Makes the picture as an image. Thread-safe; allocates the image and its pixels twice.
     *
     * @param width {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @param height {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @return a new {@link BufferedImage#TYPE_INT_ARGB} image
     * @throws IllegalArgumentException when a size is out of range
     */
    public static BufferedImage image(int width, int height) {
        return image(width, height, defaultFeather(height));
    }

    /**
     * The width of the soft edge when none is asked for: {@code max(2, height / 80)} pixels.
     *
     * @param height the picture's height
     * @return the edge's width in pixels
     */
    public static double defaultFeather(int height) {
        return Math.max(2.0, height / 80.0);
    }

    /**
     * Makes the picture with a soft edge of its own width, as a wide matte leaves it.
     * Thread-safe; allocates the image and its pixels twice.
     *
     * @param width {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @param height {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @param feather the width of the band whose alpha rises from 0 to 255, in pixels, 1 to
     *     {@value #MAX_FEATHER}
     * @return a new {@link BufferedImage#TYPE_INT_ARGB} image
     * @throws IllegalArgumentException when a size or the feather is out of range
     */
    public static BufferedImage image(int width, int height, double feather) {
        int[] argb = argb(width, height, feather);
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        image.setRGB(0, 0, width, height, argb, 0, width);
        return image;
    }

    /**
     * Makes the picture as non-premultiplied ARGB pixels. Thread-safe; allocates only the
     * returned array.
     *
     * @param width {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @param height {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @return {@code width * height} pixels in rows of {@code width}
     * @throws IllegalArgumentException when a size is out of range
     */
    public static int[] argb(int width, int height) {
        return argb(width, height, defaultFeather(height));
    }

    /**
     * {@link #argb(int, int)} with a soft edge of its own width.
     *
     * @param width {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @param height {@value #MIN_SIZE} to {@value #MAX_SIZE}
     * @param feather the width of the soft edge in pixels, 1 to {@value #MAX_FEATHER}
     * @return {@code width * height} pixels in rows of {@code width}
     * @throws IllegalArgumentException when a size or the feather is out of range
     */
    public static int[] argb(int width, int height, double feather) {
        if (!(feather >= 1 && feather <= MAX_FEATHER)) {
            throw new IllegalArgumentException("feather " + feather + " lies outside 1.." + MAX_FEATHER + " pixels");
        }
        if (width < MIN_SIZE || height < MIN_SIZE || width > MAX_SIZE || height > MAX_SIZE) {
            throw new IllegalArgumentException("sample size " + width + "x" + height + " lies outside "
                    + MIN_SIZE + "x" + MIN_SIZE + ".." + MAX_SIZE + "x" + MAX_SIZE);
        }
        int[] out = new int[width * height];
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                double u = (x + 0.5) / width;
                double v = (y + 0.5) / height;
                int rgb = scene(u, v, x, y, width, height);
                double d = figureDistance(x + 0.5, y + 0.5, width, height);
                int alpha;
                if (d <= 0) {
                    alpha = 0;
                } else if (d >= feather) {
                    alpha = 255;
                } else {
                    double t = d / feather;
                    alpha = (int) StrictMath.round(255 * t * t * (3 - 2 * t));
                }
                out[y * width + x] = alpha == 0 ? 0 : alpha << 24 | rgb;
            }
        }
        return out;
    }

    /** The landscape's colour at (u, v) in 0..1, with (x, y) for the texture. */
    private static int scene(double u, double v, int x, int y, int width, int height) {
        double aspect = (double) width / height;
        double horizon = 0.50 + 0.05 * StrictMath.sin(u * 9.0 + 1.0) + 0.03 * StrictMath.sin(u * 23.0);
        double hillTop = 0.62 + 0.04 * StrictMath.sin(u * 5.0 + 2.0) + 0.015 * StrictMath.sin(u * 17.0);
        double[] c;
        if (v < horizon) {
            // Sky: deep blue at the top to a warm orange at the horizon, and a sun with a glow.
            double t = v / 0.55;
            c = mix(new double[] {28, 46, 120}, new double[] {250, 150, 80}, t * t);
            double sun = StrictMath.hypot((u - 0.78) * aspect, v - 0.26);
            if (sun < 0.075) {
                c = new double[] {255, 236, 150};
            } else {
                c = mix(c, new double[] {255, 210, 120}, 0.6 * StrictMath.exp(-(sun - 0.075) * 14));
            }
            c = shade(c, noise(x, y, 1) * 4);
        } else if (v < hillTop) {
            // Distant mountains, bluish purple, lighter towards the top.
            double t = (v - horizon) / Math.max(1e-9, hillTop - horizon);
            c = mix(new double[] {120, 100, 150}, new double[] {70, 60, 110}, t);
            c = shade(c, noise(x / 2, y / 2, 2) * 8);
        } else {
            // Hills: bright green at the crest to a dark green at the bottom, with grass.
            double t = (v - hillTop) / (1 - hillTop);
            c = mix(new double[] {110, 180, 60}, new double[] {30, 90, 35}, t);
            c = shade(c, noise(x, y / 3, 3) * 22);
            double pond = StrictMath.hypot((u - 0.22) / 0.13, (v - 0.86) / 0.06);
            if (pond < 1) {
                c = mix(new double[] {60, 120, 190}, new double[] {150, 200, 240}, 1 - pond);
                c = shade(c, noise(x / 4, y, 4) * 6);
            }
        }
        // A red house with a dark roof on the left hill, a tree on the right.
        if (u > 0.08 && u < 0.26 && v > 0.56 && v < 0.72) {
            c = shade(new double[] {180, 50, 40}, noise(x, y / 4, 5) * 10);
            if (u > 0.14 && u < 0.19 && v > 0.63) {
                c = new double[] {90, 55, 30};
            }
        }
        double roof = 0.56 - (0.09 - Math.abs(u - 0.17)) * 0.9 * aspect;
        if (u > 0.07 && u < 0.27 && v <= 0.56 && v > roof) {
            c = shade(new double[] {70, 40, 45}, noise(x / 2, y, 6) * 8);
        }
        if (Math.abs(u - 0.84) < 0.012 && v > 0.58 && v < 0.78) {
            c = new double[] {95, 60, 35};
        }
        double crown = StrictMath.hypot((u - 0.84) * aspect, v - 0.55);
        if (crown < 0.11) {
            c = shade(mix(new double[] {40, 120, 50}, new double[] {20, 70, 30}, crown / 0.11), noise(x, y, 7) * 18);
        }
        return rgb(c);
    }

    /**
     * Signed distance in pixels from the figure's outline, negative inside: a head and a body,
     * each an ellipse, joined. The figure stands on the crest of the hills, so that its
     * outline runs past sky, mountains and grass, and it is slim, so that a blur of radius 12
     * on the default size reaches well into it.
     */
    private static double figureDistance(double x, double y, int width, int height) {
        // Sizes in units of the image height, centred on the figure's waist.
        double s = height;
        double u = (x - 0.52 * width) / s;
        double v = (y - 0.58 * height) / s;
        double head = ellipse(u, v, 0.0, -0.17, 0.03, 0.034);
        double body = ellipse(u, v, 0.0, -0.02, 0.042, 0.11);
        double d = Math.min(head, body);
        return d * s;
    }

    /** Approximate signed distance to an ellipse: exact on its axes, smooth elsewhere. */
    private static double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
        double k = StrictMath.hypot((x - cx) / rx, (y - cy) / ry);
        return (k - 1) * Math.min(rx, ry);
    }

    private static double[] mix(double[] a, double[] b, double t) {
        double s = Math.max(0, Math.min(1, t));
        return new double[] {a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, a[2] + (b[2] - a[2]) * s};
    }

    private static double[] shade(double[] c, double amount) {
        return new double[] {c[0] + amount, c[1] + amount, c[2] + amount};
    }

    /** Deterministic noise in -1..1 from an integer hash of the position. */
    private static double noise(int x, int y, int salt) {
        int h = x * 374761393 + y * 668265263 + salt * 982451653;
        h = (h ^ (h >>> 13)) * 1274126177;
        h ^= h >>> 16;
        return (h & 0xFFFF) / 32767.5 - 1;
    }

    private static int rgb(double[] c) {
        return channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
    }

    private static int channel(double v) {
        return (int) Math.max(0, Math.min(255, StrictMath.round(v)));
    }
}
