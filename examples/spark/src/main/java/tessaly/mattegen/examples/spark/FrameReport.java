package tessaly.mattegen.examples.spark;

import java.io.Serializable;

/**
 * What one task did with one frame, sent back to the driver: where it ran (executor, process,
 * thread), when (the executor's monotonic clock, comparable only within one process), how long
 * each step took, and what the native runtime in that process settled on.
 *
 * @param frame the frame's file name
 * @param executorId Spark's id of the executor
 * @param pid the executor JVM's process id
 * @param thread the task thread's name
 * @param attempt the task's attempt number (0 unless Spark ran it again)
 * @param startNanos when the task began the frame, on the executor's {@code System.nanoTime}
 * @param endNanos when the frame's output was in place
 * @param readNanos reading the input file
 * @param decodeNanos decoding the PNG
 * @param fillNanos the fill itself (fill colour, native blur, copies)
 * @param encodeNanos encoding the result as PNG
 * @param writeNanos writing it beside the final name and renaming it
 * @param runtime what {@code StreamSettings.describe()} said in that process
 * @param ran what {@code StreamSettings.whatRan()} said in that process once the task's frames
 *     were filled: the engine each pass program of the {@code cal} backend really ran on
 * @param library where that process loaded the native library from
 * @param error why the frame has no output, in one line; empty when it was written
 */
public record FrameReport(String frame, String executorId, long pid, String thread, int attempt, long startNanos,
        long endNanos, long readNanos, long decodeNanos, long fillNanos, long encodeNanos, long writeNanos,
        String runtime, String ran, String library, String error) implements Serializable {
    private static final long serialVersionUID = 1L;

    /** The columns of {@link #tsvLine()}, tab-separated. */
    public static final String TSV_HEADER = String.join("\t", "frame", "executor", "pid", "thread", "attempt",
            "start_ns", "end_ns", "read_ns", "decode_ns", "fill_ns", "encode_ns", "write_ns", "runtime", "ran", "library", "error");

    /**
     * Whether the frame was written.
     *
     * @return {@code true} when {@link #error} is empty
     */
    public boolean written() {
        return error.isEmpty();
    }

    /**
     * One line of the job's report.
     *
     * @return the fields in the order of {@link #TSV_HEADER}, tab-separated
     */
    public String tsvLine() {
        return String.join("\t", frame, executorId, Long.toString(pid), thread, Integer.toString(attempt),
                Long.toString(startNanos), Long.toString(endNanos), Long.toString(readNanos),
                Long.toString(decodeNanos), Long.toString(fillNanos), Long.toString(encodeNanos),
                Long.toString(writeNanos), runtime, ran, library, error);
    }
}
