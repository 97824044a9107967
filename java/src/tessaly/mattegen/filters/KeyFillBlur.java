package tessaly.mattegen.filters;

import java.awt.image.BufferedImage;
import java.util.Arrays;
import java.util.Objects;

/**
 * Fills the fully transparent pixels of a keyed ARGB image with a blurred extension of the
 * colours around them, through {@link SingleSource765KeyFilter#atiGaussianBlur}.
 *
 * <p>A {@code KeyFillBlur} holds the settings of one kind of call (weights, region, fill
 * colour, mix); it checks them, and every image it is given, with an
 * {@link IllegalArgumentException} that names the offending value before anything reaches
 * the native library. Instances are immutable and may be shared between threads.
 *
 * <pre>{@code
 * KeyFillBlur blur = KeyFillBlur.builder().radius(12).build();
 * BufferedImage filled = blur.fill(ImageIO.read(new File("keyed.png")));
 * }</pre>
 *
 * <p>What one call does to the region (rows {@code top..bottom-1}, columns
 * {@code left..right-1}; the whole image unless {@link Builder#region} says otherwise):
 * <ul>
 *   <li>every pixel whose alpha is 0 becomes opaque; its colour is the weighted mean of the
 *       pixels around it, first along its row, then along its column, with the fill colour
 *       standing in for transparent pixels and for the rows just outside the region, then
 *       mixed with the fill colour in the ratio {@code mix : (1000 - mix)};</li>
 *   <li>{@link #blurInPlace} leaves every other pixel of the region 0 (the call produces a
 *       fill layer), while {@link #fill} keeps those pixels as they were, which is the image
 *       with its hole filled.</li>
 * </ul>
 */
public final class KeyFillBlur {
    /** The largest radius the native call acts on. */
    public static final int MAX_RADIUS = 100;

    /**
     * The largest sum of weights: the native call sums {@code weight * channel} for channels
     * up to 255 in 32-bit signed integers, and {@code 255 * 8,421,504} is the last such sum
     * that fits.
     */
    public static final int MAX_WEIGHT_SUM = 8_421_504;

    /** The weight at the centre of {@link #gaussianWeights(int, double)}. */
    public static final int GAUSSIAN_PEAK = 1024;

    /** The radius of a builder that is given neither a radius nor weights. */
    public static final int DEFAULT_RADIUS = 8;

    private final int[] weights;
    private final boolean wholeImage;
    private final int top;
    private final int left;
    private final int bottom;
    private final int right;
    private final boolean meanFill;
    private final int fillColor;
    private final int mix;

    private KeyFillBlur(Builder b, int[] weights) {
        this.weights = weights;
        this.wholeImage = b.wholeImage;
        this.top = b.top;
        this.left = b.left;
        this.bottom = b.bottom;
        this.right = b.right;
        this.meanFill = b.meanFill;
        this.fillColor = b.fillColor;
        this.mix = b.mix;
    }

    /** The native filter, created on first use so that checking settings needs no library. */
    private static final class Native {
        static final SingleSource765KeyFilter FILTER = new SingleSource765KeyFilter();
    }

    /**
     * Integer Gaussian weights for offsets {@code -radius..radius}.
     *
     * <p>Weight {@code k} (for offset {@code k - radius}) is
     * {@code max(1, round(1024 * exp(-(k - radius)^2 / (2 * sigma^2))))}, computed with
     * {@link StrictMath} so that every JVM makes the same weights. Every weight is at least 1,
     * so a window cut short by the image border never sums to 0, and the sum is at most
     * {@code 1024 * 201 = 205,824}, far below {@link #MAX_WEIGHT_SUM}.
     *
     * @param radius 0 to {@link #MAX_RADIUS}
     * @param sigma the standard deviation in pixels, finite and above 0
     * @return {@code 2 * radius + 1} weights, symmetric, largest in the middle
     * @throws IllegalArgumentException when radius or sigma is out of range
     */
    public static int[] gaussianWeights(int radius, double sigma) {
        checkRadius(radius);
        checkSigma(sigma);
        int[] w = new int[2 * radius + 1];
        for (int k = -radius; k <= radius; k++) {
            double g = StrictMath.exp(-(double) k * k / (2.0 * sigma * sigma));
            w[k + radius] = (int) Math.max(1, StrictMath.round(GAUSSIAN_PEAK * g));
        }
        return w;
    }

    /**
     * The sigma used when only a radius is given: {@code max(0.5, radius / 2.0)}. A kernel
     * this wide carries the colours at the edge of a hole well into it.
     *
     * @param radius the blur radius
     * @return the default standard deviation in pixels
     */
    public static double defaultSigma(int radius) {
        return Math.max(0.5, radius / 2.0);
    }

    /**
     * Starts a new set of settings: radius {@value #DEFAULT_RADIUS} with Gaussian weights of
     * {@link #defaultSigma(int)}, the whole image, the {@link Builder#meanFillColor() mean
     * colour around the hole} as fill colour and a mix of 1000.
     *
     * @return a new builder
     */
    public static Builder builder() {
        return new Builder();
    }

    /**
     * The blur radius, {@code (weights().length - 1) / 2}.
     *
     * @return 0 to {@link #MAX_RADIUS}
     */
    public int radius() {
        return (weights.length - 1) / 2;
    }

    /**
     * The weights passed to the native call.
     *
     * @return a copy of the {@code 2 * radius + 1} weights
     */
    public int[] weights() {
        return weights.clone();
    }

    /**
     * The fill colour a call on this image would use.
     *
     * @param argb the image, rows of {@code width} pixels
     * @param width image width
     * @param height image height
     * @return the colour set with {@link Builder#fillColor}, or else the
     *     {@link Builder#meanFillColor() mean colour around the hole}
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image
     */
    public int fillColorFor(int[] argb, int width, int height) {
        checkImage(argb, width, height);
        return meanFill ? meanColorNearHole(argb, width, height, regionFor(width, height), radius()) : fillColor;
    }

    /**
     * The mean colour, alpha 0, of the fully opaque pixels that lie within {@code reach} rows
     * and columns of a fully transparent pixel of the region; of all fully opaque pixels when
     * there are none; 0 when no pixel is opaque. Each channel is rounded to the nearest integer.
     */
    static int meanColorNearHole(int[] argb, int width, int height, int[] region, int reach) {
        int size = width * height;
        // Per row, how many hole pixels lie in columns 0..c-1; then whether one lies within reach.
        boolean[] nearInRow = new boolean[size];
        int[] before = new int[width + 1];
        for (int r = region[0]; r < region[2]; r++) {
            for (int c = 0; c < width; c++) {
                boolean hole = c >= region[1] && c < region[3] && (argb[r * width + c] >>> 24) == 0;
                before[c + 1] = before[c] + (hole ? 1 : 0);
            }
            for (int c = 0; c < width; c++) {
                nearInRow[r * width + c] = before[Math.min(width, c + reach + 1)] > before[Math.max(0, c - reach)];
            }
        }
        long[] near = new long[4];
        long[] all = new long[4];
        int[] above = new int[height + 1];
        for (int c = 0; c < width; c++) {
            for (int r = 0; r < height; r++) {
                above[r + 1] = above[r] + (nearInRow[r * width + c] ? 1 : 0);
            }
            for (int r = 0; r < height; r++) {
                int p = argb[r * width + c];
                if ((p >>> 24) != 0xFF) {
                    continue;
                }
                add(all, p);
                if (above[Math.min(height, r + reach + 1)] > above[Math.max(0, r - reach)]) {
                    add(near, p);
                }
            }
        }
        long[] s = near[3] > 0 ? near : all;
        long n = s[3];
        if (n == 0) {
            return 0;
        }
        return (int) ((s[0] + n / 2) / n) << 16 | (int) ((s[1] + n / 2) / n) << 8 | (int) ((s[2] + n / 2) / n);
    }

    private static void add(long[] sums, int p) {
        sums[0] += (p >>> 16) & 0xFF;
        sums[1] += (p >>> 8) & 0xFF;
        sums[2] += p & 0xFF;
        sums[3]++;
    }

    /**
     * Runs the native call on {@code argb} in place and leaves what it leaves: inside the
     * region, each pixel that had alpha 0 holds its opaque blurred colour and every other
     * pixel is 0; transparent pixels up to {@code radius} columns beside the region, in its
     * rows, hold the fill colour; all else is unchanged.
     *
     * @param argb ARGB pixels in rows of {@code width}; at least {@code width * height} entries
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image; the array is then unchanged
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public void blurInPlace(int[] argb, int width, int height) {
        int size = checkImage(argb, width, height);
        int[] region = regionFor(width, height);
        int fill = meanFill ? meanColorNearHole(argb, width, height, region, radius()) : fillColor;
        Native.FILTER.atiGaussianBlur(radius(), weights, argb, new int[size], width, height,
                region[0], region[1], region[2], region[3], fill, mix, 0, 0, 0, 0);
    }

    /**
     * Fills the hole of a keyed image: a copy of {@code argb} in which each pixel of the
     * region that had alpha 0 holds its opaque blurred colour, and every other pixel keeps
     * its value.
     *
     * @param argb ARGB pixels in rows of {@code width}; at least {@code width * height} entries;
     *     not changed
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @return a new array of the same length as {@code argb}
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public int[] fill(int[] argb, int width, int height) {
        checkImage(argb, width, height);
        int[] layer = argb.clone();
        blurInPlace(layer, width, height);
        int[] region = regionFor(width, height);
        int[] out = argb.clone();
        for (int r = region[0]; r < region[2]; r++) {
            for (int c = region[1]; c < region[3]; c++) {
                int i = r * width + c;
                if ((argb[i] >>> 24) == 0) {
                    out[i] = layer[i];
                }
            }
        }
        return out;
    }

    /**
     * {@link #blurInPlace} on a copy of an image.
     *
     * @param image any image; its pixels are read as non-premultiplied ARGB; not changed
     * @return a new {@link BufferedImage#TYPE_INT_ARGB} image of the same size
     * @throws IllegalArgumentException when the region does not fit in the image
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public BufferedImage blur(BufferedImage image) {
        int w = image.getWidth();
        int h = image.getHeight();
        int[] argb = image.getRGB(0, 0, w, h, null, 0, w);
        blurInPlace(argb, w, h);
        return toImage(argb, w, h);
    }

    /**
     * {@link #fill(int[], int, int)} on an image.
     *
     * @param image any image; its pixels are read as non-premultiplied ARGB; not changed
     * @return a new {@link BufferedImage#TYPE_INT_ARGB} image of the same size
     * @throws IllegalArgumentException when the region does not fit in the image
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public BufferedImage fill(BufferedImage image) {
        int w = image.getWidth();
        int h = image.getHeight();
        return toImage(fill(image.getRGB(0, 0, w, h, null, 0, w), w, h), w, h);
    }

    private static BufferedImage toImage(int[] argb, int w, int h) {
        BufferedImage out = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        out.setRGB(0, 0, w, h, argb, 0, w);
        return out;
    }

    /** Returns width * height after checking the image against it. */
    private static int checkImage(int[] argb, int width, int height) {
        Objects.requireNonNull(argb, "argb");
        if (width < 0 || height < 0) {
            throw new IllegalArgumentException("image size " + width + "x" + height + " is negative");
        }
        long size = (long) width * height;
        if (size > argb.length) {
            throw new IllegalArgumentException("argb has " + argb.length + " entries, fewer than width*height = "
                    + width + "*" + height + " = " + size);
        }
        return (int) size;
    }

    private int[] regionFor(int width, int height) {
        if (wholeImage) {
            return new int[] {0, 0, height, width};
        }
        if (bottom > height || right > width) {
            throw new IllegalArgumentException("region rows " + top + ".." + bottom + ", columns " + left + ".."
                    + right + " does not fit in a " + width + "x" + height + " image");
        }
        return new int[] {top, left, bottom, right};
    }

    private static void checkRadius(int radius) {
        if (radius < 0 || radius > MAX_RADIUS) {
            throw new IllegalArgumentException("radius = " + radius + " lies outside 0.." + MAX_RADIUS);
        }
    }

    private static void checkSigma(double sigma) {
        if (!(sigma > 0) || Double.isInfinite(sigma)) {
            throw new IllegalArgumentException("sigma = " + sigma + " is not a finite number above 0");
        }
    }

    /**
     * Settings for a {@link KeyFillBlur}. Each setter checks its own values; {@link #build()}
     * checks how they go together.
     */
    public static final class Builder {
        private Integer radius;
        private Double sigma;
        private int[] weights;
        private boolean wholeImage = true;
        private int top;
        private int left;
        private int bottom;
        private int right;
        private boolean meanFill = true;
        private int fillColor;
        private int mix = 1000;

        private Builder() {}

        /**
         * Sets the blur radius of Gaussian weights; with hand-written weights it must match
         * their count.
         *
         * @param radius 0 to {@link KeyFillBlur#MAX_RADIUS}
         * @return this builder
         * @throws IllegalArgumentException when the radius is out of range
         */
        public Builder radius(int radius) {
            checkRadius(radius);
            this.radius = radius;
            return this;
        }

        /**
         * Sets the standard deviation of the Gaussian weights (default
         * {@link KeyFillBlur#defaultSigma(int)}); not allowed with hand-written weights.
         *
         * @param sigma pixels, finite and above 0
         * @return this builder
         * @throws IllegalArgumentException when sigma is not a finite positive number
         */
        public Builder sigma(double sigma) {
            checkSigma(sigma);
            this.sigma = sigma;
            return this;
        }

        /**
         * Uses hand-written weights instead of Gaussian ones; weight {@code k} is for offset
         * {@code k - radius}.
         *
         * @param weights an odd count, 1 to 201, each at least 1, summing to at most
         *     {@link KeyFillBlur#MAX_WEIGHT_SUM}; copied
         * @return this builder
         * @throws IllegalArgumentException when the weights break one of these rules
         */
        public Builder weights(int... weights) {
            Objects.requireNonNull(weights, "weights");
            if (weights.length % 2 == 0 || weights.length > 2 * MAX_RADIUS + 1) {
                throw new IllegalArgumentException("weights has " + weights.length
                        + " entries; it needs an odd count from 1 to " + (2 * MAX_RADIUS + 1) + " (2*radius+1)");
            }
            long sum = 0;
            for (int i = 0; i < weights.length; i++) {
                if (weights[i] < 1) {
                    throw new IllegalArgumentException("weights[" + i + "] = " + weights[i]
                            + " is below 1; every weight must be positive so that no window sums to 0");
                }
                sum += weights[i];
            }
            if (sum > MAX_WEIGHT_SUM) {
                throw new IllegalArgumentException("weights sum to " + sum + ", above " + MAX_WEIGHT_SUM
                        + ", so 255 * sum would overflow a 32-bit integer");
            }
            this.weights = weights.clone();
            return this;
        }

        /**
         * Limits the blur to rows {@code top..bottom-1} and columns {@code left..right-1};
         * checked against each image when the blur runs.
         *
         * @param top first row, 0 or more
         * @param left first column, 0 or more
         * @param bottom the row after the last, at least {@code top}
         * @param right the column after the last, at least {@code left}
         * @return this builder
         * @throws IllegalArgumentException when a bound is negative or the region is reversed
         */
        public Builder region(int top, int left, int bottom, int right) {
            if (top < 0 || left < 0) {
                throw new IllegalArgumentException("region top = " + top + ", left = " + left
                        + " must not be negative");
            }
            if (bottom < top || right < left) {
                throw new IllegalArgumentException("region rows " + top + ".." + bottom + ", columns " + left + ".."
                        + right + " is reversed; bottom and right are exclusive ends at or after top and left");
            }
            this.wholeImage = false;
            this.top = top;
            this.left = left;
            this.bottom = bottom;
            this.right = right;
            return this;
        }

        /**
         * Blurs the whole image (the default).
         *
         * @return this builder
         */
        public Builder wholeImage() {
            this.wholeImage = true;
            return this;
        }

        /**
         * Sets a fixed fill colour. Its alpha must be 0: the call fills only pixels that are
         * still transparent after the fill colour was put into them, so an opaque fill colour
         * would clear the whole region instead of filling it.
         *
         * @param argb {@code 0x00RRGGBB}
         * @return this builder
         * @throws IllegalArgumentException when the alpha is not 0
         */
        public Builder fillColor(int argb) {
            if ((argb >>> 24) != 0) {
                throw new IllegalArgumentException(String.format(
                        "fill colour %08X has alpha %02X; it must be 00 (for example %08X), because the blur "
                                + "fills only pixels that stay fully transparent",
                        argb, argb >>> 24, argb & 0xFFFFFF));
            }
            this.meanFill = false;
            this.fillColor = argb;
            return this;
        }

        /**
         * Makes each image's fill colour the mean colour of its fully opaque pixels that lie
         * within {@code radius} rows and columns of a fully transparent pixel of the region,
         * with alpha 0 (the default). The centre of a hole wider than the blur reaches then
         * takes the overall tone of its surroundings. Without such pixels the mean of all fully
         * opaque pixels is used, and 0 when there are none.
         *
         * @return this builder
         */
        public Builder meanFillColor() {
            this.meanFill = true;
            return this;
        }

        /**
         * Sets the share of the blurred colour against the fill colour.
         *
         * @param permille 0 (only the fill colour) to 1000 (only the blurred colour, the default)
         * @return this builder
         * @throws IllegalArgumentException when the value is out of range
         */
        public Builder mix(int permille) {
            if (permille < 0 || permille > 1000) {
                throw new IllegalArgumentException("mix = " + permille + " lies outside 0..1000 (permille)");
            }
            this.mix = permille;
            return this;
        }

        /**
         * Makes the settings.
         *
         * @return a new {@link KeyFillBlur}
         * @throws IllegalArgumentException when a radius or sigma was given together with
         *     hand-written weights that they do not fit
         */
        public KeyFillBlur build() {
            if (weights != null) {
                if (sigma != null) {
                    throw new IllegalArgumentException("sigma applies to Gaussian weights, not to hand-written ones");
                }
                int implied = (weights.length - 1) / 2;
                if (radius != null && radius != implied) {
                    throw new IllegalArgumentException("radius = " + radius + " does not match " + weights.length
                            + " weights, which make radius " + implied);
                }
                return new KeyFillBlur(this, weights.clone());
            }
            int r = radius == null ? DEFAULT_RADIUS : radius;
            return new KeyFillBlur(this, gaussianWeights(r, sigma == null ? defaultSigma(r) : sigma));
        }
    }

    @Override
    public String toString() {
        return "KeyFillBlur[radius=" + radius() + ", weights=" + Arrays.toString(weights)
                + (wholeImage ? ", whole image" : ", region=" + top + "," + left + "," + bottom + "," + right)
                + (meanFill ? ", mean fill" : String.format(", fill=%08X", fillColor)) + ", mix=" + mix + "]";
    }
}
