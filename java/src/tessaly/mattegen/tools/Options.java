package tessaly.mattegen.tools;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import tessaly.mattegen.filters.Region;

/** The parsed command line. */
final class Options {
    private static final List<String> DEVICES = Arrays.asList("auto", "opencl", "compiled", "interpreter");

    /** What an option sets; {@code value} is null for a flag. */
    private interface Setter {
        void set(Options o, String name, String value);
    }

    /** Which runs an option applies to. */
    private enum Runs {
        /** Runs that fill images. */
        FILL,
        /** Only {@code --generate-sample}. */
        SAMPLE,
        /** Every run. */
        ALL
    }

    /** One row of the table of options. */
    private static final class Option {
        final String name;
        final boolean takesValue;
        final Runs runs;
        final Setter setter;

        Option(String name, boolean takesValue, Runs runs, Setter setter) {
            this.name = name;
            this.takesValue = takesValue;
            this.runs = runs;
            this.setter = setter;
        }
    }

    private static Option value(String name, Runs runs, Setter setter) {
        return new Option(name, true, runs, setter);
    }

    private static Option flag(String name, Runs runs, Setter setter) {
        return new Option(name, false, runs, setter);
    }

    /** Every option but {@code --help}: its name, whether it takes a value, where it applies, what it sets. */
    private static final List<Option> OPTIONS = Arrays.asList(
            value("--radius", Runs.FILL, (o, n, v) -> o.radius = integer(n, v)),
            value("--sigma", Runs.FILL, (o, n, v) -> o.sigma = number(n, v)),
            value("--weights", Runs.FILL,
                    (o, n, v) -> o.weights = integers(n, v, -1, "a comma-separated list of integers such as 1,4,6,4,1")),
            value("--region", Runs.FILL, (o, n, v) -> o.region = region(n, v)),
            value("--fill", Runs.FILL, (o, n, v) -> o.fill = color(v)),
            value("--mix", Runs.FILL, (o, n, v) -> o.mix = integer(n, v)),
            value("--backend", Runs.FILL, (o, n, v) -> o.backend = oneOf(n, v, Arrays.asList("cpu", "cal"))),
            value("--device", Runs.FILL, (o, n, v) -> o.device = oneOf(n, v, DEVICES)),
            value("--compare", Runs.FILL, (o, n, v) -> o.compare = path(v)),
            value("--generate-sample", Runs.SAMPLE, (o, n, v) -> o.sample = path(v)),
            value("--size", Runs.SAMPLE, (o, n, v) -> o.size = size(v)),
            value("--feather", Runs.SAMPLE, (o, n, v) -> o.feather = integer(n, v)),
            value("--output-dir", Runs.FILL, (o, n, v) -> o.outputDir = path(v)),
            value("--jobs", Runs.FILL, (o, n, v) -> o.jobs = jobs(n, v)),
            flag("--raw", Runs.FILL, (o, n, v) -> o.raw = true),
            flag("--flatten", Runs.FILL, (o, n, v) -> o.flatten = true),
            flag("--quiet", Runs.ALL, (o, n, v) -> o.quiet = true));

    boolean help;
    boolean raw;
    boolean flatten;
    boolean quiet;
    /** The inputs of a batch (a run with --output-dir): files, directories, frame patterns. */
    List<String> inputs;
    Path outputDir;
    Integer jobs;
    Path input;
    Path output;
    Integer radius;
    Double sigma;
    int[] weights;
    Region region;
    Integer fill;
    Integer mix;
    String backend;
    String device;
    Path compare;
    Path sample;
    int[] size;
    Integer feather;

    /**
     * The words of a command line sorted by kind, each option at most once: values in the
     * order given, then flags; a help option stops the reading.
     */
    private static final class Words {
        final Map<Option, String> values = new LinkedHashMap<>();
        final Set<Option> flags = new LinkedHashSet<>();
        final List<String> positional = new ArrayList<>();
        boolean help;

        static Words read(String[] args) {
            Words words = new Words();
            for (int i = 0; i < args.length; i++) {
                String arg = args[i];
                if (arg.equals("--help") || arg.equals("-h")) {
                    words.help = true;
                    return words;
                }
                if (!arg.startsWith("-") || arg.equals("-")) {
                    words.positional.add(arg);
                    continue;
                }
                int eq = arg.indexOf('=');
                boolean inline = arg.startsWith("--") && eq > 0;
                String name = inline ? arg.substring(0, eq) : arg;
                Option option = find(name, inline);
                if (!option.takesValue) {
                    if (!words.flags.add(option)) {
                        throw new UsageError(name + " is given twice");
                    }
                    continue;
                }
                String value = inline ? arg.substring(eq + 1) : null;
                if (value == null) {
                    if (i + 1 >= args.length) {
                        throw new UsageError(name + " needs a value");
                    }
                    value = args[++i];
                }
                if (words.values.put(option, value) != null) {
                    throw new UsageError(name + " is given twice");
                }
            }
            return words;
        }

        /** The option of that name; a flag takes no {@code =value}. */
        private static Option find(String name, boolean withValue) {
            for (Option option : OPTIONS) {
                if (option.name.equals(name) && (option.takesValue || !withValue)) {
                    return option;
                }
            }
            throw new UsageError("unknown option " + name);
        }

        /** The first option given, values before flags, that does not apply to these runs. */
        Option firstOutside(Runs runs) {
            for (Option option : values.keySet()) {
                if (option.runs != runs && option.runs != Runs.ALL) {
                    return option;
                }
            }
            for (Option option : flags) {
                if (option.runs != runs && option.runs != Runs.ALL) {
                    return option;
                }
            }
            return null;
        }
    }

    static Options parse(String[] args) {
        Words words = Words.read(args);
        Options o = new Options();
        if (words.help) {
            o.help = true;
            return o;
        }
        words.values.forEach((option, value) -> option.setter.set(o, option.name, value));
        words.flags.forEach(option -> option.setter.set(o, option.name, null));
        if (o.sample != null) {
            o.checkSampleRun(words);
        } else if (o.outputDir != null) {
            o.checkBatch(words);
        } else {
            o.checkSingleRun(words);
        }
        return o;
    }

    private void checkSampleRun(Words words) {
        Option outside = words.firstOutside(Runs.SAMPLE);
        if (outside != null) {
            throw new UsageError(outside.name + " does not apply to --generate-sample");
        }
        if (!words.positional.isEmpty()) {
            throw new UsageError("--generate-sample takes no input or output file, got " + words.positional.get(0));
        }
    }

    private void checkBatch(Words words) {
        checkNoSampleOptions(words);
        if (words.positional.isEmpty()) {
            throw new UsageError("--output-dir needs input PNG files, directories or frame patterns");
        }
        if (compare != null) {
            throw new UsageError("--compare applies to a run on one input and one output, not to --output-dir");
        }
        inputs = words.positional;
    }

    private void checkSingleRun(Words words) {
        checkNoSampleOptions(words);
        if (jobs != null) {
            throw new UsageError("--jobs applies only to runs with --output-dir");
        }
        List<String> files = words.positional;
        if (files.size() != 2) {
            throw new UsageError(files.size() < 2 ? "needs an input and an output PNG file"
                    : "too many arguments: " + files.get(2) + " (several inputs need --output-dir DIR)");
        }
        input = path(files.get(0));
        output = path(files.get(1));
        if (Files.isDirectory(input)) {
            throw new UsageError(input + " is a directory; to fill every PNG file in it, name the output directory"
                    + " with --output-dir DIR");
        }
        if (input.getFileName().toString().contains("%") && !Files.exists(input)) {
            throw new UsageError(input + " is a frame pattern; to fill the frames it names, name the output"
                    + " directory with --output-dir DIR");
        }
    }

    /** Refuses the options of {@code --generate-sample} on a run that fills, in the table's order. */
    private static void checkNoSampleOptions(Words words) {
        for (Option option : OPTIONS) {
            if (option.runs == Runs.SAMPLE && words.values.containsKey(option)) {
                throw new UsageError(option.name + " applies only to --generate-sample");
            }
        }
    }

    static Path path(String value) {
        if (value.isEmpty()) {
            throw new UsageError("an empty file name");
        }
        try {
            return Paths.get(value);
        } catch (java.nio.file.InvalidPathException e) {
            throw new UsageError("bad file name '" + value + "': " + e.getReason());
        }
    }

    private static double number(String name, String value) {
        try {
            return Double.parseDouble(value);
        } catch (NumberFormatException e) {
            throw new UsageError(name + " needs a number, got '" + value + "'");
        }
    }

    private static Region region(String name, String value) {
        int[] bounds = integers(name, value, 4, "four comma-separated integers top,left,bottom,right");
        return Region.of(bounds[0], bounds[1], bounds[2], bounds[3]);
    }

    /** The value when it is one of {@code allowed}. */
    private static String oneOf(String name, String value, List<String> allowed) {
        if (!allowed.contains(value)) {
            String list = String.join(", ", allowed.subList(0, allowed.size() - 1)) + " or "
                    + allowed.get(allowed.size() - 1);
            throw new UsageError(name + " must be " + list + ", got '" + value + "'");
        }
        return value;
    }

    private static int jobs(String name, String value) {
        int jobs = integer(name, value);
        if (jobs < 1 || jobs > 1024) {
            throw new UsageError(name + " must be 1 to 1024, got " + jobs);
        }
        return jobs;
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
