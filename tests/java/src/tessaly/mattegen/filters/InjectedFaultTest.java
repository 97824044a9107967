package tessaly.mattegen.filters;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import tessaly.mattegen.gpgpu.ATIStreamException;
import tessaly.mattegen.testing.RuntimeFaults;

/** Runs against the testing build of the library, whose runtime can be made to fail. */
class InjectedFaultTest {
    private final SingleSource765KeyFilter filter = new SingleSource765KeyFilter();

    @AfterEach
    void disarm() {
        RuntimeFaults.disarm();
        assertEquals(0, RuntimeFaults.liveStreams(), "every stream reference dropped");
    }

    @Test
    void aSecondPassFaultReachesJavaWithItsFourValues() {
        BlurCallTest.Call c = new BlurCallTest.Call();
        RuntimeFaults.arm(0, 0, 0, 2, 2, 0);  // second run, error on the image stream
        ATIStreamException e = assertThrows(ATIStreamException.class, () -> c.run(filter));
        assertEquals(4, e.getCode());
        assertEquals("Kernel Run : injected run fault\n", e.getMessage());
        assertEquals(".\\atiGaussianBlur.cc", e.getFile());
        assertEquals(58, e.getLine());
    }

    @Test
    void runningOutOfNativeMemoryIsAnOutOfMemoryErrorAndReleasesEverything() {
        for (int run = 1; run <= 2; run++) {
            BlurCallTest.Call c = new BlurCallTest.Call();
            RuntimeFaults.runOutOfMemoryInRun(run);
            OutOfMemoryError e = assertThrows(OutOfMemoryError.class, () -> c.run(filter));
            assertEquals("out of native memory in atiGaussianBlur", e.getMessage());
            RuntimeFaults.disarm();
            assertEquals(0, RuntimeFaults.liveStreams(), "every stream reference dropped");
            // The arrays were released: the same call now succeeds on them.
            BlurCallTest.Call again = new BlurCallTest.Call();
            int[] expected = again.expected();
            again.run(filter);
            assertArrayEquals(expected, again.pixels);
        }
    }

    @Test
    void aWriteBackFaultIsCheck63() {
        BlurCallTest.Call c = new BlurCallTest.Call();
        RuntimeFaults.arm(0, 0, 2, 0, 0, 0);
        ATIStreamException e = assertThrows(ATIStreamException.class, () -> c.run(filter));
        assertEquals(3, e.getCode());
        assertEquals(63, e.getLine());
    }

    @Test
    void aMissingStreamIsAnInvalidStream() {
        BlurCallTest.Call c = new BlurCallTest.Call();
        RuntimeFaults.arm(3, 0, 0, 0, 0, 0);
        ATIStreamException e = assertThrows(ATIStreamException.class, () -> c.run(filter));
        assertEquals(6, e.getCode());
        assertEquals("Invalid stream\n", e.getMessage());
        assertEquals(39, e.getLine());
    }
}
