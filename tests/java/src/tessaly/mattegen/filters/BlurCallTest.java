package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.gpgpu.ATIStreamException;
import tessaly.mattegen.gpgpu.ATIStreamThread;
import tessaly.mattegen.gpgpu.StreamSettings;
import tessaly.mattegen.testing.ReferenceBlur;

class BlurCallTest {
    private final SingleSource765KeyFilter filter = new SingleSource765KeyFilter();

    /** One call's arguments, with copies of the arrays. */
    static final class Call {
        int radius = 4;
        int width = 41;
        int height = 29;
        int[] weights = ReferenceBlur.bellWeights(4);
        int[] pixels = ReferenceBlur.keyedImage(41, 29, 7);
        int[] transposed = ReferenceBlur.keyedImage(29, 41, 8);
        int top = 3;
        int left = 0;
        int bottom = 29;
        int right = 37;
        int fillColor = 0x00407fbf;
        int mix = 700;

        Call copy() {
            Call c = new Call();
            c.radius = radius;
            c.width = width;
            c.height = height;
            c.weights = weights == null ? null : weights.clone();
            c.pixels = pixels == null ? null : pixels.clone();
            c.transposed = transposed == null ? null : transposed.clone();
            c.top = top;
            c.left = left;
            c.bottom = bottom;
            c.right = right;
            c.fillColor = fillColor;
            c.mix = mix;
            return c;
        }

        int[] expected() {
            return ReferenceBlur.blur(radius, weights, pixels, transposed, width, height, top, left,
                    bottom, right, fillColor, mix);
        }

        void run(SingleSource765KeyFilter filter) {
            filter.atiGaussianBlur(radius, weights, pixels, transposed, width, height, top, left, bottom,
                    right, fillColor, mix, 0, 0, 0, 0);
        }
    }

    @Test
    void fullBlurMatchesTheIndependentModel() {
        Call c = new Call();
        int[] expected = c.expected();
        c.run(filter);
        assertArrayEquals(expected, c.pixels);
    }

    /**
     * On the cal backend both kernels' passes ran, in the technique the row setting leads to, on
     * the engine that describe() names (for OpenCL: the device, in the kernel form chosen),
     * and nothing fell back; on the cpu backend no pass program runs.
     */
    @Test
    void thePassesRanOnTheEngineTheSettingsName() {
        Call c = new Call();
        int[] expected = c.expected();
        c.run(filter);
        assertArrayEquals(expected, c.pixels);
        String settled = StreamSettings.describe();
        String ran = StreamSettings.whatRan();
        if (!settled.startsWith("backend cal, ")) {
            assertEquals("", ran);
            return;
        }
        String engine = engineAsReported(settled.substring("backend cal, ".length()));
        String row = System.getProperty(StreamSettings.MAX_ROW_LENGTH, System.getenv("BROOK_MAX_ROW_LENGTH"));
        String technique = row != null && Integer.parseInt(row) < c.width ? "tech1" : "tech0";
        for (String kernel : new String[] {"kernel1", "kernel2"}) {
            String pass = "__atiGaussianBlur_" + kernel + "_cal_desc_" + technique + "_pass0";
            assertTrue(ran.contains(pass + " on " + engine + " ("), pass + " on " + engine + " in: " + ran);
        }
        assertFalse(ran.contains("fell back"), ran);
    }

    /** describe()'s engine as whatRan() words it. */
    private static String engineAsReported(String setting) {
        switch (setting) {
            case "compiled native code":
                return setting;
            case "IL interpreter":
                return "the IL interpreter";
            default:
                // "OpenCL device NAME, element form" ran "on OpenCL device NAME in the element form"
                int comma = setting.lastIndexOf(", ");
                return setting.substring(0, comma) + " in the " + setting.substring(comma + 2);
        }
    }

    @Test
    void radius101ChangesNothingAndRadius100Runs() {
        Call c = new Call();
        c.radius = 101;
        c.weights = new int[0];
        Call before = c.copy();
        c.run(filter);
        assertArrayEquals(before.pixels, c.pixels);
        assertArrayEquals(before.transposed, c.transposed);
        assertArrayEquals(before.weights, c.weights);

        Call big = new Call();
        big.radius = 100;
        big.weights = ReferenceBlur.bellWeights(100);
        int[] expected = big.expected();
        big.run(filter);
        assertArrayEquals(expected, big.pixels);
    }

    @Test
    void nullPixelsIsAStreamReadFailureAndTouchesNothing() {
        Call c = new Call();
        c.pixels = null;
        ATIStreamException e = assertThrows(ATIStreamException.class, () -> c.run(filter));
        assertEquals(6, e.getCode());
        assertEquals("Stream Read : Stream can't read from a NULL pointer\n", e.getMessage());
        assertTrue(e.getFile().startsWith(".\\atiGaussianBlur."), e.getFile());
        assertEquals(38, e.getLine());

        Call noWeights = new Call();
        noWeights.weights = null;
        ATIStreamException w = assertThrows(ATIStreamException.class, () -> noWeights.run(filter));
        assertEquals(6, w.getCode());
        assertEquals("Stream Read : Stream can't read from a NULL pointer\n", w.getMessage());
        assertEquals(37, w.getLine());
    }

    @Test
    void negativeRadiusIsAnInvalidStream() {
        Call c = new Call();
        c.radius = -1;
        ATIStreamException e = assertThrows(ATIStreamException.class, () -> c.run(filter));
        assertEquals(6, e.getCode());
        assertEquals("Invalid stream\n", e.getMessage());
        assertEquals(37, e.getLine());
    }

    @Test
    void refusedArgumentsThrowIllegalArgumentAndChangeNothing() {
        List<Call> refused = new ArrayList<>();
        Call shortWeights = new Call();
        shortWeights.weights = new int[8];
        refused.add(shortWeights);
        Call shortPixels = new Call();
        shortPixels.pixels = new int[41 * 29 - 1];
        refused.add(shortPixels);
        Call shortTransposed = new Call();
        shortTransposed.transposed = new int[10];
        refused.add(shortTransposed);
        Call negativeWidth = new Call();
        negativeWidth.width = -41;
        refused.add(negativeWidth);
        Call negativeHeight = new Call();
        negativeHeight.height = -1;
        refused.add(negativeHeight);
        Call topOutside = new Call();
        topOutside.top = -1;
        refused.add(topOutside);
        Call bottomOutside = new Call();
        bottomOutside.bottom = 30;
        refused.add(bottomOutside);
        Call leftOutside = new Call();
        leftOutside.left = 42;
        refused.add(leftOutside);
        Call rightOutside = new Call();
        rightOutside.right = Integer.MIN_VALUE;
        refused.add(rightOutside);
        Call hugeImage = new Call();
        hugeImage.width = 1 << 16;
        hugeImage.height = 1 << 16;
        refused.add(hugeImage);

        for (Call c : refused) {
            Call before = c.copy();
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> c.run(filter));
            assertTrue(e.getMessage() != null && !e.getMessage().isEmpty());
            assertArrayEquals(before.weights, c.weights, e.getMessage());
            assertArrayEquals(before.pixels, c.pixels, e.getMessage());
            assertArrayEquals(before.transposed, c.transposed, e.getMessage());
        }
    }

    @Test
    void twoThreadsBlurringAtOnceBothGetCorrectResults() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(2);
        try {
            List<Future<Boolean>> results = new ArrayList<>();
            for (int t = 0; t < 2; t++) {
                final int seed = t;
                Callable<Boolean> work = () -> {
                    for (int i = 0; i < 25; i++) {
                        Call c = new Call();
                        c.pixels = ReferenceBlur.keyedImage(c.width, c.height, 100 * seed + i);
                        c.radius = 1 + (seed + i) % 6;
                        c.weights = ReferenceBlur.bellWeights(c.radius);
                        c.mix = seed == 0 ? 1000 : 250;
                        int[] expected = c.expected();
                        c.run(filter);
                        if (!java.util.Arrays.equals(expected, c.pixels)) {
                            return false;
                        }
                    }
                    return true;
                };
                results.add(pool.submit(work));
            }
            for (Future<Boolean> r : results) {
                assertTrue(r.get());
            }
        } finally {
            pool.shutdownNow();
        }
    }

    @Test
    void threadMethodsAreAcceptedAndDoNothing() throws Exception {
        ATIStreamThread thread = new ATIStreamThread(() -> {});
        thread.initialize();
        thread.exit();
        thread.start();
        thread.join();
    }
}
