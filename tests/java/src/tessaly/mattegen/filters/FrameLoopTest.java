package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.lang.management.ManagementFactory;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import tessaly.mattegen.testing.ReferenceBlur;

class FrameLoopTest {
    @Test
    void oneWorkspaceOverFramesOfChangingSizeAndRegionGivesTheAllocatingFormsWords() {
        BlurWorkspace workspace = new BlurWorkspace();
        KeyFillBlur mean = KeyFillBlur.builder().radius(4).build();
        KeyFillBlur fixed = KeyFillBlur.builder().radius(2).fillColor(0x00336699).mix(600).build();
        // Growing, shrinking and growing again, with a region that moves every frame.
        int[][] frames = {{30, 20}, {64, 48}, {17, 9}, {64, 48}, {80, 50}};
        for (int f = 0; f < frames.length; f++) {
            int w = frames[f][0];
            int h = frames[f][1];
            int[] frame = ReferenceBlur.keyedImage(w, h, 40 + f);
            for (KeyFillBlur settings : new KeyFillBlur[] {mean, fixed}) {
                KeyFillBlur blur = f % 2 == 0 ? settings : settings.withRegion(f, f + 1, h - f, w - 2 * f);
                String name = "frame " + f + " " + w + "x" + h + ", " + blur;
                int[] expectedLayer = frame.clone();
                blur.blurInPlace(expectedLayer, w, h);
                int[] layer = frame.clone();
                blur.blurInPlace(layer, w, h, workspace);
                assertArrayEquals(expectedLayer, layer, name + ": blurInPlace");

                // A destination longer than the image keeps its tail.
                int[] dst = new int[w * h + 3];
                Arrays.fill(dst, 0x12345678);
                blur.fill(frame, dst, w, h, workspace);
                int[] expected = blur.fill(frame, w, h);
                assertArrayEquals(expected, Arrays.copyOf(dst, w * h), name + ": fill into dst");
                assertEquals(0x12345678, dst[w * h + 2], name + ": past the image");
                assertEquals(blur.fillColorFor(frame, w, h), blur.fillColorFor(frame, w, h, workspace), name);

                BufferedImage src = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
                src.setRGB(0, 0, w, h, frame, 0, w);
                BufferedImage out = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
                blur.fill(src, out, workspace);
                assertArrayEquals(expected, out.getRGB(0, 0, w, h, null, 0, w), name + ": fill into an image");
            }
        }
    }

    @Test
    void theReusableFormsAllocateNothingOnceWarm() {
        com.sun.management.ThreadMXBean threads = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        int w = 96;
        int h = 64;
        int[] frame = ReferenceBlur.keyedImage(w, h, 3);
        int[] pixels = new int[w * h];
        int[] dst = new int[w * h];
        BufferedImage src = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        src.setRGB(0, 0, w, h, frame, 0, w);
        BufferedImage out = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        BlurWorkspace workspace = new BlurWorkspace(w, h);
        KeyFillBlur mean = KeyFillBlur.builder().radius(5).build();
        KeyFillBlur fixed = mean.toBuilder().fillColor(0x00102030).region(2, 3, 60, 90).build();
        Runnable frameLoop = () -> {
            for (KeyFillBlur blur : new KeyFillBlur[] {mean, fixed}) {
                System.arraycopy(frame, 0, pixels, 0, pixels.length);
                blur.blurInPlace(pixels, w, h, workspace);
                blur.fill(frame, dst, w, h, workspace);
                blur.fill(src, out, workspace);
            }
        };
        frameLoop.run();
        long thread = Thread.currentThread().getId();
        // The loop itself allocates its two-entry array each time: measure it alone too.
        long before = threads.getThreadAllocatedBytes(thread);
        for (int i = 0; i < 50; i++) {
            frameLoop.run();
        }
        long used = threads.getThreadAllocatedBytes(thread) - before;
        long baseline = threads.getThreadAllocatedBytes(thread);
        for (int i = 0; i < 50; i++) {
            Object[] settings = new KeyFillBlur[] {mean, fixed};
            assertEquals(2, settings.length);
        }
        long loopOnly = threads.getThreadAllocatedBytes(thread) - baseline;
        assertTrue(used <= loopOnly + 1024, "50 frames allocated " + used + " bytes, the loop alone " + loopOnly);
    }

    @Test
    void aWorkspaceMadeForTheFrameSizeMakesEvenTheFirstFrameAllocateNothing() {
        int[] frame = ReferenceBlur.keyedImage(1920, 1080, 5);
        int[] dst = new int[frame.length];
        KeyFillBlur blur = KeyFillBlur.builder().radius(12).build();
        // Warm the JVM on another workspace, so that only the first frame's own needs remain.
        for (int i = 0; i < 3; i++) {
            blur.fill(frame, dst, 1920, 1080, new BlurWorkspace(1920, 1080));
        }
        for (int[] size : new int[][] {{1920, 1080}, {96, 64}}) {
            int w = size[0];
            int h = size[1];
            BlurWorkspace[] workspace = new BlurWorkspace[1];
            long used = allocatedWhileThePoolKeepsItsSize(() -> workspace[0] = new BlurWorkspace(w, h),
                    () -> blur.fill(frame, dst, w, h, workspace[0]));
            assertEquals(0, used, "the first " + w + "x" + h + " frame allocated " + used + " bytes");
        }
    }

    /**
     * The bytes this thread allocates in {@code work}, in the first of six tries during which the
     * common pool kept its size: a fork that finds no idle pool thread may make the pool start one
     * (again after an idle one has ended), whose objects the forking thread allocates. {@code setUp}
     * runs before each try, uncounted. Fails when the pool grew in every try.
     */
    private static long allocatedWhileThePoolKeepsItsSize(Runnable setUp, Runnable work) {
        com.sun.management.ThreadMXBean threads = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        java.util.concurrent.ForkJoinPool pool = java.util.concurrent.ForkJoinPool.commonPool();
        StringBuilder tries = new StringBuilder();
        for (int attempt = 0; attempt < 6; attempt++) {
            setUp.run();
            int poolBefore = pool.getPoolSize();
            long before = threads.getThreadAllocatedBytes(thread);
            work.run();
            long used = threads.getThreadAllocatedBytes(thread) - before;
            int poolAfter = pool.getPoolSize();
            if (poolAfter == poolBefore) {
                return used;
            }
            tries.append(String.format(" %d bytes while the pool grew from %d to %d threads;", used, poolBefore,
                    poolAfter));
        }
        throw new AssertionError("the pool grew in every try:" + tries);
    }

    /** A frame large enough that the passes run in bands of rows side by side. */
    private static final int LARGE_WIDTH = 640;
    private static final int LARGE_HEIGHT = 480;

    @Test
    void aLargeFrameKeepsEveryPixelButTheRegionsHoles() {
        int w = LARGE_WIDTH;
        int h = LARGE_HEIGHT;
        assertTrue((long) w * h >= RowBands.PARALLEL_PIXELS);
        int[] frame = ReferenceBlur.keyedImage(w, h, 77);
        BlurWorkspace workspace = new BlurWorkspace();
        KeyFillBlur mean = KeyFillBlur.builder().radius(7).build();
        KeyFillBlur fixed = KeyFillBlur.builder().radius(3).fillColor(0x00445566).build();
        for (KeyFillBlur blur : new KeyFillBlur[] {mean, fixed, mean.withRegion(13, 5, 461, 600),
                fixed.withRegion(0, 200, 300, 640)}) {
            Region r = blur.region().orElse(Region.whole(w, h));
            int[] layer = frame.clone();
            blur.blurInPlace(layer, w, h, workspace);
            int[] expected = frame.clone();
            for (int y = r.top(); y < r.bottom(); y++) {
                for (int x = r.left(); x < r.right(); x++) {
                    int i = y * w + x;
                    if ((frame[i] >>> 24) == 0) {
                        expected[i] = layer[i];
                    }
                }
            }
            int[] dst = new int[w * h];
            blur.fill(frame, dst, w, h, workspace);
            assertArrayEquals(expected, dst, blur + ": fill into dst");
            assertArrayEquals(expected, blur.fill(frame, w, h), blur + ": allocating fill");
        }
    }

    @Test
    void aLargeFramesBandsAllocateNothingOnceWarm() {
        int w = LARGE_WIDTH;
        int h = LARGE_HEIGHT;
        int[] frame = ReferenceBlur.keyedImage(w, h, 5);
        int[] pixels = new int[w * h];
        int[] dst = new int[w * h];
        BlurWorkspace workspace = new BlurWorkspace(w, h);
        KeyFillBlur mean = KeyFillBlur.builder().radius(5).build();
        KeyFillBlur fixed = mean.toBuilder().fillColor(0x00102030).build();
        Runnable frameLoop = () -> {
            System.arraycopy(frame, 0, pixels, 0, pixels.length);
            mean.blurInPlace(pixels, w, h, workspace);
            mean.fill(frame, dst, w, h, workspace);
            fixed.fill(frame, dst, w, h, workspace);
        };
        // Warm as the small-frame test does: on a busy machine the JIT takes dozens of frames to
        // compile the loop's methods, and until then it may allocate what compiled code does not.
        for (int i = 0; i < 50; i++) {
            frameLoop.run();
        }
        long used = allocatedWhileThePoolKeepsItsSize(() -> { }, () -> {
            for (int i = 0; i < 10; i++) {
                frameLoop.run();
            }
        });
        assertTrue(used <= 256, "10 frames allocated " + used + " bytes");
    }

    /**
     * A pass of two bands in which the caller must wait for a pool thread: the caller's band
     * ends only once the other has started on a worker, which then works on for a while.
     */
    private static final class WaitedForBand extends RowBands.Band {
        private static final long serialVersionUID = 1L;
        private static final long WORK_NANOS = 500_000;

        WaitedForBand partner;
        volatile boolean started;
        RuntimeException failure;

        @Override
        void run() {
            started = true;
            if (partner != null) {
                // Until the worker has it, or a second has passed (the caller then runs it).
                long giveUp = System.nanoTime() + 1_000_000_000L;
                while (!partner.started && System.nanoTime() < giveUp) {
                    Thread.onSpinWait();
                }
                return;
            }
            long end = System.nanoTime() + WORK_NANOS;
            while (System.nanoTime() < end) {
                Thread.onSpinWait();
            }
            if (failure != null) {
                throw failure;
            }
        }
    }

    private static WaitedForBand[] waitedForBands(int count) {
        WaitedForBand[] bands = new WaitedForBand[count];
        for (int b = 0; b < count; b++) {
            bands[b] = new WaitedForBand();
        }
        bands[0].partner = bands[count - 1];
        return bands;
    }

    /** One pass over the bands, each of them not yet started. */
    private static void pass(WaitedForBand[] bands, int rows) {
        for (WaitedForBand band : bands) {
            band.started = false;
        }
        RowBands.run(bands, bands.length, 0, rows);
    }

    @Test
    void waitingForABandOnAPoolThreadAllocatesNothing() {
        // A blocking join allocates a node on the waiting thread; the bands' own wait must not.
        com.sun.management.ThreadMXBean threads = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        WaitedForBand[] bands = waitedForBands(2);
        for (int i = 0; i < 200; i++) {
            pass(bands, 2);
        }
        // A thread the pool starts (or starts again after retiring an idle one) is allocated
        // by the forking thread, and a slow moment of a loaded machine may end in a join; a
        // blocking join allocates in every window, so one window of 200 waits must show none.
        StringBuilder windows = new StringBuilder();
        for (int window = 0; window < 6; window++) {
            long started = threads.getTotalStartedThreadCount();
            long before = threads.getThreadAllocatedBytes(thread);
            for (int i = 0; i < 200; i++) {
                pass(bands, 2);
            }
            long used = threads.getThreadAllocatedBytes(thread) - before;
            if (used == 0) {
                return;
            }
            windows.append(String.format(" %d bytes, %d threads started;", used,
                    threads.getTotalStartedThreadCount() - started));
        }
        throw new AssertionError("200 waits for a pool thread allocated in every window:" + windows);
    }

    @Test
    void aFailingBandIsThrownOnlyOnceEveryBandHasFinished() {
        WaitedForBand[] bands = waitedForBands(3);
        IllegalStateException failure = new IllegalStateException("band 1 failed");
        bands[1].failure = failure;
        for (int pass = 0; pass < 3; pass++) {
            IllegalStateException thrown = assertThrows(IllegalStateException.class, () -> pass(bands, 30));
            // A join rethrows a worker's exception as a copy whose cause is the original.
            assertTrue(thrown == failure || thrown.getCause() == failure, thrown.toString());
            for (int b = 1; b < 3; b++) {
                assertTrue(bands[b].isDone(), "pass " + pass + ": band " + b + " had finished");
            }
            assertEquals(20, bands[2].rowFrom, "the rows are split evenly");
        }
    }

    @Test
    void settingsAreValuesThatRegionsAndBuildersVary() {
        KeyFillBlur base = KeyFillBlur.builder().radius(6).mix(900).build();
        assertEquals(base, KeyFillBlur.builder().radius(6).mix(900).build());
        assertEquals(base.hashCode(), KeyFillBlur.builder().radius(6).mix(900).build().hashCode());
        assertEquals(base, base.toBuilder().build(), "toBuilder keeps every setting");
        KeyFillBlur moved = base.withRegion(1, 2, 30, 40);
        assertEquals(KeyFillBlur.builder().radius(6).mix(900).region(1, 2, 30, 40).build(), moved);
        assertEquals(Region.of(1, 2, 30, 40), moved.region().get());
        assertEquals(base, moved.withWholeImage());
        assertEquals(moved, base.withRegion(Region.of(1, 2, 30, 40)));
        assertEquals(base, KeyFillBlur.builder().radius(6).mix(900).fillColor(0x00112233).meanFillColor().build(),
                "a fixed colour that is then replaced by the mean one does not count");
        assertArrayEquals(KeyFillBlur.gaussianWeights(3, 1.5), base.toBuilder().radius(3).build().weights(),
                "a new radius makes new Gaussian weights");
        assertArrayEquals(base.weights(), base.toBuilder().mix(10).build().weights());
        KeyFillBlur[] different = {
            KeyFillBlur.builder().radius(5).mix(900).build(),
            KeyFillBlur.builder().radius(6).sigma(2).mix(900).build(),
            KeyFillBlur.builder().radius(6).mix(901).build(),
            KeyFillBlur.builder().radius(6).mix(900).fillColor(0).build(),
            base.toBuilder().fillColor(1).build(),
            base.withRegion(0, 0, 0, 0),
            moved.withRegion(1, 2, 30, 41),
        };
        for (int i = 0; i < different.length; i++) {
            assertNotEquals(base, different[i], different[i].toString());
            for (int j = i + 1; j < different.length; j++) {
                assertNotEquals(different[i], different[j], different[i] + " / " + different[j]);
            }
        }
        assertNotEquals(Region.of(1, 2, 3, 4), Region.of(1, 2, 3, 5));
        assertEquals(Region.of(1, 2, 3, 4).hashCode(), Region.of(1, 2, 3, 4).hashCode());
        assertTrue(Region.of(3, 3, 3, 9).isEmpty());
    }

    @Test
    void nullAndBadArgumentsNameTheParameterAndLeaveTheArraysAlone() {
        KeyFillBlur blur = KeyFillBlur.builder().radius(2).build();
        int w = 8;
        int h = 6;
        int[] argb = ReferenceBlur.keyedImage(w, h, 1);
        int[] dst = new int[w * h];
        Arrays.fill(dst, 7);
        int[] argbBefore = argb.clone();
        int[] dstBefore = dst.clone();
        BlurWorkspace ws = new BlurWorkspace();
        Map<String, Executable> nulls = new LinkedHashMap<>();
        nulls.put("argb", () -> blur.blurInPlace(null, w, h));
        nulls.put("argb ", () -> blur.fill(null, w, h));
        nulls.put("argb  ", () -> blur.fillColorFor(null, w, h));
        nulls.put("argb   ", () -> blur.fill(null, dst, w, h, ws));
        nulls.put("dst", () -> blur.fill(argb, null, w, h, ws));
        nulls.put("workspace", () -> blur.fill(argb, dst, w, h, null));
        nulls.put("workspace ", () -> blur.blurInPlace(argb, w, h, null));
        nulls.put("region", () -> blur.withRegion(null));
        nulls.put("region ", () -> KeyFillBlur.builder().region(null));
        for (Map.Entry<String, Executable> c : nulls.entrySet()) {
            NullPointerException e = assertThrows(NullPointerException.class, c.getValue(), c.getKey());
            assertEquals(c.getKey().trim(), e.getMessage());
        }
        Map<String, Executable> bad = new LinkedHashMap<>();
        bad.put("dst has 47 entries, fewer than width*height = 8*6 = 48",
                () -> blur.fill(argb, new int[47], w, h, ws));
        bad.put("dst is argb", () -> blur.fill(argb, argb, w, h, ws));
        bad.put("argb has 48 entries, fewer than width*height = 8*7 = 56", () -> blur.fill(argb, dst, w, h + 1, ws));
        bad.put("image size -8x6 is negative", () -> blur.blurInPlace(argb, -w, h, ws));
        bad.put("region rows 0..7, columns 0..8 does not fit in a 8x6 image",
                () -> blur.withRegion(0, 0, 7, 8).fill(argb, dst, w, h, ws));
        bad.put("image size 65536x65536 has 4294967296 pixels",
                () -> blur.fill(new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB) {
                    @Override
                    public int getWidth() {
                        return 65536;
                    }

                    @Override
                    public int getHeight() {
                        return 65536;
                    }
                }));
        for (Map.Entry<String, Executable> c : bad.entrySet()) {
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, c.getValue(), c.getKey());
            assertTrue(e.getMessage().contains(c.getKey()), "expected '" + c.getKey() + "' in: " + e.getMessage());
            assertArrayEquals(argbBefore, argb, c.getKey());
            assertArrayEquals(dstBefore, dst, c.getKey());
        }
    }
}
