package tessaly.mattegen.filters;

import java.awt.RenderingHints;
import java.awt.geom.Point2D;
import java.awt.geom.Rectangle2D;
import java.awt.image.BufferedImage;
import java.awt.image.BufferedImageOp;
import java.awt.image.ColorModel;
import java.io.InvalidObjectException;
import java.io.ObjectInputStream;
import java.io.Serializable;
import java.util.Arrays;
import java.util.Objects;
import java.util.Optional;

/**
 * Fills the fully transparent pixels of a keyed ARGB image with a blurred extension of the
 * colours around them, through {@link SingleSource765KeyFilter#atiGaussianBlur}.
 *
 * <p>A {@code KeyFillBlur} holds the settings of one kind of call (weights, region, fill
 * colour, mix); it checks them, and every image it is given, with an
 * {@link IllegalArgumentException} that names the offending value before anything reaches
 * the native library, and null images and arrays with a {@link NullPointerException} that
 * names the parameter. Instances are immutable and may be shared between threads; two with
 * the same settings are {@linkplain #equals equal}.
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
 *       fill layer), and puts the fill colour into the transparent pixels up to
 *       {@code radius} columns left and right of the region, in its rows; {@link #fill}
 *       keeps every pixel but the region's holes as it was, which is the image with its hole
 *       filled.</li>
 *   <li>partly transparent pixels are left as they are, to be composited by the caller;
 *       with {@link Builder#flatten(boolean) flatten} the fill reaches under them too and
 *       the result is the source composited over the fill, with no transparency left.</li>
 * </ul>
 *
 * <p>The {@code int[]} methods take non-premultiplied ARGB words ({@code 0xAARRGGBB}, as
 * {@link BufferedImage#getRGB(int, int)} gives them) in rows of {@code width}; entries after
 * {@code width * height} are not touched.
 *
 * <p>Frame loops: the methods that take a {@link BlurWorkspace} and a destination allocate
 * nothing once the workspace has grown to the frame size, so a video-like loop makes no
 * garbage. The others allocate what their Javadoc says, about one or two images' worth.
 * On frames of a quarter of a megapixel or more, the Java-side passes (the mean fill colour,
 * and the copies that keep the source beside a fill) run in bands of rows on the calling
 * thread and the {@linkplain java.util.concurrent.ForkJoinPool#commonPool() common
 * fork-join pool}, as the native call runs on every core. The one allocation this can add:
 * when the pool starts a thread to take a band (at most once per pool thread, or again after
 * the pool retired one that was idle for a long time), the calling thread allocates that
 * thread's objects, under a kilobyte (280 to 928 bytes measured).
 * Every method is thread-safe; the accessors allocate nothing but the copies and
 * {@link Optional} they return, and none of them throws. A method that throws an
 * {@link IllegalArgumentException} or {@link NullPointerException} has changed nothing.
 *
 * <p>As a {@link BufferedImageOp}, {@link #filter} is {@link #fill(BufferedImage)} into a
 * destination the caller may give. Images of {@code TYPE_INT_ARGB} are read and written on
 * their own pixel arrays; {@code TYPE_INT_ARGB_PRE}, {@code TYPE_4BYTE_ABGR} and
 * {@code TYPE_4BYTE_ABGR_PRE} are converted in one pass over their raster; every other type
 * through one bulk {@code getRGB}.
 *
 * <p>A {@code KeyFillBlur} is {@link Serializable}: its settings travel, for example from a
 * cluster job's driver to its executors in a closure or a broadcast, and the copy equals the
 * original. Reading one back checks its settings as the builder does, so a stream that was
 * tampered with gives an {@link InvalidObjectException}, never a filter the builder would
 * have refused.
 */
public final class KeyFillBlur implements BufferedImageOp, Serializable {
    private static final long serialVersionUID = 1L;

    /**
     * The largest radius the native call acts on. (The native side reads it from the header
     * {@code javac -h} writes, so the limit is written here only.)
     */
    @java.lang.annotation.Native public static final int MAX_RADIUS = 100;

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

    // The settings are transient because they travel in SerializedForm, which is read back
    // through the builder's checks.
    private final transient int[] weights;
    /** Null for the whole image. */
    private final transient Region region;
    private final transient boolean meanFill;
    private final transient int fillColor;
    private final transient int mix;
    private final transient boolean flatten;

    /** The weights array is never changed after construction, so copies may share it. */
    private KeyFillBlur(int[] weights, Region region, boolean meanFill, int fillColor, int mix, boolean flatten) {
        this.weights = weights;
        this.region = region;
        this.meanFill = meanFill;
        this.fillColor = fillColor;
        this.mix = mix;
        this.flatten = flatten;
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
     * <p>Thread-safe; allocates only the returned array.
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
     * A builder that starts from these settings, for making a variant of them. It keeps
     * these weights until it is given a radius or sigma, which then make Gaussian weights.
     *
     * @return a new builder with this blur's weights, region, fill colour and mix
     */
    public Builder toBuilder() {
        Builder b = builderOf(weights, region, meanFill, fillColor, mix, flatten);
        b.inheritedWeights = true;
        return b;
    }

    /**
     * A builder given these settings through its setters, which check each of them: the one
     * way from a blur's fields back to a builder, for {@link #toBuilder} and for reading a
     * serialised blur.
     */
    private static Builder builderOf(int[] weights, Region region, boolean meanFill, int fillColor, int mix,
            boolean flatten) {
        Builder b = builder().weights(weights).mix(mix).flatten(flatten);
        if (region != null) {
            b.region(region);
        }
        if (!meanFill) {
            b.fillColor(fillColor);
        }
        return b;
    }

    /**
     * These settings with another region, for a region that moves from frame to frame. Shares
     * the weights with this blur, so it allocates only the new object.
     *
     * @param region the new region, checked against each image when the blur runs
     * @return a blur that differs from this one only in its region
     * @throws NullPointerException when {@code region} is null
     */
    public KeyFillBlur withRegion(Region region) {
        Objects.requireNonNull(region, "region");
        return new KeyFillBlur(weights, region, meanFill, fillColor, mix, flatten);
    }

    /**
     * These settings with the region rows {@code top..bottom-1}, columns {@code left..right-1}.
     *
     * @param top first row, 0 or more
     * @param left first column, 0 or more
     * @param bottom the row after the last, at least {@code top}
     * @param right the column after the last, at least {@code left}
     * @return a blur that differs from this one only in its region
     * @throws IllegalArgumentException when a bound is negative or the region is reversed
     */
    public KeyFillBlur withRegion(int top, int left, int bottom, int right) {
        return withRegion(Region.of(top, left, bottom, right));
    }

    /**
     * These settings over the whole of each image.
     *
     * @return a blur that differs from this one only in blurring the whole image
     */
    public KeyFillBlur withWholeImage() {
        return new KeyFillBlur(weights, null, meanFill, fillColor, mix, flatten);
    }

    /**
     * The region set with {@link Builder#region}.
     *
     * @return the region, or empty when the whole image is blurred
     */
    public Optional<Region> region() {
        return Optional.ofNullable(region);
    }

    /**
     * Whether the fill colour is each image's {@linkplain MeanFillColor mean colour near the
     * hole} rather than a fixed one.
     *
     * @return {@code true} unless {@link Builder#fillColor} was set
     */
    public boolean usesMeanFillColor() {
        return meanFill;
    }

    /**
     * The share of the blurred colour against the fill colour.
     *
     * @return 0 to 1000 (permille)
     */
    public int mix() {
        return mix;
    }

    /**
     * Whether the result is flattened: made fully opaque, with the source composited over
     * the fill (see {@link Builder#flatten(boolean)}).
     *
     * @return {@code true} when {@link Builder#flatten(boolean)} was given {@code true}
     */
    public boolean flattens() {
        return flatten;
    }

    /**
     * The fill colour a call on this image would use. Thread-safe; when the colour is the
     * mean one, allocates three arrays of {@code width + 1} ints and, for frames large enough
     * to be passed in bands of rows on several cores, the same again per band.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}; not changed
     * @param width image width
     * @param height image height
     * @return the colour set with {@link Builder#fillColor}, or else the
     *     {@link MeanFillColor mean colour near the hole}
     * @throws NullPointerException when {@code argb} is null
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image
     */
    public int fillColorFor(int[] argb, int width, int height) {
        return fillColorFor(argb, width, height, new BlurWorkspace());
    }

    /**
     * {@link #fillColorFor(int[], int, int)} with the caller's scratch arrays: allocates
     * nothing once the workspace is as wide as the image. Thread-safe as long as no other
     * thread uses the workspace at the same time.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}; not changed
     * @param width image width
     * @param height image height
     * @param workspace the caller's scratch arrays
     * @return the fixed or the mean fill colour, alpha 0
     * @throws NullPointerException when {@code argb} or {@code workspace} is null
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image
     */
    public int fillColorFor(int[] argb, int width, int height, BlurWorkspace workspace) {
        Objects.requireNonNull(argb, "argb");
        Objects.requireNonNull(workspace, "workspace");
        checkImage(argb, width, height);
        Region r = regionFor(width, height, workspace);
        return fillColorOf(argb, width, height, r, workspace, null);
    }

    /**
     * The one place the fill colour is chosen: the fixed colour, or the mean colour near the
     * hole, whose pass copies the rows it reads into {@code copyTo} when that is not null.
     */
    private int fillColorOf(int[] argb, int width, int height, Region r, BlurWorkspace workspace, int[] copyTo) {
        return meanFill ? MeanFillColor.nearHole(argb, width, height, r, radius(), workspace, copyTo) : fillColor;
    }

    /**
     * Runs the native call on {@code argb} in place and leaves what it leaves: inside the
     * region, each pixel that had alpha 0 holds its opaque blurred colour and every other
     * pixel is 0; transparent pixels up to {@code radius} columns beside the region, in its
     * rows, hold the fill colour; all else is unchanged.
     *
     * <p>Thread-safe. Allocates the native call's
     * {@code transposed} array ({@code width * height} ints) and, with the mean fill colour,
     * three arrays of {@code width + 1} ints (per band of rows, for large frames); a frame loop
     * uses {@link #blurInPlace(int[], int, int, BlurWorkspace)} instead.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}; at least
     *     {@code width * height} entries
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @throws NullPointerException when {@code argb} is null; the array is then unchanged
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image; the array is then unchanged
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails;
     *     the array then holds the prepared image (the fill colour in the transparent pixels
     *     beside the region), not a result
     */
    public void blurInPlace(int[] argb, int width, int height) {
        blurInPlace(argb, width, height, new BlurWorkspace());
    }

    /**
     * {@link #blurInPlace(int[], int, int)} with the caller's scratch arrays: allocates nothing
     * once the workspace has grown to the image. Thread-safe as long as no other thread uses
     * the workspace at the same time.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}; at least
     *     {@code width * height} entries
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @param workspace the caller's scratch arrays
     * @throws NullPointerException when {@code argb} or {@code workspace} is null; the array is
     *     then unchanged
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image; the array is then unchanged
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails;
     *     the array then holds the prepared image, not a result
     */
    public void blurInPlace(int[] argb, int width, int height, BlurWorkspace workspace) {
        Objects.requireNonNull(argb, "argb");
        Objects.requireNonNull(workspace, "workspace");
        checkImage(argb, width, height);
        run(argb, argb, width, height, regionFor(width, height, workspace), workspace, Output.FILL_LAYER);
    }

    /**
     * Fills the hole of a keyed image: a copy of {@code argb} in which each pixel of the
     * region that had alpha 0 holds its opaque blurred colour, and every other pixel keeps
     * its value.
     *
     * <p>Thread-safe. Allocates the result ({@code argb.length} ints), the native call's
     * {@code transposed} array ({@code width * height} ints) and, with the mean fill colour,
     * three arrays of {@code width + 1} ints (per band of rows, for large frames); a frame loop
     * uses {@link #fill(int[], int[], int, int, BlurWorkspace)} instead.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}; at least
     *     {@code width * height} entries; not changed
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @return a new array of the same length as {@code argb}
     * @throws NullPointerException when {@code argb} is null
     * @throws IllegalArgumentException when the array is too short, a size is negative or the
     *     region does not fit in the image
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public int[] fill(int[] argb, int width, int height) {
        Objects.requireNonNull(argb, "argb");
        checkImage(argb, width, height);
        // A clone, so that the entries after the image keep their values as documented.
        int[] out = argb.clone();
        fill(argb, out, width, height, new BlurWorkspace());
        return out;
    }

    /**
     * {@link #fill(int[], int, int)} into the caller's array, with the caller's scratch
     * arrays: allocates nothing once the workspace has grown to the image. Thread-safe as long
     * as no other thread uses the workspace or writes the arrays at the same time.
     *
     * @param argb non-premultiplied ARGB pixels in rows of {@code width}; at least
     *     {@code width * height} entries; not changed
     * @param dst receives the filled image in its first {@code width * height} entries; at
     *     least that long and not {@code argb} itself
     * @param width image width, 0 or more
     * @param height image height, 0 or more
     * @param workspace the caller's scratch arrays
     * @throws NullPointerException when an array or the workspace is null; nothing is then
     *     changed
     * @throws IllegalArgumentException when an array is too short, {@code dst} is {@code argb},
     *     a size is negative or the region does not fit in the image; nothing is then changed
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails;
     *     {@code argb} is then unchanged and {@code dst} holds no result
     */
    public void fill(int[] argb, int[] dst, int width, int height, BlurWorkspace workspace) {
        Objects.requireNonNull(argb, "argb");
        Objects.requireNonNull(dst, "dst");
        Objects.requireNonNull(workspace, "workspace");
        int size = checkImage(argb, width, height);
        checkDestination(dst, size, width, height);
        if (dst == argb) {
            throw new IllegalArgumentException("dst is argb; fill needs the unchanged source beside its result"
                    + " (blurInPlace works in place)");
        }
        run(argb, dst, width, height, regionFor(width, height, workspace), workspace, Output.FILLED_IMAGE);
    }

    /**
     * {@link #blurInPlace} on a copy of an image: the fill layer, whose pixels beside the
     * region may be transparent and yet carry the fill colour.
     *
     * <p>Thread-safe. Allocates the result image and, besides what {@link #blurInPlace}
     * allocates, for images other than {@code TYPE_INT_ARGB} one array of
     * {@code width * height} ints.
     *
     * @param image any image; its pixels are read as {@code getRGB} gives them; not changed
     * @return a new image of the same size: of the input's type when it is
     *     {@code TYPE_INT_ARGB} or {@code TYPE_4BYTE_ABGR}; otherwise {@code TYPE_INT_ARGB},
     *     since premultiplied types cannot keep a colour at alpha 0, indexed ones cannot hold
     *     new colours, and types of more than 8 bits a channel are read with 8
     * @throws NullPointerException when {@code image} is null
     * @throws IllegalArgumentException when the region does not fit in the image
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public BufferedImage blur(BufferedImage image) {
        Objects.requireNonNull(image, "image");
        ImageAdapter.checkSize(image);
        BlurWorkspace workspace = new BlurWorkspace();
        Region r = regionFor(image.getWidth(), image.getHeight(), workspace);
        BufferedImage layer = ImageAdapter.layerImage(image);
        int[] argb = ImageAdapter.layerPixels(image, layer);
        run(argb, argb, image.getWidth(), image.getHeight(), r, workspace, Output.FILL_LAYER);
        ImageAdapter.writeLayer(argb, layer);
        return layer;
    }

    /**
     * {@link #fill(int[], int, int)} on an image: a new image with the hole filled.
     *
     * <p>Thread-safe. Allocates the result image, the native call's {@code transposed} array
     * ({@code width * height} ints) and, for images other than {@code TYPE_INT_ARGB}, one or
     * two more arrays of that size; a frame loop uses
     * {@link #fill(BufferedImage, BufferedImage, BlurWorkspace)} instead.
     *
     * @param image any image; its pixels are read as {@code getRGB} gives them; not changed
     * @return a new image made by {@link #createCompatibleDestImage(BufferedImage, ColorModel)}
     *     with a null colour model: of the input's type for {@code TYPE_INT_ARGB},
     *     {@code TYPE_INT_ARGB_PRE}, {@code TYPE_4BYTE_ABGR} and {@code TYPE_4BYTE_ABGR_PRE},
     *     whose every pixel but the filled ones keeps its raw value; {@code TYPE_INT_ARGB}
     *     for every other type (indexed types cannot hold the new colours, and types of more
     *     than 8 bits a channel are read with 8)
     * @throws NullPointerException when {@code image} is null
     * @throws IllegalArgumentException when the region does not fit in the image
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    public BufferedImage fill(BufferedImage image) {
        Objects.requireNonNull(image, "image");
        return fill(image, null, new BlurWorkspace());
    }

    /**
     * {@link #fill(BufferedImage)} into the caller's image with the caller's scratch arrays.
     * With two whole {@code TYPE_INT_ARGB} images (not subimages) it allocates nothing once the
     * workspace has grown to the image; other images take one or two image-sized arrays from
     * the workspace and allocate a few small objects per call (a bulk {@code getRGB} or
     * {@code setRGB} may allocate more).
     * Thread-safe as long as no other thread uses the workspace or the destination at the same
     * time.
     *
     * @param src any image; read as {@code getRGB} gives it; not changed
     * @param dst an image of the same size to receive the result, not {@code src} itself; or
     *     null to make one with {@link #createCompatibleDestImage}. When it has the type of
     *     {@code src} and that type is one of the four named in
     *     {@link #fill(BufferedImage)}, every pixel but the filled ones gets the raw value of
     *     {@code src}; otherwise each pixel is set as {@code setRGB} would set it
     * @param workspace the caller's scratch arrays
     * @return {@code dst}, or the image made when it was null
     * @throws NullPointerException when {@code src} or {@code workspace} is null; nothing is
     *     then changed
     * @throws IllegalArgumentException when {@code dst} is {@code src} or of another size, or
     *     the region does not fit in the image; nothing is then changed
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails;
     *     {@code dst} then holds no result
     */
    public BufferedImage fill(BufferedImage src, BufferedImage dst, BlurWorkspace workspace) {
        Objects.requireNonNull(src, "src");
        Objects.requireNonNull(workspace, "workspace");
        ImageAdapter.checkSize(src);
        Region r = regionFor(src.getWidth(), src.getHeight(), workspace);
        BufferedImage out = ImageAdapter.fillDestination(src, dst);
        int[] argb = ImageAdapter.sourcePixels(src, workspace);
        int[] result = ImageAdapter.resultPixels(out, workspace);
        run(argb, result, src.getWidth(), src.getHeight(), r, workspace, Output.FILLED_IMAGE);
        ImageAdapter.writeFill(src, argb, result, out, r, flatten);
        return out;
    }

    /**
     * {@link #fill(BufferedImage, BufferedImage, BlurWorkspace)} with a new workspace.
     *
     * @param src any image; read as {@code getRGB} gives it; not changed
     * @param dst an image of the same size, not {@code src}; or null to make one
     * @return {@code dst}, or the image made when it was null
     * @throws NullPointerException when {@code src} is null
     * @throws IllegalArgumentException when {@code dst} is {@code src} or of another size, or
     *     the region does not fit in the image; nothing is then changed
     * @throws tessaly.mattegen.gpgpu.ATIStreamException when the native stream runtime fails
     */
    @Override
    public BufferedImage filter(BufferedImage src, BufferedImage dst) {
        return fill(src, dst, new BlurWorkspace());
    }

    /**
     * An empty image for the result of {@link #filter}. Allocates it.
     *
     * @param src the source image
     * @param destCM the colour model of the result, or null for the type
     *     {@link #fill(BufferedImage)} returns
     * @return a new image of the size of {@code src}
     * @throws NullPointerException when {@code src} is null
     */
    @Override
    public BufferedImage createCompatibleDestImage(BufferedImage src, ColorModel destCM) {
        Objects.requireNonNull(src, "src");
        return ImageAdapter.compatibleImage(src, destCM);
    }

    /**
     * The bounds of the result, which are those of the source: the filter moves no pixel.
     *
     * @param src the source image
     * @return a new rectangle {@code 0, 0, width, height}
     * @throws NullPointerException when {@code src} is null
     */
    @Override
    public Rectangle2D getBounds2D(BufferedImage src) {
        Objects.requireNonNull(src, "src");
        return src.getRaster().getBounds();
    }

    /**
     * Where a source point lies in the result: at the same place.
     *
     * @param srcPt a point of the source
     * @param dstPt where to store the answer, or null for a new point
     * @return {@code dstPt}, or a new point, set to {@code srcPt}
     * @throws NullPointerException when {@code srcPt} is null
     */
    @Override
    public Point2D getPoint2D(Point2D srcPt, Point2D dstPt) {
        Objects.requireNonNull(srcPt, "srcPt");
        Point2D out = dstPt != null ? dstPt : new Point2D.Double();
        out.setLocation(srcPt);
        return out;
    }

    /**
     * The filter takes no rendering hints.
     *
     * @return null
     */
    @Override
    public RenderingHints getRenderingHints() {
        return null;
    }

    /** What a run leaves in its destination. */
    private enum Output {
        /** The native call's result: the fill layer (see {@link #blurInPlace}). */
        FILL_LAYER,
        /** The source with its hole filled, or flattened over the fill (see {@link #fill}). */
        FILLED_IMAGE
    }

    /**
     * The one path from checked arguments to a result: the fill colour chosen, the source
     * copied into {@code dst} unless they are the same array, the native call on {@code dst},
     * and for a filled image the source put back (or composited) around the holes.
     * {@link Output#FILLED_IMAGE} needs {@code dst != src}.
     */
    private void run(int[] src, int[] dst, int width, int height, Region r, BlurWorkspace workspace,
            Output output) {
        boolean copy = dst != src;
        // The mean colour's pass copies the rows it reads, while they are in cache; with the
        // fixed colour nothing has copied them yet.
        int fill = fillColorOf(src, width, height, r, workspace, copy ? dst : null);
        if (copy && !meanFill) {
            SourcePixels.copy(src, dst, width, height, workspace);
        }
        if (flatten) {
            OpaqueResult.widenHole(dst, width, r);
        }
        Native.FILTER.atiGaussianBlur(radius(), weights, dst, workspace.transposed(width * height), width, height,
                r.top(), r.left(), r.bottom(), r.right(), fill, mix, 0, 0, 0, 0);
        if (output == Output.FILL_LAYER) {
            return;
        }
        if (flatten) {
            OpaqueResult.composite(src, dst, width, height, r, fill);
        } else {
            SourcePixels.restore(src, dst, width, r, radius(), workspace);
        }
    }

    /** Returns width * height after checking the image against it. */
    static int checkImage(int[] argb, int width, int height) {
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

    private static void checkDestination(int[] dst, int size, int width, int height) {
        if (dst.length < size) {
            throw new IllegalArgumentException("dst has " + dst.length + " entries, fewer than width*height = "
                    + width + "*" + height + " = " + size);
        }
    }

    /** The region of an image this size; the workspace keeps the whole-image region. */
    private Region regionFor(int width, int height, BlurWorkspace workspace) {
        if (region == null) {
            return workspace.wholeImage(width, height);
        }
        region.checkFits(width, height);
        return region;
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
     * Serialises the settings through {@link SerializedForm}, so that reading them back goes
     * through the builder's checks.
     *
     * @return the serialised form of these settings
     */
    private Object writeReplace() {
        return new SerializedForm(this);
    }

    /**
     * Refuses a stream that claims to hold a blur directly: {@link #writeReplace} never
     * writes one.
     *
     * @param in the stream
     * @throws InvalidObjectException always
     */
    private void readObject(ObjectInputStream in) throws InvalidObjectException {
        throw new InvalidObjectException("a KeyFillBlur is read through its serialised form");
    }

    /**
     * The settings of a {@link KeyFillBlur} as they are serialised: every field of the blur,
     * nothing computed. Reading one back builds the blur again with {@link Builder}, which
     * checks every value and copies the weights.
     */
    private static final class SerializedForm implements Serializable {
        private static final long serialVersionUID = 1L;

        private final int[] weights;
        private final Region region;
        private final boolean meanFill;
        private final int fillColor;
        private final int mix;
        private final boolean flatten;

        SerializedForm(KeyFillBlur blur) {
            weights = blur.weights;
            region = blur.region;
            meanFill = blur.meanFill;
            fillColor = blur.fillColor;
            mix = blur.mix;
            flatten = blur.flatten;
        }

        private Object readResolve() throws InvalidObjectException {
            try {
                return builderOf(weights, region, meanFill, fillColor, mix, flatten).build();
            } catch (IllegalArgumentException | NullPointerException e) {
                InvalidObjectException invalid = new InvalidObjectException("serialised KeyFillBlur: " + e.getMessage());
                invalid.initCause(e);
                throw invalid;
            }
        }
    }

    /**
     * Two blurs are equal when they have the same weights, region, fill colour setting and mix,
     * and so give the same result for every image.
     *
     * @param other any object
     * @return whether {@code other} is a blur with the same settings
     */
    @Override
    public boolean equals(Object other) {
        if (!(other instanceof KeyFillBlur)) {
            return false;
        }
        KeyFillBlur b = (KeyFillBlur) other;
        return Arrays.equals(weights, b.weights) && Objects.equals(region, b.region) && meanFill == b.meanFill
                && (meanFill || fillColor == b.fillColor) && mix == b.mix && flatten == b.flatten;
    }

    /**
     * A hash of the settings, consistent with {@link #equals}.
     *
     * @return the hash code
     */
    @Override
    public int hashCode() {
        return Objects.hash(Arrays.hashCode(weights), region, meanFill, meanFill ? 0 : fillColor, mix, flatten);
    }

    /**
     * The settings, for logs and messages.
     *
     * @return for example {@code "KeyFillBlur[radius=1, weights=[1, 2, 1], whole image, mean fill, mix=1000]"}
     */
    @Override
    public String toString() {
        return "KeyFillBlur[radius=" + radius() + ", weights=" + Arrays.toString(weights)
                + (region == null ? ", whole image" : ", region " + region)
                + (meanFill ? ", mean fill" : String.format(", fill=%08X", fillColor)) + ", mix=" + mix
                + (flatten ? ", flatten" : "") + "]";
    }

    /**
     * Settings for a {@link KeyFillBlur}. Each setter checks its own values and leaves the
     * builder unchanged when it throws; {@link #build()} checks how they go together and
     * allocates the new blur and its weights. A builder is not thread-safe: make one per
     * thread, or share the {@link KeyFillBlur} it builds.
     */
    public static final class Builder {
        private Integer radius;
        private Double sigma;
        private int[] weights;
        /** The weights came from {@link KeyFillBlur#toBuilder} and give way to a radius or sigma. */
        private boolean inheritedWeights;
        /** Null for the whole image. */
        private Region region;
        private boolean meanFill = true;
        private int fillColor;
        private int mix = 1000;
        private boolean flatten;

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
            dropInheritedWeights();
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
            dropInheritedWeights();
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
            this.inheritedWeights = false;
            return this;
        }

        private void dropInheritedWeights() {
            if (inheritedWeights) {
                weights = null;
                inheritedWeights = false;
            }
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
            return region(Region.of(top, left, bottom, right));
        }

        /**
         * Limits the blur to a region; checked against each image when the blur runs.
         *
         * @param region the rows and columns to blur
         * @return this builder
         * @throws NullPointerException when {@code region} is null
         */
        public Builder region(Region region) {
            this.region = Objects.requireNonNull(region, "region");
            return this;
        }

        /**
         * Blurs the whole image (the default).
         *
         * @return this builder
         */
        public Builder wholeImage() {
            this.region = null;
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
         * Makes each image's fill colour the {@link MeanFillColor mean colour near the hole},
         * with alpha 0 (the default): the mean of the fully opaque pixels within
         * {@code radius} rows and columns of a fully transparent pixel of the region; when
         * there are none (a soft edge wider than the radius), of those within {@code radius}
         * rows and columns of any pixel of the region that is not fully opaque, which reaches
         * past the edge; when there are none either, of all fully opaque pixels, and 0 when
         * there are none. Channels are rounded to the nearest integer. The centre of a hole
         * wider than the blur reaches then takes the overall tone of its surroundings.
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
         * Asks for a flattened result, one with no transparency left (default {@code false}).
         * The fill then treats every pixel of the region that is not fully opaque as part of
         * the hole, so that the native call fills under the key's soft edge too, and each
         * source pixel is then composited with its own alpha {@code a} over the filled pixel
         * under it, or over the fill colour outside the region: every channel becomes
         * {@code (s * a + u * (255 - a) + 127) / 255} in integer arithmetic, where {@code s}
         * is the source's channel and {@code u} the one under it, which is the nearest
         * integer (there are no ties), and alpha becomes 255. Fully opaque pixels keep their
         * value; fully transparent pixels of the region become their filled colour. The fill
         * colour is chosen from the source as without this option.
         *
         * <p>{@link KeyFillBlur#blurInPlace} and {@link KeyFillBlur#blur(BufferedImage)} then
         * give the fill layer under every pixel of the region that is not fully opaque (and 0
         * under the opaque ones), to composite the source over. The native call itself is
         * unchanged: it still fills only what is fully transparent when it runs.
         *
         * @param flatten whether to flatten
         * @return this builder
         */
        public Builder flatten(boolean flatten) {
            this.flatten = flatten;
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
                return new KeyFillBlur(weights.clone(), region, meanFill, fillColor, mix, flatten);
            }
            int r = radius == null ? DEFAULT_RADIUS : radius;
            return new KeyFillBlur(gaussianWeights(r, sigma == null ? defaultSigma(r) : sigma), region, meanFill,
                    fillColor, mix, flatten);
        }
    }
}
