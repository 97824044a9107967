package tessaly.mattegen.bench;

import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.awt.image.DirectColorModel;
import java.awt.image.Raster;
import java.awt.image.SinglePixelPackedSampleModel;
import java.awt.image.WritableRaster;
import java.lang.management.GarbageCollectorMXBean;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import tessaly.mattegen.filters.BlurWorkspace;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.filters.SingleSource765KeyFilter;
import tessaly.mattegen.tools.SampleImage;

/**
 * What a video-like loop pays per frame through the filter API, against the native method on
 * the caller's own arrays in the same run: milliseconds per frame (median over repetitions),
 * bytes the calling thread allocated per frame and collections during the measured frames.
 * With {@code --large}: one 8192x8192 image through {@code fill(BufferedImage)} against the
 * {@code int[]} path, which with {@code -Xmx1g} also shows that it runs in a 1 GB heap.
 */
public final class FrameLoopBench {
    private FrameLoopBench() {}

    private static final int RADIUS = 12;
    private static final int REPETITIONS = 7;
    private static final SingleSource765KeyFilter FILTER = new SingleSource765KeyFilter();
    private static final com.sun.management.ThreadMXBean THREADS =
            (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();

    interface Frame {
        void run();
    }

    /** Median time, allocation and collections of one way of running frames. */
    static final class Result {
        final double msPerFrame;
        final double bytesPerFrame;
        final double otherBytesPerFrame;
        final long collections;

        Result(double msPerFrame, double bytesPerFrame, double otherBytesPerFrame, long collections) {
            this.msPerFrame = msPerFrame;
            this.bytesPerFrame = bytesPerFrame;
            this.otherBytesPerFrame = otherBytesPerFrame;
            this.collections = collections;
        }
    }

    static long collections() {
        long n = 0;
        for (GarbageCollectorMXBean gc : ManagementFactory.getGarbageCollectorMXBeans()) {
            n += Math.max(0, gc.getCollectionCount());
        }
        return n;
    }

    /** One way of running frames and what it measured, batch by batch. */
    static final class Form {
        final String name;
        final Frame frame;
        final double[] ms = new double[REPETITIONS];
        long bytes;
        long otherBytes;
        long collections;

        Form(String name, Frame frame) {
            this.name = name;
            this.frame = frame;
        }

        Result result(int frames) {
            double[] sorted = ms.clone();
            Arrays.sort(sorted);
            double batches = REPETITIONS * frames;
            return new Result(sorted[REPETITIONS / 2], bytes / batches, otherBytes / batches, collections);
        }
    }

    /**
     * Warms every form up, then runs {@code REPETITIONS} rounds in which each form runs one
     * batch of {@code frames} frames in turn, so that the shared machine's slow and fast
     * moments fall on all forms alike.
     */
    static void measure(int frames, List<Form> forms) {
        for (Form f : forms) {
            for (int i = 0; i < Math.max(3, frames / 2); i++) {
                f.frame.run();
            }
        }
        long thread = Thread.currentThread().getId();
        // The other threads, among them the fork-join pool's workers that run bands of rows;
        // the lists are made before each batch starts so that they fall outside it.
        long[] others = Arrays.stream(THREADS.getAllThreadIds()).filter(id -> id != thread).toArray();
        long[] othersBefore = new long[others.length];
        for (int rep = 0; rep < REPETITIONS; rep++) {
            for (Form f : forms) {
                long gcBefore = collections();
                long[] before = THREADS.getThreadAllocatedBytes(others);
                System.arraycopy(before, 0, othersBefore, 0, others.length);
                long bytesBefore = THREADS.getThreadAllocatedBytes(thread);
                long start = System.nanoTime();
                for (int i = 0; i < frames; i++) {
                    f.frame.run();
                }
                f.ms[rep] = (System.nanoTime() - start) / 1e6 / frames;
                f.bytes += THREADS.getThreadAllocatedBytes(thread) - bytesBefore;
                long[] after = THREADS.getThreadAllocatedBytes(others);
                for (int t = 0; t < others.length; t++) {
                    if (after[t] >= 0 && othersBefore[t] >= 0) {
                        f.otherBytes += after[t] - othersBefore[t];
                    }
                }
                f.collections += collections() - gcBefore;
            }
        }
    }

    static BufferedImage wrap(int[] argb, int width, int height) {
        DirectColorModel model = new DirectColorModel(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
        WritableRaster raster = Raster.createWritableRaster(
                new SinglePixelPackedSampleModel(DataBufferInt.TYPE_INT, width, height, model.getMasks()),
                new DataBufferInt(argb, argb.length), null);
        return new BufferedImage(model, raster, false, null);
    }

    static void frameLoops(int width, int height, int frames, List<String> table) {
        int[] source = SampleImage.argb(width, height);
        int size = width * height;
        KeyFillBlur mean = KeyFillBlur.builder().radius(RADIUS).build();
        int meanColour = mean.fillColorFor(source, width, height);
        KeyFillBlur fixed = mean.toBuilder().fillColor(meanColour).build();
        int[] weights = fixed.weights();
        int[] pixels = new int[size];
        int[] transposed = new int[size];
        int[] dst = new int[size];
        BlurWorkspace workspace = new BlurWorkspace(width, height);
        BufferedImage srcImage = wrap(source, width, height);
        BufferedImage dstImage = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);

        // The native method destroys its input, so every frame starts with a copy of the frame.
        List<Form> forms = new ArrayList<>();
        forms.add(new Form("native method, caller's arrays (copy + call)", () -> {
            System.arraycopy(source, 0, pixels, 0, size);
            FILTER.atiGaussianBlur(RADIUS, weights, pixels, transposed, width, height, 0, 0, height, width,
                    meanColour, 1000, 0, 0, 0, 0);
        }));
        for (KeyFillBlur blur : new KeyFillBlur[] {fixed, mean}) {
            String fill = blur.usesMeanFillColor() ? "default fill" : "fixed fill";
            forms.add(new Form("blurInPlace(int[], workspace), " + fill + " (copy + call)", () -> {
                System.arraycopy(source, 0, pixels, 0, size);
                blur.blurInPlace(pixels, width, height, workspace);
            }));
            forms.add(new Form("fill(int[], dst, workspace), " + fill,
                    () -> blur.fill(source, dst, width, height, workspace)));
            forms.add(new Form("fill(image, dst, workspace), TYPE_INT_ARGB, " + fill,
                    () -> blur.fill(srcImage, dstImage, workspace)));
            forms.add(new Form("fill(int[]), allocating, " + fill, () -> blur.fill(source, width, height)));
            forms.add(new Form("fill(image), allocating, " + fill, () -> blur.fill(srcImage)));
        }
        // The same frame with its soft edge made opaque: pixels near the hole are then opaque,
        // so the default colour needs no mean of all pixels, as with a hard-edged key.
        int[] hardEdged = source.clone();
        for (int i = 0; i < size; i++) {
            if ((hardEdged[i] >>> 24) != 0) {
                hardEdged[i] |= 0xFF000000;
            }
        }
        forms.add(new Form("blurInPlace(int[], workspace), default fill, soft edge made opaque (copy + call)",
                () -> {
                    System.arraycopy(hardEdged, 0, pixels, 0, size);
                    mean.blurInPlace(pixels, width, height, workspace);
                }));
        measure(frames, forms);
        Result nativeCall = forms.get(0).result(frames);
        String name = width + "x" + height;
        for (Form f : forms) {
            row(table, name, f.name, f.result(frames), nativeCall);
        }
        if (!Arrays.equals(fixed.fill(source, width, height), dst)
                || !Arrays.equals(dst, ((DataBufferInt) dstImage.getRaster().getDataBuffer()).getData())) {
            throw new AssertionError("the forms gave different results");
        }
    }

    static void row(List<String> table, String size, String call, Result r, Result nativeCall) {
        table.add(String.format("| %s | %s | %.2f | %.2fx | %,.1f | %,.1f | %d |", size, call, r.msPerFrame,
                r.msPerFrame / nativeCall.msPerFrame, r.bytesPerFrame, r.otherBytesPerFrame, r.collections));
    }

    /** One large image, int[] path against the image path, each run a few times. */
    static void largeImage(List<String> table) {
        int side = 8192;
        int[] source = SampleImage.argb(side, side);
        BufferedImage image = wrap(source, side, side);
        KeyFillBlur blur = KeyFillBlur.builder().radius(RADIUS).build();
        double[] arrays = new double[3];
        double[] images = new double[3];
        for (int rep = 0; rep < arrays.length; rep++) {
            long start = System.nanoTime();
            int[] out = blur.fill(source, side, side);
            arrays[rep] = (System.nanoTime() - start) / 1e6;
            out = null;
            start = System.nanoTime();
            BufferedImage filled = blur.fill(image);
            images[rep] = (System.nanoTime() - start) / 1e6;
            filled = null;
        }
        Arrays.sort(arrays);
        Arrays.sort(images);
        double a = arrays[1];
        double i = images[1];
        table.add(String.format("| 8192x8192 | fill(int[]), allocating, default fill | %.0f | | | | |", a));
        table.add(String.format("| 8192x8192 | fill(image), TYPE_INT_ARGB, allocating, default fill | %.0f | %.2fx"
                + " the int[] path | | |", i, i / a));
    }

    public static void main(String[] args) {
        List<String> table = new ArrayList<>();
        table.add("| frame | call | ms per frame | / native | bytes allocated per frame | other threads' | GCs |");
        table.add("|---|---|---:|---:|---:|---:|---:|");
        if (Arrays.asList(args).contains("--large")) {
            // In a JVM of its own, so that the frame loops leave no fragments in the heap.
            largeImage(table);
        } else {
            frameLoops(1920, 1080, 20, table);
            frameLoops(3840, 2160, 8, table);
        }
        System.out.printf("radius %d, medians of %d repetitions; heap %d MB%n", RADIUS, REPETITIONS,
                Runtime.getRuntime().maxMemory() >> 20);
        table.forEach(System.out::println);
    }
}
