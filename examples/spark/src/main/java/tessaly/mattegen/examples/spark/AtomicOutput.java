package tessaly.mattegen.examples.spark;

import java.io.IOException;
import org.apache.hadoop.fs.FSDataOutputStream;
import org.apache.hadoop.fs.FileStatus;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;

/**
 * Writes a task's output so that the final name only ever holds a complete file: the bytes go
 * to a hidden part file beside it, named after the task attempt, which is then renamed over the
 * final name. A task killed half-way (a lost executor, a killed worker) leaves at most a part
 * file, which {@link #removeLeftovers} clears once the job has succeeded; a task run again, or
 * a job run again over the same directory, replaces the file with identical bytes.
 */
final class AtomicOutput {
    private static final String PART_SUFFIX = ".part";

    private AtomicOutput() {}

    /**
     * Puts {@code bytes} under {@code dir/name}.
     *
     * @param fs the file system of {@code dir}
     * @param dir the output directory
     * @param name the final file name
     * @param attempt a name for this task attempt, unique in the job
     * @param bytes the whole file
     * @throws IOException when the file cannot be written or renamed
     */
    static void write(FileSystem fs, Path dir, String name, String attempt, byte[] bytes) throws IOException {
        Path part = new Path(dir, "." + name + "." + attempt + PART_SUFFIX);
        Path target = new Path(dir, name);
        try (FSDataOutputStream out = fs.create(part, true)) {
            out.write(bytes);
        }
        // A local or POSIX-like file system replaces the target in one step. HDFS refuses to
        // rename onto an existing file; there the old complete file is removed first, so a
        // reader may briefly find no file, but never a partial one.
        if (!fs.rename(part, target)) {
            fs.delete(target, false);
            if (!fs.rename(part, target)) {
                fs.delete(part, false);
                throw new IOException("cannot rename " + part + " to " + target);
            }
        }
    }

    /**
     * Removes the part files that killed task attempts left behind. Call it only when no task
     * of the job can still be writing.
     *
     * @param fs the file system of {@code dir}
     * @param dir the output directory
     * @return how many were removed
     * @throws IOException when the directory cannot be listed or a file removed
     */
    static int removeLeftovers(FileSystem fs, Path dir) throws IOException {
        int removed = 0;
        for (FileStatus status : fs.listStatus(dir)) {
            String name = status.getPath().getName();
            if (status.isFile() && name.startsWith(".") && name.endsWith(PART_SUFFIX)) {
                fs.delete(status.getPath(), false);
                removed++;
            }
        }
        return removed;
    }
}
