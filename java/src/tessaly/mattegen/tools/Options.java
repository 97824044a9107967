package tessaly.mattegen.tools;

import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import tessaly.mattegen.filters.Region;

/** The parsed command line. */
final class Options {
    private static final List<String> VALUE_OPTIONS = Arrays.asList("--radius", "--sigma", "--weights",
            "--region", "--fill", "--mix", "--backend", "--device", "--compare", "--generate-sample", "--size", "--feather",
            "--output-dir", "--jobs");
    private static final List<String> DEVICES = Arrays.asList("auto", "opencl", "compiled", "interpreter");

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

    static Options parse(String[] args) {
        Options o = new Options();
        Map<String, String> values = new LinkedHashMap<>();
        java.util.Set<String> flags = new java.util.LinkedHashSet<>();
        List<String> positional = new java.util.ArrayList<>();
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            if (arg.equals("--help") || arg.equals("-h")) {
                o.help = true;
                return o;
            }
            if (arg.equals("--raw") || arg.equals("--flatten") || arg.equals("--quiet")) {
                if (!flags.add(arg)) {
                    throw new UsageError(arg + " is given twice");
                }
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
        o.raw = flags.contains("--raw");
        o.flatten = flags.contains("--flatten");
        o.quiet = flags.contains("--quiet");
        if (o.sample != null) {
            for (String name : values.keySet()) {
                if (!name.equals("--generate-sample") && !name.equals("--size") && !name.equals("--feather")) {
                    throw new UsageError(name + " does not apply to --generate-sample");
                }
            }
            for (String flag : flags) {
                if (!flag.equals("--quiet")) {
                    throw new UsageError(flag + " does not apply to --generate-sample");
                }
            }
            if (!positional.isEmpty()) {
                throw new UsageError("--generate-sample takes no input or output file, got " + positional.get(0));
            }
            return o;
        }
        if (o.size != null || o.feather != null) {
            throw new UsageError((o.size != null ? "--size" : "--feather") + " applies only to --generate-sample");
        }
        if (o.outputDir != null) {
            if (positional.isEmpty()) {
                throw new UsageError("--output-dir needs input PNG files, directories or frame patterns");
            }
            if (o.compare != null) {
                throw new UsageError("--compare applies to a run on one input and one output, not to --output-dir");
            }
            o.inputs = positional;
            return o;
        }
        if (o.jobs != null) {
            throw new UsageError("--jobs applies only to runs with --output-dir");
        }
        if (positional.size() != 2) {
            throw new UsageError(positional.size() < 2 ? "needs an input and an output PNG file"
                    : "too many arguments: " + positional.get(2) + " (several inputs need --output-dir DIR)");
        }
        o.input = path(positional.get(0));
        o.output = path(positional.get(1));
        if (java.nio.file.Files.isDirectory(o.input)) {
            throw new UsageError(o.input + " is a directory; to fill every PNG file in it, name the output directory"
                    + " with --output-dir DIR");
        }
        if (o.input.getFileName().toString().contains("%") && !java.nio.file.Files.exists(o.input)) {
            throw new UsageError(o.input + " is a frame pattern; to fill the frames it names, name the output"
                    + " directory with --output-dir DIR");
        }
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
                int[] bounds = integers(name, value, 4, "four comma-separated integers top,left,bottom,right");
                region = Region.of(bounds[0], bounds[1], bounds[2], bounds[3]);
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
            case "--device":
                if (!DEVICES.contains(value)) {
                    throw new UsageError("--device must be auto, opencl, compiled or interpreter, got '" + value
                            + "'");
                }
                device = value;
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
            case "--feather":
                feather = integer(name, value);
                break;
            case "--output-dir":
                outputDir = path(value);
                break;
            case "--jobs":
                jobs = integer(name, value);
                if (jobs < 1 || jobs > 1024) {
                    throw new UsageError("--jobs must be 1 to 1024, got " + jobs);
                }
                break;
            default:
                throw new UsageError("unknown option " + name);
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
