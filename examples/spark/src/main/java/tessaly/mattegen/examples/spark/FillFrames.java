package tessaly.mattegen.examples.spark;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;
import org.apache.spark.SparkConf;
import org.apache.spark.api.java.JavaSparkContext;
import org.apache.spark.broadcast.Broadcast;
import tessaly.mattegen.filters.KeyFillBlur;

/**
 * A Spark job that fills the hole of every keyed PNG of a directory (or of a frame pattern) on
 * the cluster's executors, and writes the results under the same names to an output directory.
 *
 * <pre>
 * spark-submit --class tessaly.mattegen.examples.spark.FillFrames --jars mattegen.jar \
 *     mattegen-spark-fill.jar --input shot/ --output filled/ --radius 12
 * </pre>
 *
 * <p>The filter is built once, on the driver, from the arguments, and reaches the executors in
 * a broadcast. A frame that cannot be read, decoded, filled or written is named on the error
 * stream and the others are still written. Exit codes: 0 done, 2 bad arguments, 1 some frames
 * failed or the job did.
 */
public final class FillFrames {
    private FillFrames() {}

    /**
     * Runs the job.
     *
     * @param args see {@link JobArguments#USAGE}
     * @throws Exception when the job fails
     */
    public static void main(String[] args) throws Exception {
        JobArguments arguments;
        KeyFillBlur filter;
        try {
            arguments = JobArguments.parse(args);
            filter = arguments.filter();
        } catch (IllegalArgumentException e) {
            System.err.println("FillFrames: " + e.getMessage());
            System.err.print(JobArguments.USAGE);
            System.exit(2);
            return;
        }
        SparkConf conf = new SparkConf().setAppName("mattegen fill " + arguments.input);
        if (arguments.backend != null) {
            // The runtime reads its settings once per JVM, when the library loads: the
            // executors' environment is the one place the driver can set them for.
            conf.setExecutorEnv("BROOK_BACKEND", arguments.backend);
        }
        int failed;
        try (JavaSparkContext sc = new JavaSparkContext(conf)) {
            failed = run(sc, arguments, filter, System.out, System.err);
        }
        if (failed > 0) {
            System.exit(1);
        }
    }

    /** Runs the job; returns how many frames could not be filled, each named on {@code err}. */
    static int run(JavaSparkContext sc, JobArguments arguments, KeyFillBlur filter, PrintStream log,
            PrintStream err) throws IOException {
        FileSystem inFs = new Path(arguments.input).getFileSystem(sc.hadoopConfiguration());
        FileSystem outFs = new Path(arguments.output).getFileSystem(sc.hadoopConfiguration());
        // Executors run in directories of their own: give them paths that do not depend on it.
        Path input = inFs.makeQualified(new Path(arguments.input));
        Path output = outFs.makeQualified(new Path(arguments.output));
        FrameInputs frames = FrameInputs.list(inFs, input);
        outFs.mkdirs(output);

        int partitions = arguments.partitions > 0 ? arguments.partitions
                : Math.min(frames.names().size(), 4 * sc.defaultParallelism());
        Broadcast<KeyFillBlur> shared = sc.broadcast(filter);
        long start = System.nanoTime();
        List<FrameReport> reports = sc.parallelize(frames.names(), partitions)
                .mapPartitions(new FillPartition(shared, frames.directory(), output))
                .collect();
        double seconds = (System.nanoTime() - start) / 1e9;
        int leftovers = AtomicOutput.removeLeftovers(outFs, output);

        long executors = reports.stream().map(FrameReport::executorId).distinct().count();
        long written = reports.stream().filter(FrameReport::written).count();
        log.printf(Locale.ROOT, "filled %d frames of %s into %s on %d executors in %.2f s (%.1f frames/s)%s%n",
                written, input, output, executors, seconds, written / seconds,
                leftovers > 0 ? "; removed " + leftovers + " part files of lost tasks" : "");
        log.println("filter " + filter);
        if (arguments.report != null) {
            List<String> lines = new ArrayList<>();
            lines.add(FrameReport.TSV_HEADER);
            reports.forEach(r -> lines.add(r.tsvLine()));
            Files.write(Paths.get(arguments.report), lines, StandardCharsets.UTF_8);
        }
        List<FrameReport> failures = reports.stream().filter(r -> !r.written()).toList();
        for (FrameReport f : failures) {
            err.println("FillFrames: " + f.frame() + " was not filled: " + f.error());
        }
        if (!failures.isEmpty()) {
            err.println("FillFrames: " + failures.size() + " of " + reports.size() + " frames failed");
        }
        return failures.size();
    }
}
