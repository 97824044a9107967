package tessaly.mattegen.tools;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import tessaly.mattegen.filters.BlurWorkspace;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.ATIStreamException;
import tessaly.mattegen.gpgpu.StreamSettings;

/**
 * The command-line demo: fills the transparent hole of a keyed PNG with the native blur, and
 * makes a sample keyed picture to try it on. Run {@code --help} for the options.
 *
 * <p>Exit codes: 0 done; 1 the native library failed (the message gives the runtime's code
 * and check number); 2 a bad option or a file that cannot be read or written; 3 some frames
 * of a batch failed (each is named on the error stream) and the others were written. Every
 * failure is one line on the error stream.
 */
public final class BlurDemo {
    /** Exit code of a run that did what was asked. */
    public static final int OK = 0;

    /** Exit code when the native library could not be loaded or its runtime failed. */
    public static final int NATIVE_FAILURE = 1;

    /** Exit code of a bad command line or an unreadable or unwritable file. */
    public static final int USAGE = 2;

    /** Exit code of a batch in which some frames failed while the others were written. */
    public static final int SOME_FRAMES_FAILED = 3;

    static final String PROGRAM = "mattegen-demo";

    private static final String HELP = String.join("\n",
            "Usage: " + PROGRAM + " INPUT.png OUTPUT.png [options]",
            "       " + PROGRAM + " --output-dir DIR INPUT... [options]",
            "       " + PROGRAM + " --generate-sample OUT.png [--size WxH] [--feather PX]",
            "",
            "Fills the fully transparent pixels of a keyed PNG with a blurred extension of the",
            "colours around them, using the native two-pass integer blur.",
            "",
            "With --output-dir, fills a whole shot in one run: each INPUT is a PNG file, a",
            "directory (every .png file in it, by name) or a frame pattern such as",
            "shot/frame_%04d.png (the files that match, by number); each result goes to DIR",
            "under its input's name. Frames run side by side; a frame that cannot be read or",
            "written is named and the others still finish.",
            "",
            "Options:",
            "  --radius N         blur radius in pixels, 0 to 100 (default 8); the weights are",
            "                     Gaussian: max(1, round(1024 * exp(-k^2 / (2 sigma^2)))), k = -N..N",
            "  --sigma S          standard deviation of the Gaussian weights in pixels",
            "                     (default max(0.5, radius / 2))",
            "  --weights LIST     hand-written weights instead, comma separated, an odd count of",
            "                     positive integers (the radius is (count - 1) / 2), e.g. 1,4,6,4,1",
            "  --region T,L,B,R   blur only rows T..B-1 and columns L..R-1 (default the whole image)",
            "  --fill AARRGGBB    the colour the hole fades to, hex; alpha must be 00 (RRGGBB is",
            "                     accepted too); default the mean colour of the fully opaque",
            "                     pixels within radius rows and radius columns of a fully",
            "                     transparent pixel of the region; if there are none, of those",
            "                     within radius rows and columns of any pixel of the region that",
            "                     is not fully opaque (the hole's soft edge); if none either, of",
            "                     all fully opaque pixels; each channel rounded to the nearest",
            "  --mix PERMILLE     share of the blurred colour against the fill colour, 0 to 1000",
            "                     (default 1000)",
            "  --raw              write the native call's output as it is: the filled pixels, with",
            "                     every other pixel of the region 0 (default: the input with its",
            "                     hole filled)",
            "  --flatten          leave no transparency: fill under the partly transparent edge",
            "                     too, then lay the input over the fill with its own alpha, each",
            "                     channel (in * a + fill * (255 - a) + 127) / 255; with --raw, the",
            "                     fill layer under every pixel that is not fully opaque",
            "  --backend cpu|cal  the stream runtime's backend (default: the system property",
            "                     brook.backend, else BROOK_BACKEND, else cpu)",
            "  --device auto|opencl|compiled|interpreter",
            "                     where the cal backend runs its programs (default: brook.cal.device,",
            "                     else BROOK_CAL_DEVICE, else auto: an OpenCL GPU if there is one);",
            "                     the last line says what each pass ran on, and any fallback;",
            "                     with backend cpu it has no effect, and says so",
            "  --compare OUT.png  also write input and result side by side, transparency shown",
            "                     as a checkerboard",
            "  --output-dir DIR   where a batch writes its results (made if missing)",
            "  --jobs N           frames of a batch run at once (default: the number of cores;",
            "                     each needs about five images' worth of memory)",
            "  --quiet            no progress and no summary; errors and warnings still show.",
            "                     Without it, work that takes over a second shows progress on",
            "                     the error stream: one updating line on a terminal, else a",
            "                     plain line every few seconds and, for a batch, one at the end",
            "  --generate-sample OUT.png",
            "                     write a keyed sample picture (a landscape with a soft-edged",
            "                     transparent figure) and do nothing else",
            "  --size WxH         size of the sample, 32x32 to 8192x8192 (default 320x240)",
            "  --feather PX       width of the sample's soft edge, 1 to 256 (default height / 80,",
            "                     at least 2)",
            "  --help             print this text",
            "",
            "The output may not be an input, and no file is written twice (an output that is",
            "also the --compare file, two inputs of the same name): such a run is refused.",
            "",
            "Exit codes: 0 done, 1 native failure, 2 bad option or file, 3 some frames of a",
            "batch failed.",
            "",
            "Example:",
            "  " + PROGRAM + " --generate-sample sample.png",
            "  " + PROGRAM + " sample.png filled.png --radius 12 --compare compare.png",
            "  " + PROGRAM + " sample.png layer.png --weights 1,4,6,4,1 --fill 00808080 --mix 800 --raw",
            "  " + PROGRAM + " --output-dir filled shot/frame_%04d.png --radius 12 --flatten",
            "");

    private BlurDemo() {}

    /**
     * Runs the demo and exits with its exit code.
     *
     * @param args the command line; see {@code --help}
     */
    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        // Progress rewrites its line only where a person watches: on a terminal.
        Progress.Mode progress = System.console() != null ? Progress.Mode.TERMINAL : Progress.Mode.LINES;
        int code = run(args, System.out, System.err, progress);
        System.out.flush();
        if (code != OK) {
            System.exit(code);
        }
    }

    /**
     * Runs the demo without exiting, for callers that embed it. It throws nothing: every
     * failure is a line on {@code err} and an exit code. Runs may overlap in several threads;
     * each reads its input once and allocates about four images' worth (per frame at once, in
     * a batch). It shows no progress (the command line does, on work that takes over a
     * second); the summary and warnings come as on the command line.
     *
     * @param args the command line; see {@code --help}
     * @param out where the help and the summary of a successful run go
     * @param err where the one-line errors and warnings go
     * @return {@link #OK}, {@link #NATIVE_FAILURE}, {@link #USAGE} or
     *     {@link #SOME_FRAMES_FAILED}
     */
    public static int run(String[] args, PrintStream out, PrintStream err) {
        return run(args, out, err, Progress.Mode.QUIET);
    }

    /** {@link #run(String[], PrintStream, PrintStream)} with progress shown as {@code progress} says. */
    static int run(String[] args, PrintStream out, PrintStream err, Progress.Mode progress) {
        try {
            Options options = Options.parse(args);
            if (options.help) {
                out.print(HELP);
                return OK;
            }
            Progress.Mode mode = options.quiet ? Progress.Mode.QUIET : progress;
            if (options.sample != null) {
                generateSample(options, out, err, mode);
                return OK;
            }
            if (options.outputDir != null) {
                return batch(options, out, err, mode);
            }
            blur(options, out, err, mode);
            return OK;
        } catch (UsageError e) {
            err.println(PROGRAM + ": " + oneLine(e.getMessage()) + (e.pointToHelp ? " (see --help)" : ""));
            return USAGE;
        } catch (IllegalArgumentException e) {
            err.println(PROGRAM + ": " + oneLine(e.getMessage()));
            return USAGE;
        } catch (ATIStreamException e) {
            err.println(PROGRAM + ": the native blur failed with code " + e.getCode() + " at check " + e.getLine()
                    + " (" + e.getFile() + "): " + oneLine(e.getMessage()));
            return NATIVE_FAILURE;
        } catch (UnsatisfiedLinkError e) {
            err.println(PROGRAM + ": " + oneLine(e.getMessage()));
            return NATIVE_FAILURE;
        } catch (RuntimeException | OutOfMemoryError e) {
            err.println(PROGRAM + ": failed: " + oneLine(String.valueOf(e)));
            return NATIVE_FAILURE;
        }
    }

    private static void generateSample(Options options, PrintStream out, PrintStream err, Progress.Mode mode) {
        int[] size = options.size == null ? new int[] {SampleImage.DEFAULT_WIDTH, SampleImage.DEFAULT_HEIGHT}
                : options.size;
        PngFiles.checkWritable(options.sample);
        try (Progress progress = new Progress(err, mode, 0)) {
            progress.activity("making the " + size[0] + "x" + size[1] + " sample");
            BufferedImage sample = options.feather == null ? SampleImage.image(size[0], size[1])
                    : SampleImage.image(size[0], size[1], options.feather);
            progress.activity("writing " + options.sample);
            PngFiles.write(sample, options.sample);
        }
        if (!options.quiet) {
            out.println("wrote " + options.sample + " (" + size[0] + "x" + size[1] + " keyed sample)");
        }
    }

    private static KeyFillBlur settings(Options options) {
        KeyFillBlur.Builder builder = KeyFillBlur.builder();
        if (options.radius != null) {
            builder.radius(options.radius);
        }
        if (options.sigma != null) {
            builder.sigma(options.sigma);
        }
        if (options.weights != null) {
            builder.weights(options.weights);
        }
        if (options.region != null) {
            builder.region(options.region);
        }
        if (options.fill != null) {
            builder.fillColor(options.fill);
        }
        if (options.mix != null) {
            builder.mix(options.mix);
        }
        builder.flatten(options.flatten);
        return builder.build();
    }

    private static void blur(Options options, PrintStream out, PrintStream err, Progress.Mode mode) {
        KeyFillBlur settings = settings(options);
        List<OutputCheck.Output> outputs = new ArrayList<>();
        outputs.add(new OutputCheck.Output(options.output, "the output"));
        if (options.compare != null) {
            outputs.add(new OutputCheck.Output(options.compare, "the --compare file"));
        }
        OutputCheck.check(List.of(options.input), outputs);
        PngFiles.checkWritable(options.output);
        if (options.compare != null) {
            PngFiles.checkWritable(options.compare);
        }
        String settled = applySettings(options, err);
        BufferedImage input;
        FrameFill filled;
        try (Progress progress = new Progress(err, mode, 0)) {
            progress.activity("reading " + options.input);
            input = PngFiles.read(options.input);
            progress.activity("filling " + options.input + " (" + input.getWidth() + "x" + input.getHeight()
                    + ", radius " + settings.radius() + ")");
            filled = FrameFill.run(input, settings, options.raw, new BlurWorkspace());
            progress.activity("writing " + options.output);
            PngFiles.write(filled.result, options.output);
            if (options.compare != null) {
                progress.activity("writing " + options.compare);
                PngFiles.write(ComparisonImage.sideBySide(input, filled.result), options.compare);
            }
        }
        if (!options.quiet) {
            out.println("wrote " + options.output + " (" + input.getWidth() + "x" + input.getHeight() + ", radius "
                    + settings.radius() + String.format(Locale.ROOT, ", fill %08X", filled.fillColor)
                    + (options.compare != null ? "; comparison in " + options.compare : "") + ")");
            printWhatRan(settled, out);
        }
    }

    private static int batch(Options options, PrintStream out, PrintStream err, Progress.Mode mode) {
        KeyFillBlur settings = settings(options);
        List<Path> inputs = FrameList.expand(options.inputs);
        List<Path> outputs = BatchRun.outputs(inputs, options.outputDir);
        List<OutputCheck.Output> written = new ArrayList<>();
        for (int i = 0; i < inputs.size(); i++) {
            written.add(new OutputCheck.Output(outputs.get(i), "the output of " + inputs.get(i)));
        }
        OutputCheck.check(inputs, written);
        // The library loads first, so that a run it cannot make leaves no directory behind.
        String settled = applySettings(options, err);
        makeDirectory(options.outputDir);
        int jobs = options.jobs != null ? options.jobs : Runtime.getRuntime().availableProcessors();
        List<String> failures = BatchRun.run(inputs, outputs, settings, options.raw, jobs, mode, out, err);
        if (!options.quiet) {
            printWhatRan(settled, out);
        }
        return failures.isEmpty() ? OK : SOME_FRAMES_FAILED;
    }

    private static void makeDirectory(Path dir) {
        if (Files.exists(dir) && !Files.isDirectory(dir)) {
            throw new UsageError("--output-dir " + dir + " is not a directory", false);
        }
        try {
            Files.createDirectories(dir);
        } catch (IOException | SecurityException e) {
            throw new UsageError("cannot make the output directory " + dir + ": "
                    + (e instanceof IOException ? PngFiles.reason(e) : e.getMessage()), false);
        }
    }

    /**
     * Closes with what really ran: on the cal backend the settings, then each pass program's
     * engine with any fallback and its reason (so far in this JVM); on the cpu backend, which
     * runs the kernels' CPU forms, the settings say it all.
     */
    private static void printWhatRan(String settled, PrintStream out) {
        String ran = StreamSettings.whatRan();
        if (ran.isEmpty()) {
            out.println("ran on " + settled);
        } else {
            out.println("set to " + settled);
            out.println("ran " + ran);
        }
    }

    /**
     * Hands --backend and --device to the runtime as system properties, which it reads when
     * the library loads, and returns what it settled on. A runtime that settled earlier in this
     * JVM on another backend cannot follow the option.
     */
    private static String applySettings(Options options, PrintStream err) {
        if (options.backend != null) {
            System.setProperty(StreamSettings.BACKEND, options.backend);
        }
        if (options.device != null) {
            System.setProperty(StreamSettings.DEVICE, options.device);
        }
        String settled = StreamSettings.describe();
        if (options.backend != null && !settled.startsWith("backend " + options.backend)) {
            throw new UsageError("--backend " + options.backend + " cannot take effect: the stream runtime of"
                    + " this JVM already runs with " + settled + " (it reads its settings once, when the"
                    + " library loads)", false);
        }
        warnAboutSettings(options, settled, err);
        return settled;
    }

    /**
     * One line for each setting that has no effect, before any work; settings that make the
     * run fail are reported by its failure.
     */
    private static void warnAboutSettings(Options options, String settled, PrintStream err) {
        boolean deviceIgnored = options.device != null && settled.startsWith("backend cpu");
        if (deviceIgnored) {
            err.println(PROGRAM + ": warning: --device " + options.device + " has no effect: the backend is cpu"
                    + " (--device applies to --backend cal)");
        }
        for (String problem : StreamSettings.problems()) {
            if (problem.startsWith("warning: ") && !(deviceIgnored && problem.contains(StreamSettings.DEVICE))) {
                err.println(PROGRAM + ": " + problem);
            }
        }
    }

    static String oneLine(String message) {
        return String.valueOf(message).trim().replaceAll("\\s*[\\r\\n]+\\s*", " ");
    }
}
