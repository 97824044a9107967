package tessaly.mattegen.reliability;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.filters.SingleSource765KeyFilter;
import tessaly.mattegen.gpgpu.ATIStreamException;
import tessaly.mattegen.testing.ReferenceBlur;

/**
 * Calls the native method with hostile arguments. Every call must end as a result,
 * an IllegalArgumentException or an ATIStreamException; a refused call leaves all
 * three arrays as they were; a sound call gives the model's image.
 */
class HostileArgumentsTest {
    private static final int[] SIZES = {Integer.MIN_VALUE, -65536, -1, 0, 1, 2, 3, 7, 16, 65536, Integer.MAX_VALUE};
    private static final int[] RADII = {Integer.MIN_VALUE, -1073741825, -2, -1, 0, 1, 2, 5, 100, 101, Integer.MAX_VALUE};
    private static final int[] INTS = {Integer.MIN_VALUE, -1000, -1, 0, 1, 255, 1000, 2000, Integer.MAX_VALUE};

    private final SingleSource765KeyFilter filter = new SingleSource765KeyFilter();

    private static int pick(Random random, int[] values, int lo, int hi) {
        return random.nextInt(4) == 0 ? values[random.nextInt(values.length)] : lo + random.nextInt(hi - lo + 1);
    }

    private static int[] array(Random random, int wanted) {
        switch (random.nextInt(16)) {
            case 0:
                return null;
            case 1:
                return new int[0];
            case 2:
                return new int[Math.max(0, Math.min(wanted, 1 << 12) - 1 - random.nextInt(3))];
            default:
                int[] a = new int[Math.max(0, Math.min(wanted, 1 << 12)) + random.nextInt(3)];
                for (int i = 0; i < a.length; i++) {
                    a[i] = random.nextInt();
                }
                return a;
        }
    }

    private static int[] copy(int[] a) {
        return a == null ? null : a.clone();
    }

    /** How the calls of one run of hostile calls ended. */
    private record Tally(int results, int refused, int streamFailures, int checked) {
        Tally plus(Tally o) {
            return new Tally(results + o.results, refused + o.refused, streamFailures + o.streamFailures,
                    checked + o.checked);
        }

        int calls() {
            return results + refused + streamFailures;
        }
    }

    @Test
    void aHundredThousandHostileCallsEndCleanly() {
        long seed = Long.getLong("hostile.seed", 20261222L);
        int calls = Integer.getInteger("hostile.calls", 100_000);
        Tally tally = hostileCalls(seed, calls);
        System.out.printf("hostile calls: %d (%d results, %d checked against the model, %d refused, %d stream failures)%n",
                calls, tally.results(), tally.checked(), tally.refused(), tally.streamFailures());
        assertEquals(calls, tally.calls());
        assertTrue(tally.refused() > 0 && tally.results() > 0 && tally.streamFailures() > 0 && tally.checked() > 0);
    }

    @Test
    void hostileCallsFromSeveralThreadsAtOnceEndCleanly() throws Exception {
        long seed = Long.getLong("hostile.seed", 20261222L);
        int threads = 8;
        int perThread = Integer.getInteger("hostile.calls", 100_000) / 10;
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            List<Future<Tally>> tallies = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                final long threadSeed = seed + 7919L * (t + 1);
                tallies.add(pool.submit(() -> hostileCalls(threadSeed, perThread)));
            }
            Tally total = new Tally(0, 0, 0, 0);
            for (Future<Tally> t : tallies) {
                total = total.plus(t.get());
            }
            assertEquals(threads * perThread, total.calls());
            assertTrue(total.refused() > 0 && total.results() > 0 && total.streamFailures() > 0 && total.checked() > 0);
        } finally {
            pool.shutdownNow();
        }
    }

    /** Makes `calls` hostile calls from the seed, checking each as it ends. */
    private Tally hostileCalls(long seed, int calls) {
        Random random = new Random(seed);
        int results = 0;
        int refused = 0;
        int streamFailures = 0;
        int checked = 0;
        for (int call = 0; call < calls; call++) {
            int width = pick(random, SIZES, 0, 12);
            int height = pick(random, SIZES, 0, 12);
            int radius = pick(random, RADII, 0, 6);
            long area = (long) Math.max(width, 0) * Math.max(height, 0);
            int[] weights = array(random, radius >= 0 && radius <= 100 ? 2 * radius + 1 : 3);
            if (weights != null && random.nextInt(3) == 0) {
                for (int i = 0; i < weights.length; i++) {
                    weights[i] = 1 + random.nextInt(50);  // a sound kernel now and then
                }
            }
            int[] pixels = array(random, (int) Math.min(area, 1 << 12));
            int[] transposed = array(random, (int) Math.min(area, 1 << 12));
            int rows = Math.min(Math.max(height, 0), 64);
            int columns = Math.min(Math.max(width, 0), 64);
            int top = pick(random, INTS, -1, rows + 1);
            int bottom = pick(random, INTS, -1, rows + 1);
            int left = pick(random, INTS, -1, columns + 1);
            int right = pick(random, INTS, -1, columns + 1);
            int fill = random.nextInt();
            int mix = pick(random, INTS, 0, 1000);

            int[] weightsBefore = copy(weights);
            int[] pixelsBefore = copy(pixels);
            int[] transposedBefore = copy(transposed);
            try {
                filter.atiGaussianBlur(radius, weights, pixels, transposed, width, height, top, left, bottom, right,
                        fill, mix, 0, 0, 0, 0);
                results++;
                boolean sound = radius >= 0 && radius <= 100 && weights != null && pixels != null && transposed != null
                        && top <= bottom && left <= right && positiveWindows(weightsBefore, radius);
                if (sound) {
                    int[] expected = ReferenceBlur.blur(radius, weightsBefore, pixelsBefore, transposedBefore, width,
                            height, top, left, bottom, right, fill, mix);
                    assertArrayEquals(expected, pixels, "call " + call);
                    checked++;
                }
                if (radius > 100) {
                    assertArrayEquals(pixelsBefore, pixels, "radius above 100 changes nothing");
                }
            } catch (IllegalArgumentException e) {
                refused++;
                assertArrayEquals(weightsBefore, weights, "call " + call + ": " + e.getMessage());
                assertArrayEquals(pixelsBefore, pixels, "call " + call + ": " + e.getMessage());
                assertArrayEquals(transposedBefore, transposed, "call " + call + ": " + e.getMessage());
            } catch (ATIStreamException e) {
                streamFailures++;
                assertTrue(e.getCode() != 0);
                assertTrue(e.getLine() >= 37 && e.getLine() <= 63, "check number " + e.getLine());
                assertTrue(e.getFile().startsWith(".\\atiGaussianBlur."), e.getFile());
            } catch (Throwable t) {
                fail("call " + call + " ended with " + t);
            }
        }
        return new Tally(results, refused, streamFailures, checked);
    }

    /** Every window of every clipped position has a positive weight sum (all weights positive). */
    private static boolean positiveWindows(int[] weights, int radius) {
        if (weights == null || weights.length < 2 * radius + 1) {
            return false;
        }
        for (int i = 0; i < 2 * radius + 1; i++) {
            if (weights[i] <= 0 || weights[i] > 1000) {
                return false;
            }
        }
        return true;
    }
}
