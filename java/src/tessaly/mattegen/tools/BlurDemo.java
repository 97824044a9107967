package tessaly.mattegen.tools;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;
import javax.imageio.ImageIO;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.ATIStreamException;
import tessaly.mattegen.gpgpu.StreamSettings;

/**
 * The command-line demo: fills the transparent hole of a keyed PNG with the native blur, and
 * makes a sample keyed picture to try it on. Run {@code --help} for the options.
 *
 * <p>Exit codes: 0 done; 1 the native library failed (the message gives the runtime's code
 * and check number); 2 a bad option or a file that cannot be read or written. Every failure
 * is one line on the error stream.
 */
public final class BlurDemo {
    /** Exit code of a run that did what was asked. */
    public static final int OK = 0;

    /** Exit code when the native library could not be loaded or its runtime failed. */
    public static final int NATIVE_FAILURE = 1;

    /** Exit code of a bad command line or an unreadable or unwritable file. */
    public static final int USAGE = 2;

    static final String PROGRAM = "mattegen-demo";

    private static final byte[] PNG_SIGNATURE = {(byte) 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    private static final String HELP = String.join("\n",
            "Usage: " + PROGRAM + " INPUT.png OUTPUT.png [options]",
            "       " + PROGRAM + " --generate-sample OUT.png [--size WxH]",
            "",
            "Fills the fully transparent pixels of a keyed PNG with a blurred extension of the",
            "colours around them, using the native two-pass integer blur.",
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
            "                     pixels within the radius of the hole's fully transparent pixels;",
            "                     if none, of those within the radius of its partly transparent",
            "                     edge; if none, of all fully opaque pixels",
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
            "                     the last line says what each pass ran on, and any fallback",
            "  --compare OUT.png  also write input and result side by side, transparency shown",
            "                     as a checkerboard",
            "  --generate-sample OUT.png",
            "                     write a keyed sample picture (a landscape with a soft-edged",
            "                     transparent figure) and do nothing else",
            "  --size WxH         size of the sample, 32x32 to 8192x8192 (default 320x240)",
            "  --help             print this text",
            "",
            "Exit codes: 0 done, 1 native failure, 2 bad option or file.",
            "",
            "Example:",
            "  " + PROGRAM + " --generate-sample sample.png",
            "  " + PROGRAM + " sample.png filled.png --radius 12 --compare compare.png",
            "  " + PROGRAM + " sample.png layer.png --weights 1,4,6,4,1 --fill 00808080 --mix 800 --raw",
            "");

    private BlurDemo() {}

    /**
     * Runs the demo and exits with its exit code.
     *
     * @param args the command line; see {@code --help}
     */
    public static void main(String[] args) {
        System.setProperty("java.awt.headless", "true");
        int code = run(args, System.out, System.err);
        System.out.flush();
        if (code != OK) {
            System.exit(code);
        }
    }

    /**
     * Runs the demo without exiting, for callers that embed it. It throws nothing: every
     * failure is a line on {@code err} and an exit code. Runs may overlap in several threads;
     * each reads its input once and allocates about four images' worth.
     *
     * @param args the command line; see {@code --help}
     * @param out where the help and the summary of a successful run go
     * @param err where the one-line error of a failed run goes
     * @return {@link #OK}, {@link #NATIVE_FAILURE} or {@link #USAGE}
     */
    public static int run(String[] args, PrintStream out, PrintStream err) {
        try {
            Options options = Options.parse(args);
            if (options.help) {
                out.print(HELP);
                return OK;
            }
            if (options.sample != null) {
                generateSample(options, out);
            } else {
                blur(options, out);
            }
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

    private static void generateSample(Options options, PrintStream out) {
        int[] size = options.size == null ? new int[] {SampleImage.DEFAULT_WIDTH, SampleImage.DEFAULT_HEIGHT}
                : options.size;
        checkWritable(options.sample);
        writePng(SampleImage.image(size[0], size[1]), options.sample);
        out.println("wrote " + options.sample + " (" + size[0] + "x" + size[1] + " keyed sample)");
    }

    private static void blur(Options options, PrintStream out) {
        String settled = applySettings(options);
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
        KeyFillBlur settings = builder.build();

        BufferedImage input = readPng(options.input);
        checkWritable(options.output);
        if (options.compare != null) {
            checkWritable(options.compare);
        }
        int w = input.getWidth();
        int h = input.getHeight();
        // One conversion, one fill colour (printed below) and one blur over the same pixels.
        int[] argb = input.getRGB(0, 0, w, h, null, 0, w);
        int fill = settings.fillColorFor(argb, w, h);
        KeyFillBlur resolved = settings.toBuilder().fillColor(fill).build();
        int[] pixels;
        if (options.raw) {
            resolved.blurInPlace(argb, w, h);
            pixels = argb;
        } else {
            pixels = resolved.fill(argb, w, h);
        }
        BufferedImage result = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
        result.setRGB(0, 0, w, h, pixels, 0, w);
        writePng(result, options.output);
        if (options.compare != null) {
            writePng(ComparisonImage.sideBySide(input, result), options.compare);
        }
        out.println("wrote " + options.output + " (" + w + "x" + h + ", radius " + settings.radius()
                + String.format(Locale.ROOT, ", fill %08X", fill)
                + (options.compare != null ? "; comparison in " + options.compare : "") + ")");
        printWhatRan(settled, out);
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
    private static String applySettings(Options options) {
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
        return settled;
    }

    private static BufferedImage readPng(Path path) {
        byte[] bytes;
        try {
            bytes = Files.readAllBytes(path);
        } catch (IOException e) {
            throw new UsageError("cannot read " + path + ": " + reason(e), false);
        } catch (OutOfMemoryError e) {
            throw new UsageError("cannot read " + path + ": too large", false);
        }
        if (bytes.length < PNG_SIGNATURE.length
                || !Arrays.equals(Arrays.copyOf(bytes, PNG_SIGNATURE.length), PNG_SIGNATURE)) {
            throw new UsageError(path + " is not a PNG file", false);
        }
        BufferedImage image;
        try {
            image = ImageIO.read(new ByteArrayInputStream(bytes));
        } catch (IOException | RuntimeException e) {
            throw new UsageError("cannot decode " + path + ": " + reason(e), false);
        }
        if (image == null) {
            throw new UsageError("cannot decode " + path + ": no PNG reader accepted it", false);
        }
        return image;
    }

    /** Fails before any work is done when a file could not be written. */
    private static void checkWritable(Path path) {
        if (Files.isDirectory(path)) {
            throw new UsageError("cannot write " + path + ": it is a directory", false);
        }
        Path parent = path.toAbsolutePath().getParent();
        if (parent == null || !Files.isDirectory(parent)) {
            throw new UsageError("cannot write " + path + ": no such directory " + parent, false);
        }
        if (Files.exists(path) ? !Files.isWritable(path) : !Files.isWritable(parent)) {
            throw new UsageError("cannot write " + path + ": permission denied", false);
        }
    }

    private static void writePng(BufferedImage image, Path path) {
        try (OutputStream stream = Files.newOutputStream(path)) {
            if (!ImageIO.write(image, "png", stream)) {
                throw new UsageError("cannot write " + path + ": no PNG writer available", false);
            }
        } catch (IOException e) {
            throw new UsageError("cannot write " + path + ": " + reason(e), false);
        }
    }

    private static String reason(Exception e) {
        if (e instanceof NoSuchFileException) {
            return "no such file or directory";
        }
        if (e instanceof AccessDeniedException) {
            return "permission denied";
        }
        if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
            return ((FileSystemException) e).getReason();
        }
        return e.getMessage() == null ? e.getClass().getSimpleName() : e.getMessage();
    }

    private static String oneLine(String message) {
        return String.valueOf(message).trim().replaceAll("\\s*[\\r\\n]+\\s*", " ");
    }
}
