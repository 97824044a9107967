package tessaly.mattegen.tools;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tessaly.mattegen.testing.RuntimeFaults;

/** Runs against the testing build of the library, whose runtime can be made to fail. */
class DemoFaultTest {
    @TempDir
    Path dir;

    @AfterEach
    void disarm() {
        RuntimeFaults.disarm();
    }

    @Test
    void aRuntimeFailureIsOneLineWithItsCodeAndCheckAndExitCode1() {
        String in = dir.resolve("in.png").toString();
        String out = dir.resolve("out.png").toString();
        assertEquals(0, BlurDemoTest.demo("--generate-sample", in, "--size", "48x40").code);
        RuntimeFaults.arm(0, 0, 0, 2, 2, 0);  // second run, error on the image stream
        BlurDemoTest.Run run = BlurDemoTest.demo(in, out, "--radius", "4");
        assertEquals(BlurDemo.NATIVE_FAILURE, run.code, run.toString());
        assertEquals("", run.out);
        assertEquals("mattegen-demo: the native blur failed with code 4 at check 58 (.\\atiGaussianBlur.cc): "
                + "Kernel Run : injected run fault\n", run.err);
        assertFalse(Files.exists(dir.resolve("out.png")), "no output after a failure");
        assertTrue(RuntimeFaults.liveStreams() == 0);
    }
}
