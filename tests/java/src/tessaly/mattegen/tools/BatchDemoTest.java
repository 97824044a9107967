package tessaly.mattegen.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/** Whole shots in one run: the batch mode of the demo and its progress. */
class BatchDemoTest {
    @TempDir
    Path dir;

    private static final int FRAMES = 50;
    private static final java.util.regex.Pattern PROGRESS =
            java.util.regex.Pattern.compile("mattegen-demo: .*\\d+/\\d+ frames, .*|mattegen-demo: .*, \\d+ s");
    private static final int BROKEN = 25;

    private static String frameName(int i) {
        return String.format("frame_%04d.png", i);
    }

    /** 50 frames of a few sizes (so that their pixels differ), frame 25 not a PNG file. */
    private Path shot() throws IOException {
        Path shot = Files.createDirectory(dir.resolve("shot"));
        for (int i = 1; i <= FRAMES; i++) {
            Path frame = shot.resolve(frameName(i));
            if (i == BROKEN) {
                Files.writeString(frame, "not a frame\n");
            } else {
                javax.imageio.ImageIO.write(SampleImage.image(48 + i % 7, 40 + i % 5), "png", frame.toFile());
            }
        }
        Files.writeString(shot.resolve("notes.txt"), "not a frame either, and not a PNG name\n");
        return shot;
    }

    @Test
    void aShotGivesEachFrameTheBytesOfItsSingleRunAndNamesTheBrokenOne() throws IOException {
        Path shot = shot();
        String[] settings = {"--radius", "5", "--flatten"};
        for (String input : new String[] {shot.toString(), shot.resolve("frame_%04d.png").toString()}) {
            Path out = dir.resolve(input.contains("%") ? "by-pattern" : "by-directory");
            BlurDemoTest.Run run = demo(concat(new String[] {"--output-dir", out.toString(), input, "--jobs", "4"},
                    settings));
            assertEquals(BlurDemo.SOME_FRAMES_FAILED, run.code, run.toString());
            List<String> errors = lines(run.err).stream().filter(l -> !PROGRESS.matcher(l).matches()).collect(
                    Collectors.toList());
            assertEquals(List.of("mattegen-demo: " + shot.resolve(frameName(BROKEN)) + " is not a PNG file"), errors,
                    run.toString());
            assertTrue(run.out.startsWith("wrote 49 of 50 frames in "), run.out);
            assertTrue(run.out.contains("; 1 failed"), run.out);
            // Not on a terminal: plain progress lines, the last with the whole count.
            assertTrue(run.err.contains("mattegen-demo: 50/50 frames, "), run.err);
            assertFalse(run.err.contains("\r"), "no line rewriting off a terminal");
            assertFalse(Files.exists(out.resolve(frameName(BROKEN))));
            assertEquals(49, Files.list(out).count());
        }
        for (int i = 1; i <= FRAMES; i++) {
            if (i == BROKEN) {
                continue;
            }
            Path single = dir.resolve("single.png");
            BlurDemoTest.Run run = demo(concat(new String[] {shot.resolve(frameName(i)).toString(), single.toString()},
                    settings));
            assertEquals(0, run.code, run.toString());
            byte[] expected = Files.readAllBytes(single);
            assertArrayEquals(expected, Files.readAllBytes(dir.resolve("by-directory").resolve(frameName(i))),
                    frameName(i));
            assertArrayEquals(expected, Files.readAllBytes(dir.resolve("by-pattern").resolve(frameName(i))),
                    frameName(i));
        }
    }

    @Test
    void quietShowsOnlyTheFailures() throws IOException {
        Path shot = shot();
        BlurDemoTest.Run run = demo("--quiet", "--output-dir", dir.resolve("out").toString(), shot.toString());
        assertEquals(BlurDemo.SOME_FRAMES_FAILED, run.code, run.toString());
        assertEquals("", run.out);
        assertEquals("mattegen-demo: " + shot.resolve(frameName(BROKEN)) + " is not a PNG file\n", run.err);
        BlurDemoTest.Run whole = demo("--quiet", "--output-dir", dir.resolve("out2").toString(),
                shot.resolve(frameName(1)).toString(), shot.resolve(frameName(2)).toString());
        assertEquals(0, whole.code, whole.toString());
        assertEquals("", whole.out + whole.err);
    }

    @Test
    void progressRewritesOneLineOnATerminalAndPrintsPlainLinesElsewhere() throws InterruptedException {
        for (Progress.Mode mode : Progress.Mode.values()) {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            PrintStream err = new PrintStream(bytes, true, StandardCharsets.UTF_8);
            try (Progress progress = new Progress(err, mode, 5, 0, 50_000_000L)) {
                for (int i = 0; i < 3; i++) {
                    progress.frameDone();
                    Thread.sleep(250);
                }
                progress.message("mattegen-demo: a failure");
            }
            String text = bytes.toString(StandardCharsets.UTF_8);
            switch (mode) {
                case TERMINAL:
                    assertTrue(text.contains("\rmattegen-demo: 3/5 frames, "), text);
                    assertTrue(text.contains("a failure\n"), text);
                    assertTrue(text.endsWith("\n") && !text.endsWith("\n\n"), "ends its line once: " + text);
                    break;
                case LINES:
                    assertFalse(text.contains("\r"), text);
                    assertTrue(text.contains("mattegen-demo: 1/5 frames, "), text);
                    assertTrue(text.contains("\nmattegen-demo: a failure\n"), text);
                    assertTrue(lastLine(text).startsWith("mattegen-demo: 3/5 frames, "), text);
                    break;
                default:
                    assertEquals("mattegen-demo: a failure\n", text);
            }
        }
    }

    @Test
    void aLongRunOnOneImageSaysWhatItIsDoingAfterASecond() throws InterruptedException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        PrintStream err = new PrintStream(bytes, true, StandardCharsets.UTF_8);
        try (Progress progress = new Progress(err, Progress.Mode.LINES, 0)) {
            progress.activity("filling big.png (8192x8192, radius 100)");
            Thread.sleep(400);
            assertEquals("", bytes.toString(StandardCharsets.UTF_8), "nothing in the first second");
            Thread.sleep(1200);
        }
        String text = bytes.toString(StandardCharsets.UTF_8);
        assertTrue(text.matches("mattegen-demo: filling big\\.png \\(8192x8192, radius 100\\), \\d s\n"), text);
    }

    private static String lastLine(String text) {
        String[] lines = text.split("\n");
        return lines[lines.length - 1] + "\n";
    }

    private static List<String> lines(String text) {
        return text.isEmpty() ? List.of() : Arrays.asList(text.split("\n"));
    }

    private static String[] concat(String[] a, String[] b) {
        String[] all = Arrays.copyOf(a, a.length + b.length);
        System.arraycopy(b, 0, all, a.length, b.length);
        return all;
    }

    /** A run as the command line makes it when its output is not a terminal. */
    private static BlurDemoTest.Run demo(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int code = BlurDemo.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8), Progress.Mode.LINES);
        return new BlurDemoTest.Run(code, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }
}
