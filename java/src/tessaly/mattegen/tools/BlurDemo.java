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
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import javax.imageio.ImageIO;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.ATIStreamException;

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

    private static final List<String> VALUE_OPTIONS = Arrays.asList("--radius", "--sigma", "--weights",
            "--region", "--fill", "--mix", "--backend", "--compare", "--generate-sample", "--size");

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
            "                     accepted too); default the mean colour of the opaque pixels",
            "  --mix PERMILLE     share of the blurred colour against the fill colour, 0 to 1000",
            "                     (default 1000)",
            "  --raw              write the native call's output as it is: the filled pixels, with",
            "                     every other pixel of the region 0 (default: the input with its",
            "                     hole filled)",
            "  --backend cpu|cal  the stream runtime's backend. The runtime reads it from the",
            "                     environment variable BROOK_BACKEND, which a running JVM cannot",
            "                     set, so the launcher tools/mattegen-demo sets it from this option;",
            "                     run directly, the option must match BROOK_BACKEND (unset = cpu)",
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
     * Runs the demo without exiting, for callers that embed it.
     *
     * @param args the command line; see {@code --help}
     * @param out where the help and the summary of a successful run go
     * @param err where the one-line error of a failed run goes
     * @return {@link #OK}, {@link #NATIVE_FAILURE} or {@link #USAGE}
     */
    public static int run(String[] args, PrintStream out, PrintStream err) {
        return run(args, out, err, System.getenv());
    }

    static int run(String[] args, PrintStream out, PrintStream err, Map<String, String> environment) {
        try {
            Options options = Options.parse(args);
            if (options.help) {
                out.print(HELP);
                return OK;
            }
            if (options.sample != null) {
                generateSample(options, out);
            } else {
                blur(options, out, environment);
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

    private static void blur(Options options, PrintStream out, Map<String, String> environment) {
        checkBackend(options.backend, environment);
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
            builder.region(options.region[0], options.region[1], options.region[2], options.region[3]);
        }
        if (options.fill != null) {
            builder.fillColor(options.fill);
        }
        if (options.mix != null) {
            builder.mix(options.mix);
        }
        KeyFillBlur settings = builder.build();

        BufferedImage input = readPng(options.input);
        checkWritable(options.output);
        if (options.compare != null) {
            checkWritable(options.compare);
        }
        int w = input.getWidth();
        int h = input.getHeight();
        int[] argb = input.getRGB(0, 0, w, h, null, 0, w);
        int fill = settings.fillColorFor(argb, w, h);
        BufferedImage result = options.raw ? settings.blur(input) : settings.fill(input);
        writePng(result, options.output);
        if (options.compare != null) {
            writePng(ComparisonImage.sideBySide(input, result), options.compare);
        }
        out.println("wrote " + options.output + " (" + w + "x" + h + ", radius " + settings.radius()
                + String.format(Locale.ROOT, ", fill %08X", fill)
                + (options.compare != null ? "; comparison in " + options.compare : "") + ")");
    }

    private static void checkBackend(String requested, Map<String, String> environment) {
        String active = environment.get("BROOK_BACKEND");
        String effective = active == null ? "cpu" : active;
        if (requested != null && !requested.equals(effective)) {
            throw new UsageError("--backend " + requested + " needs BROOK_BACKEND=" + requested
                    + " in the environment before Java starts, but it is "
                    + (active == null ? "unset (cpu)" : "'" + active + "'")
                    + "; run through tools/mattegen-demo, which sets it, or set BROOK_BACKEND yourself", false);
        }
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

    /** A bad command line or file; reported in one line with exit code 2. */
    static final class UsageError extends RuntimeException {
        private static final long serialVersionUID = 1L;
        final boolean pointToHelp;

        UsageError(String message, boolean pointToHelp) {
            super(message);
            this.pointToHelp = pointToHelp;
        }

        UsageError(String message) {
            this(message, true);
        }
    }

    /** The parsed command line. */
    static final class Options {
        boolean help;
        boolean raw;
        Path input;
        Path output;
        Integer radius;
        Double sigma;
        int[] weights;
        int[] region;
        Integer fill;
        Integer mix;
        String backend;
        Path compare;
        Path sample;
        int[] size;

        static Options parse(String[] args) {
            Options o = new Options();
            Map<String, String> values = new LinkedHashMap<>();
            List<String> positional = new java.util.ArrayList<>();
            for (int i = 0; i < args.length; i++) {
                String arg = args[i];
                if (arg.equals("--help") || arg.equals("-h")) {
                    o.help = true;
                    return o;
                }
                if (arg.equals("--raw")) {
                    if (o.raw) {
                        throw new UsageError("--raw is given twice");
                    }
                    o.raw = true;
                    continue;
                }
                if (!arg.startsWith("-") || arg.equals("-")) {
                    positional.add(arg);
                    continue;
                }
                String name = arg;
                String value = null;
                int eq = arg.indexOf('=');
                if (arg.startsWith("--") && eq > 0) {
                    name = arg.substring(0, eq);
                    value = arg.substring(eq + 1);
                }
                if (!VALUE_OPTIONS.contains(name)) {
                    throw new UsageError("unknown option " + name);
                }
                if (value == null) {
                    if (i + 1 >= args.length) {
                        throw new UsageError(name + " needs a value");
                    }
                    value = args[++i];
                }
                if (values.put(name, value) != null) {
                    throw new UsageError(name + " is given twice");
                }
            }
            for (Map.Entry<String, String> e : values.entrySet()) {
                o.set(e.getKey(), e.getValue());
            }
            if (o.sample != null) {
                for (String name : values.keySet()) {
                    if (!name.equals("--generate-sample") && !name.equals("--size")) {
                        throw new UsageError(name + " does not apply to --generate-sample");
                    }
                }
                if (o.raw) {
                    throw new UsageError("--raw does not apply to --generate-sample");
                }
                if (!positional.isEmpty()) {
                    throw new UsageError("--generate-sample takes no input or output file, got " + positional.get(0));
                }
                return o;
            }
            if (o.size != null) {
                throw new UsageError("--size applies only to --generate-sample");
            }
            if (positional.size() != 2) {
                throw new UsageError(positional.size() < 2 ? "needs an input and an output PNG file"
                        : "too many arguments: " + positional.get(2));
            }
            o.input = path(positional.get(0));
            o.output = path(positional.get(1));
            return o;
        }

        private void set(String name, String value) {
            switch (name) {
                case "--radius":
                    radius = integer(name, value);
                    break;
                case "--sigma":
                    try {
                        sigma = Double.parseDouble(value);
                    } catch (NumberFormatException e) {
                        throw new UsageError("--sigma needs a number, got '" + value + "'");
                    }
                    break;
                case "--weights":
                    weights = integers(name, value, -1, "a comma-separated list of integers such as 1,4,6,4,1");
                    break;
                case "--region":
                    region = integers(name, value, 4, "four comma-separated integers top,left,bottom,right");
                    break;
                case "--fill":
                    fill = color(value);
                    break;
                case "--mix":
                    mix = integer(name, value);
                    break;
                case "--backend":
                    if (!value.equals("cpu") && !value.equals("cal")) {
                        throw new UsageError("--backend must be cpu or cal, got '" + value + "'");
                    }
                    backend = value;
                    break;
                case "--compare":
                    compare = path(value);
                    break;
                case "--generate-sample":
                    sample = path(value);
                    break;
                case "--size":
                    size = size(value);
                    break;
                default:
                    throw new UsageError("unknown option " + name);
            }
        }

        private static Path path(String value) {
            if (value.isEmpty()) {
                throw new UsageError("an empty file name");
            }
            try {
                return Paths.get(value);
            } catch (java.nio.file.InvalidPathException e) {
                throw new UsageError("bad file name '" + value + "': " + e.getReason());
            }
        }

        private static int integer(String name, String value) {
            try {
                return Integer.parseInt(value.trim());
            } catch (NumberFormatException e) {
                throw new UsageError(name + " needs an integer, got '" + value + "'");
            }
        }

        private static int[] integers(String name, String value, int count, String what) {
            String[] parts = value.split(",", -1);
            if (count > 0 && parts.length != count) {
                throw new UsageError(name + " needs " + what + ", got '" + value + "'");
            }
            int[] result = new int[parts.length];
            for (int i = 0; i < parts.length; i++) {
                try {
                    result[i] = Integer.parseInt(parts[i].trim());
                } catch (NumberFormatException e) {
                    throw new UsageError(name + " needs " + what + ", got '" + value + "'");
                }
            }
            return result;
        }

        private static int color(String value) {
            String hex = value;
            if (hex.startsWith("#")) {
                hex = hex.substring(1);
            } else if (hex.startsWith("0x") || hex.startsWith("0X")) {
                hex = hex.substring(2);
            }
            if ((hex.length() != 8 && hex.length() != 6) || !hex.matches("[0-9A-Fa-f]+")) {
                throw new UsageError("--fill needs a hex colour AARRGGBB (or RRGGBB), got '" + value + "'");
            }
            return Integer.parseUnsignedInt(hex, 16);
        }

        private static int[] size(String value) {
            String[] parts = value.split("[xX]", -1);
            if (parts.length == 2) {
                try {
                    return new int[] {Integer.parseInt(parts[0]), Integer.parseInt(parts[1])};
                } catch (NumberFormatException e) {
                    // reported below
                }
            }
            throw new UsageError("--size needs WIDTHxHEIGHT such as 320x240, got '" + value + "'");
        }
    }
}
