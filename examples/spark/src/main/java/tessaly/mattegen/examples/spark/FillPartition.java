package tessaly.mattegen.examples.spark;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import javax.imageio.ImageIO;
import org.apache.hadoop.conf.Configuration;
import org.apache.hadoop.fs.FSDataInputStream;
import org.apache.hadoop.fs.FileSystem;
import org.apache.hadoop.fs.Path;
import org.apache.spark.SparkEnv;
import org.apache.spark.TaskContext;
import org.apache.spark.api.java.function.FlatMapFunction;
import org.apache.spark.broadcast.Broadcast;
import tessaly.mattegen.filters.BlurWorkspace;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.NativeLibrary;
import tessaly.mattegen.gpgpu.StreamSettings;

/**
 * Fills the frames of one partition on an executor. The filter comes from the driver in a
 * broadcast, so each executor JVM deserialises it once and its task threads share it (a
 * {@link KeyFillBlur} is immutable and thread-safe); the scratch arrays belong to the task, one
 * {@link BlurWorkspace} for all frames of the partition.
 */
final class FillPartition implements FlatMapFunction<Iterator<String>, FrameReport> {
    private static final long serialVersionUID = 1L;

    private final Broadcast<KeyFillBlur> blur;
    private final String inputDirectory;
    private final String outputDirectory;

    FillPartition(Broadcast<KeyFillBlur> blur, Path inputDirectory, Path outputDirectory) {
        this.blur = blur;
        this.inputDirectory = inputDirectory.toString();
        this.outputDirectory = outputDirectory.toString();
    }

    @Override
    public Iterator<FrameReport> call(Iterator<String> frames) throws IOException {
        KeyFillBlur filter = blur.value();
        BlurWorkspace workspace = new BlurWorkspace();
        Configuration conf = new Configuration();
        Path in = new Path(inputDirectory);
        Path out = new Path(outputDirectory);
        FileSystem inFs = in.getFileSystem(conf);
        FileSystem outFs = out.getFileSystem(conf);
        outFs.setWriteChecksum(false);
        TaskContext task = TaskContext.get();
        String attempt = "attempt-" + task.taskAttemptId();
        String runtime = StreamSettings.describe();
        String library = NativeLibrary.loadedFrom();
        long pid = ProcessHandle.current().pid();
        String executor = SparkEnv.get().executorId();
        String thread = Thread.currentThread().getName();

        List<String> names = new ArrayList<>();
        List<long[]> times = new ArrayList<>();
        List<String> errors = new ArrayList<>();
        while (frames.hasNext()) {
            String name = frames.next();
            long[] t = new long[7];
            String error = "";
            try {
                fillOne(filter, workspace, inFs, new Path(in, name), outFs, out, attempt, t);
            } catch (IOException | RuntimeException e) {
                // One frame that cannot be read, decoded, filled or written is reported by name;
                // the others still go through, and the driver says the job failed.
                error = String.valueOf(e).replaceAll("\\s+", " ");
            }
            names.add(name);
            times.add(t);
            errors.add(error);
        }
        String ran = StreamSettings.whatRan();
        List<FrameReport> reports = new ArrayList<>();
        for (int i = 0; i < names.size(); i++) {
            long[] t = times.get(i);
            reports.add(new FrameReport(names.get(i), executor, pid, thread, task.attemptNumber(), t[0], t[1], t[2],
                    t[3], t[4], t[5], t[6], runtime, ran, library, errors.get(i)));
        }
        return reports.iterator();
    }

    /**
     * Reads, fills and writes one frame; {@code t} receives its start and end on this
     * process's clock and the time of each step, in the order of {@link FrameReport}'s fields.
     */
    private static void fillOne(KeyFillBlur filter, BlurWorkspace workspace, FileSystem inFs, Path input,
            FileSystem outFs, Path out, String attempt, long[] t) throws IOException {
        long start = System.nanoTime();
        t[0] = start;
        byte[] bytes = read(inFs, input);
        long read = System.nanoTime();
        BufferedImage src = ImageIO.read(new ByteArrayInputStream(bytes));
        if (src == null) {
            throw new IOException(input.getName() + " is not an image that ImageIO can decode");
        }
        long decoded = System.nanoTime();
        BufferedImage dst = new BufferedImage(src.getWidth(), src.getHeight(), BufferedImage.TYPE_INT_ARGB);
        filter.fill(src, dst, workspace);
        long filled = System.nanoTime();
        ByteArrayOutputStream png = new ByteArrayOutputStream(bytes.length);
        if (!ImageIO.write(dst, "png", png)) {
            throw new IOException("no PNG writer available");
        }
        long encoded = System.nanoTime();
        AtomicOutput.write(outFs, out, input.getName(), attempt, png.toByteArray());
        long written = System.nanoTime();
        t[1] = written;
        t[2] = read - start;
        t[3] = decoded - read;
        t[4] = filled - decoded;
        t[5] = encoded - filled;
        t[6] = written - encoded;
    }

    private static byte[] read(FileSystem fs, Path path) throws IOException {
        long length = fs.getFileStatus(path).getLen();
        if (length > Integer.MAX_VALUE - 8) {
            throw new IOException(path + " is too large for one image");
        }
        byte[] bytes = new byte[(int) length];
        try (FSDataInputStream stream = fs.open(path)) {
            stream.readFully(0, bytes);
        }
        return bytes;
    }
}
