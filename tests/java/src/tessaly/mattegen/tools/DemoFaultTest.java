package tessaly.mattegen.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tessaly.mattegen.gpgpu.StreamSettings;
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

    /**
     * On the cal backend the demo closes with what each pass really ran on: compiled native
     * code as the settings say, and, when compiling fails, the interpreter with the reason,
     * for the same picture.
     */
    @Test
    void theClosingLineNamesTheEngineThatRanAndAFallbackWithItsReason() throws IOException {
        assumeTrue(StreamSettings.describe().endsWith(", compiled native code")
                || StreamSettings.describe().equals("backend cpu"), StreamSettings.describe());
        String in = dir.resolve("in.png").toString();
        assertEquals(0, BlurDemoTest.demo("--generate-sample", in, "--size", "48x40").code);
        RuntimeFaults.useBackend(true, 0);
        try {
            assumeTrue(StreamSettings.describe().endsWith(", compiled native code"), StreamSettings.describe());
            BlurDemoTest.Run compiled = BlurDemoTest.demo(in, dir.resolve("compiled.png").toString(), "--radius", "4");
            assertEquals(BlurDemo.OK, compiled.code, compiled.toString());
            String normal = lastLine(compiled.out);
            assertTrue(normal.startsWith("ran __atiGaussianBlur_kernel1_cal_desc_tech0_pass0 on compiled native code ("),
                    normal);
            assertTrue(normal.contains("; __atiGaussianBlur_kernel2_cal_desc_tech0_pass0 on compiled native code ("),
                    normal);
            assertFalse(normal.contains("fell back"), normal);

            RuntimeFaults.failCompiles();
            BlurDemoTest.Run interpreted =
                    BlurDemoTest.demo(in, dir.resolve("interpreted.png").toString(), "--radius", "4");
            assertEquals(BlurDemo.OK, interpreted.code, interpreted.toString());
            String fellBack = lastLine(interpreted.out);
            for (String pass : new String[] {"__atiGaussianBlur_kernel1_cal_desc_tech0_pass0",
                    "__atiGaussianBlur_kernel2_cal_desc_tech0_pass0"}) {
                assertTrue(fellBack.contains(pass + " on compiled native code (")
                        && fellBack.contains(", on the IL interpreter (1 run), fell back from compiled native code"
                                + " in 1 run: compiling was made to fail by a test"), fellBack);
            }
            assertArrayEquals(Files.readAllBytes(dir.resolve("compiled.png")),
                    Files.readAllBytes(dir.resolve("interpreted.png")));
        } finally {
            RuntimeFaults.disarm();
            RuntimeFaults.useBackend(false, 0);
        }
    }

    private static String lastLine(String out) {
        String[] lines = out.split("\n");
        return lines[lines.length - 1];
    }
}
