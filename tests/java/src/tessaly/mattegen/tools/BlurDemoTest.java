package tessaly.mattegen.tools;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.StreamSettings;

class BlurDemoTest {
    @TempDir
    Path dir;

    /** One run of the demo's main logic. */
    static final class Run {
        final int code;
        final String out;
        final String err;

        Run(int code, String out, String err) {
            this.code = code;
            this.out = out;
            this.err = err;
        }

        @Override
        public String toString() {
            return "exit " + code + ", stdout [" + out + "], stderr [" + err + "]";
        }
    }

    static Run demo(String... args) {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        ByteArrayOutputStream err = new ByteArrayOutputStream();
        int code = BlurDemo.run(args, new PrintStream(out, true, StandardCharsets.UTF_8),
                new PrintStream(err, true, StandardCharsets.UTF_8));
        return new Run(code, out.toString(StandardCharsets.UTF_8), err.toString(StandardCharsets.UTF_8));
    }

    private String path(String name) {
        return dir.resolve(name).toString();
    }

    private static int[] pixels(BufferedImage image) {
        return image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
    }

    private static BufferedImage read(String path) throws IOException {
        BufferedImage image = ImageIO.read(new java.io.File(path));
        assertTrue(image != null, path + " decodes");
        return image;
    }

    @Test
    void theReadmeCommandFillsTheSampleAsTheJavaApiDoes() throws IOException {
        Run generated = demo("--generate-sample", path("sample.png"));
        assertEquals(0, generated.code, generated.toString());
        Run run = demo(path("sample.png"), path("filled.png"), "--radius", "12", "--compare", path("compare.png"));
        assertEquals(0, run.code, run.toString());
        assertEquals("", run.err);
        assertTrue(run.out.startsWith("wrote " + path("filled.png")), run.out);

        int w = SampleImage.DEFAULT_WIDTH;
        int h = SampleImage.DEFAULT_HEIGHT;
        int[] sample = SampleImage.argb(w, h);
        assertArrayEquals(sample, pixels(read(path("sample.png"))), "the sample survives the PNG round trip");
        int[] expected = KeyFillBlur.builder().radius(12).build().fill(sample, w, h);
        int[] filled = pixels(read(path("filled.png")));
        assertArrayEquals(expected, filled);
        for (int i = 0; i < sample.length; i++) {
            if ((sample[i] >>> 24) == 0) {
                assertEquals(0xFF, filled[i] >>> 24, "hole pixel " + i + " is filled");
            } else {
                assertEquals(sample[i], filled[i], "pixel " + i + " outside the hole is kept");
            }
        }

        BufferedImage compare = read(path("compare.png"));
        assertEquals(2 * w + ComparisonImage.GAP, compare.getWidth());
        assertEquals(h, compare.getHeight());
        int right = w + ComparisonImage.GAP;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int i = y * w + x;
                int checker = ComparisonImage.checker(x, y);
                assertEquals(ComparisonImage.over(sample[i], checker) & 0xFFFFFF, compare.getRGB(x, y) & 0xFFFFFF);
                assertEquals(ComparisonImage.over(filled[i], checker) & 0xFFFFFF,
                        compare.getRGB(right + x, y) & 0xFFFFFF);
            }
        }
        int hole = -1;
        for (int i = 0; i < sample.length && hole < 0; i++) {
            hole = sample[i] == 0 ? i : -1;
        }
        int hx = hole % w;
        int hy = hole / w;
        assertEquals(ComparisonImage.checker(hx, hy) & 0xFFFFFF, compare.getRGB(hx, hy) & 0xFFFFFF,
                "the hole shows the checkerboard on the left");
        assertEquals(filled[hole] & 0xFFFFFF, compare.getRGB(right + hx, hy) & 0xFFFFFF,
                "and its fill on the right");
    }

    @Test
    void optionsReachTheBlurAsTheApiTakesThem() throws IOException {
        int w = 64;
        int h = 48;
        assertEquals(0, demo("--generate-sample", path("small.png"), "--size", w + "x" + h).code);
        int[] sample = SampleImage.argb(w, h);
        assertArrayEquals(sample, pixels(read(path("small.png"))));

        Object[][] cases = {
            {new String[] {"--weights", "1,4,6,4,1", "--region", "4,6,40,50", "--fill", "00808080", "--mix", "800",
                "--raw"},
                KeyFillBlur.builder().weights(1, 4, 6, 4, 1).region(4, 6, 40, 50).fillColor(0x00808080).mix(800)
                        .build(), true},
            {new String[] {"--radius=5", "--sigma=1.5", "--fill=#102030", "--region=0,10,48,64"},
                KeyFillBlur.builder().radius(5).sigma(1.5).fillColor(0x00102030).region(0, 10, 48, 64).build(),
                false},
            {new String[] {"--mix", "250", "--fill", "0x00FFEEDD", "--backend", "cpu"},
                KeyFillBlur.builder().mix(250).fillColor(0x00FFEEDD).build(), false},
            {new String[] {"--flatten", "--radius", "6"}, KeyFillBlur.builder().radius(6).flatten(true).build(), false},
            {new String[] {"--flatten", "--raw"}, KeyFillBlur.builder().flatten(true).build(), true},
        };
        for (Object[] c : cases) {
            List<String> args = new ArrayList<>(Arrays.asList(path("small.png"), path("out.png")));
            args.addAll(Arrays.asList((String[]) c[0]));
            Run run = demo(args.toArray(new String[0]));
            assertEquals(0, run.code, args + ": " + run);
            KeyFillBlur blur = (KeyFillBlur) c[1];
            int[] expected = sample.clone();
            if ((Boolean) c[2]) {
                blur.blurInPlace(expected, w, h);
            } else {
                expected = blur.fill(sample, w, h);
            }
            assertArrayEquals(expected, pixels(read(path("out.png"))), args.toString());
        }
    }

    /**
     * The runtime reads its settings once per JVM: --backend for the backend it settled on
     * runs and says so, the other one is refused with what the runtime runs with. (A fresh
     * JVM takes either; java_jar_device_option runs the jar with --backend cal.)
     */
    @Test
    void backendOptionIsFollowedUntilTheRuntimeHasSettled() throws IOException {
        assertEquals(0, demo("--generate-sample", path("s.png"), "--size", "40x40").code);
        String in = path("s.png");
        String out = path("o.png");
        String settled = StreamSettings.describe();
        String active = settled.startsWith("backend cal") ? "cal" : "cpu";
        String other = active.equals("cal") ? "cpu" : "cal";
        Run run = demo(in, out, "--backend", active, "--device", "auto");
        assertEquals(0, run.code, run.toString());
        assertTrue(run.out.contains("ran on " + settled) || run.out.contains("set to " + settled), run.out);
        Files.delete(dir.resolve("o.png"));

        Run refused = demo(in, out, "--backend", other);
        assertOneLineError(refused, "--backend " + other + " cannot take effect");
        assertTrue(refused.err.contains("already runs with " + settled), refused.err);
        assertFalse(Files.exists(dir.resolve("o.png")));
    }

    private static void assertOneLineError(Run run, String fragment) {
        assertEquals(BlurDemo.USAGE, run.code, run.toString());
        assertEquals("", run.out, run.toString());
        assertTrue(run.err.startsWith("mattegen-demo: ") && run.err.endsWith("\n"), run.toString());
        assertEquals(1, run.err.split("\n", -1).length - 1, "one line: " + run);
        assertFalse(run.err.contains("Exception") || run.err.contains("\tat "), run.toString());
        assertTrue(run.err.contains(fragment), "expected '" + fragment + "' in " + run);
    }

    @Test
    void badOptionsAndFilesAreOneLineErrorsWithExitCode2() throws IOException {
        assertEquals(0, demo("--generate-sample", path("in.png"), "--size", "64x48").code);
        Files.writeString(dir.resolve("text.png"), "not an image\n");
        byte[] truncated = Arrays.copyOf(Files.readAllBytes(dir.resolve("in.png")), 60);
        Files.write(dir.resolve("truncated.png"), truncated);
        Files.createDirectory(dir.resolve("folder"));
        String in = path("in.png");
        String out = path("out.png");
        String[][] cases = {
            {"needs an input and an output PNG file"},
            {"needs an input and an output PNG file", in},
            {"too many arguments: extra", in, out, "extra"},
            {"unknown option --bogus", in, out, "--bogus"},
            {"unknown option -r", in, out, "-r", "3"},
            {"--radius needs a value", in, out, "--radius"},
            {"--radius needs an integer, got 'abc'", in, out, "--radius", "abc"},
            {"radius = 101 lies outside 0..100", in, out, "--radius", "101"},
            {"radius = -2 lies outside 0..100", in, out, "--radius=-2"},
            {"--radius is given twice", in, out, "--radius", "2", "--radius", "3"},
            {"--raw is given twice", in, out, "--raw", "--raw"},
            {"--sigma needs a number, got 'wide'", in, out, "--sigma", "wide"},
            {"sigma = 0.0 is not a finite number above 0", in, out, "--sigma", "0"},
            {"weights has 2 entries", in, out, "--weights", "1,2"},
            {"--weights needs a comma-separated list of integers", in, out, "--weights", "1,,1"},
            {"weights[1] = 0 is below 1", in, out, "--weights", "1,0,1"},
            {"weights sum to 9000000, above 8421504", in, out, "--weights", "3000000,3000000,3000000"},
            {"radius = 2 does not match 3 weights", in, out, "--weights", "1,2,1", "--radius", "2"},
            {"sigma applies to Gaussian weights", in, out, "--weights", "1,2,1", "--sigma", "2"},
            {"--region needs four comma-separated integers", in, out, "--region", "1,2,3"},
            {"--region needs four comma-separated integers", in, out, "--region", "1,2,3,x"},
            {"region rows 0..49, columns 0..64 does not fit in a 64x48 image", in, out, "--region", "0,0,49,64"},
            {"region rows 5..2, columns 0..10 is reversed", in, out, "--region", "5,0,2,10"},
            {"--fill needs a hex colour AARRGGBB (or RRGGBB), got 'green'", in, out, "--fill", "green"},
            {"--fill needs a hex colour", in, out, "--fill", "0080808"},
            {"fill colour FF000000 has alpha FF", in, out, "--fill", "FF000000"},
            {"mix = 1001 lies outside 0..1000", in, out, "--mix", "1001"},
            {"--backend must be cpu or cal, got 'gpu'", in, out, "--backend", "gpu"},
            {"--device must be auto, opencl, compiled or interpreter, got 'gpu'", in, out, "--device", "gpu"},
            {"cannot read " + path("missing.png") + ": no such file or directory", path("missing.png"), out},
            {path("folder") + " is a directory; to fill every PNG file in it, name the output directory with"
                + " --output-dir DIR", path("folder"), out},
            {"is a frame pattern; to fill the frames it names", path("f_%04d.png"), out},
            {"too many arguments: " + in + " (several inputs need --output-dir DIR)", in, in, in},
            {"--jobs applies only to runs with --output-dir", in, out, "--jobs", "2"},
            {"--jobs must be 1 to 1024, got 0", "--output-dir", path("o"), in, "--jobs", "0"},
            {"--compare applies to a run on one input and one output", "--output-dir", path("o"), in, "--compare",
                out},
            {"--output-dir needs input PNG files", "--output-dir", path("o")},
            {"--output-dir " + in + " is not a directory", "--output-dir", in, path("truncated.png")},
            {"no PNG files in " + path("folder"), "--output-dir", path("o"), path("folder")},
            {"no file matches the frame pattern " + path("f_%04d.png"), "--output-dir", path("o"), path("f_%04d.png")},
            {"needs exactly one %d or %0Nd", "--output-dir", path("o"), path("f_%d_%d.png")},
            {"write %04d for numbers padded with zeros", "--output-dir", path("o"), path("f_%4d.png")},
            {path("text.png") + " is not a PNG file", path("text.png"), out},
            {"cannot decode " + path("truncated.png"), path("truncated.png"), out},
            {"cannot write " + path("nowhere/out.png") + ": no such directory", in, path("nowhere/out.png")},
            {"cannot write " + path("folder") + ": it is a directory", in, path("folder")},
            {"cannot write " + path("nowhere/c.png"), in, out, "--compare", path("nowhere/c.png")},
            {"an empty file name", in, ""},
            {"--size applies only to --generate-sample", in, out, "--size", "64x64"},
            {"--feather applies only to --generate-sample", in, out, "--feather", "20"},
            {"feather 0.0 lies outside 1..256 pixels", "--generate-sample", out, "--feather", "0"},
            {"--feather needs an integer, got 'wide'", "--generate-sample", out, "--feather", "wide"},
            {"sample size 31x100 lies outside 32x32..8192x8192", "--generate-sample", out, "--size", "31x100"},
            {"--size needs WIDTHxHEIGHT such as 320x240, got 'big'", "--generate-sample", out, "--size", "big"},
            {"--radius does not apply to --generate-sample", "--generate-sample", out, "--radius", "3"},
            {"--raw does not apply to --generate-sample", "--generate-sample", out, "--raw"},
            {"--flatten does not apply to --generate-sample", "--generate-sample", out, "--flatten"},
            {"--flatten is given twice", in, out, "--flatten", "--flatten"},
            {"--generate-sample takes no input or output file, got " + in, "--generate-sample", out, in},
            {"cannot write " + path("nowhere/s.png"), "--generate-sample", path("nowhere/s.png")},
        };
        for (String[] c : cases) {
            Run run = demo(Arrays.copyOfRange(c, 1, c.length));
            assertOneLineError(run, c[0]);
            assertFalse(Files.exists(dir.resolve("out.png")), "nothing written for " + Arrays.toString(c));
        }
    }

    /**
     * Runs that would write over an input or write one file twice are refused before any work,
     * whatever name reaches the file.
     */
    @Test
    void writingOverAnInputOrOneFileTwiceIsRefusedBeforeAnyWork() throws IOException {
        assertEquals(0, demo("--generate-sample", path("in.png"), "--size", "40x32").code);
        Path shot = Files.createDirectories(dir.resolve("shot"));
        Path other = Files.createDirectories(dir.resolve("other"));
        Files.copy(dir.resolve("in.png"), shot.resolve("in.png"));
        Files.copy(dir.resolve("in.png"), other.resolve("in.png"));
        Files.createSymbolicLink(dir.resolve("link.png"), dir.resolve("in.png"));
        String in = path("in.png");
        String out = path("out.png");
        String[][] cases = {
            {"refusing to write over the input " + in + " (it would be the output)", in, in},
            {"(it would be the output)", in, dir.resolve("shot/../in.png").toString()},
            {"(it would be the output)", in, path("link.png")},
            {"refusing to write over the input " + in + " (it would be the --compare file)", in, out, "--compare", in},
            {"refusing to write " + out + " twice, as the output and as the --compare file", in, out, "--compare", out},
            {"refusing to write over the input " + shot.resolve("in.png") + " (it would be the output of "
                + shot.resolve("in.png") + ")", "--output-dir", shot.toString(), shot.toString()},
            {"refusing to write " + path("o/in.png") + " twice, as the output of " + shot.resolve("in.png")
                + " and as the output of " + other.resolve("in.png"), "--output-dir", path("o"), shot.toString(),
                other.resolve("in.png").toString()},
        };
        byte[] input = Files.readAllBytes(dir.resolve("in.png"));
        for (String[] c : cases) {
            Run run = demo(Arrays.copyOfRange(c, 1, c.length));
            assertOneLineError(run, c[0]);
            assertFalse(run.err.contains("see --help"), run.toString());
            assertArrayEquals(input, Files.readAllBytes(dir.resolve("in.png")), "input unchanged");
            assertFalse(Files.exists(dir.resolve("out.png")) || Files.exists(dir.resolve("o")),
                    "nothing written for " + Arrays.toString(c));
        }
    }

    @Test
    void helpExplainsEveryOptionWithAnExample() {
        for (String flag : new String[] {"--help", "-h"}) {
            Run run = demo("in.png", flag, "--bogus");
            assertEquals(0, run.code);
            assertEquals("", run.err);
            for (String option : new String[] {"--radius", "--sigma", "--weights", "--region", "--fill", "--mix",
                "--raw", "--flatten", "--backend", "--device", "--compare", "--generate-sample", "--size", "BROOK_BACKEND",
                "--output-dir", "--jobs", "--quiet", "--feather", "frame_%04d.png",
                "brook.cal.device", "Example"}) {
                assertTrue(run.out.contains(option), option + " in the help");
            }
        }
    }
}
