package tessaly.mattegen.examples.spark;

import java.util.Arrays;
import java.util.Locale;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.filters.Region;

/**
 * The job's command line: where the frames are, where the results go, and the filter's
 * settings, which make one {@link KeyFillBlur} on the driver.
 */
final class JobArguments {
    static final String USAGE = String.join("\n",
            "Usage: FillFrames --input DIR|DIR/frame_%04d.png --output DIR [options]",
            "  --radius N            blur radius 0..100 (default 8), Gaussian weights",
            "  --sigma S             the Gaussian's standard deviation (default max(0.5, radius/2))",
            "  --weights 1,4,6,4,1   hand-written weights instead",
            "  --mix PERMILLE        share of the blurred colour against the fill colour (default 1000)",
            "  --fill AARRGGBB|default  a fixed fill colour (alpha 00), or each frame's mean colour",
            "                        near its hole (default)",
            "  --region T,L,B,R|whole   rows T..B-1, columns L..R-1 of every frame (default whole)",
            "  --backend cpu|cal     the executors' stream runtime backend (as BROOK_BACKEND in",
            "                        their environment; -Dbrook.backend in their JVM options wins)",
            "  --partitions N        how many tasks share the frames (default: 4 per core)",
            "  --report FILE         write one line per frame (where and how long) to FILE on the driver",
            "");

    String input;
    String output;
    String backend;
    String report;
    int partitions;
    private final KeyFillBlur.Builder settings = KeyFillBlur.builder();

    private JobArguments() {}

    /**
     * Reads the command line.
     *
     * @param args the job's arguments
     * @return the settings
     * @throws IllegalArgumentException naming the option at fault
     */
    static JobArguments parse(String[] args) {
        JobArguments a = new JobArguments();
        for (int i = 0; i < args.length; i++) {
            String option = args[i];
            if (i + 1 >= args.length) {
                throw new IllegalArgumentException(option + " needs a value");
            }
            String value = args[++i];
            try {
                a.set(option, value);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException(option + " " + value + " is not a number", e);
            }
        }
        if (a.input == null || a.output == null) {
            throw new IllegalArgumentException("--input and --output are required");
        }
        return a;
    }

    private void set(String option, String value) {
        switch (option) {
            case "--input" -> input = value;
            case "--output" -> output = value;
            case "--radius" -> settings.radius(Integer.parseInt(value));
            case "--sigma" -> settings.sigma(Double.parseDouble(value));
            case "--weights" -> settings.weights(Arrays.stream(value.split(",")).map(String::trim)
                    .mapToInt(Integer::parseInt).toArray());
            case "--mix" -> settings.mix(Integer.parseInt(value));
            case "--fill" -> {
                if (value.equals("default")) {
                    settings.meanFillColor();
                } else {
                    settings.fillColor(Integer.parseUnsignedInt(value, 16));
                }
            }
            case "--region" -> {
                if (value.equals("whole")) {
                    settings.wholeImage();
                } else {
                    int[] b = Arrays.stream(value.split(",")).map(String::trim).mapToInt(Integer::parseInt).toArray();
                    if (b.length != 4) {
                        throw new IllegalArgumentException("--region needs T,L,B,R or whole, not " + value);
                    }
                    settings.region(Region.of(b[0], b[1], b[2], b[3]));
                }
            }
            case "--backend" -> {
                String b = value.toLowerCase(Locale.ROOT);
                if (!b.equals("cpu") && !b.equals("cal")) {
                    throw new IllegalArgumentException("--backend must be cpu or cal, not " + value);
                }
                backend = b;
            }
            case "--partitions" -> {
                partitions = Integer.parseInt(value);
                if (partitions < 1) {
                    throw new IllegalArgumentException("--partitions must be at least 1");
                }
            }
            case "--report" -> report = value;
            default -> throw new IllegalArgumentException("unknown option " + option);
        }
    }

    /**
     * The filter these settings make.
     *
     * @return a new filter
     */
    KeyFillBlur filter() {
        return settings.build();
    }
}
