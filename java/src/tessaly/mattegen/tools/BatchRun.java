package tessaly.mattegen.tools;

import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.atomic.AtomicInteger;
import tessaly.mattegen.filters.BlurWorkspace;
import tessaly.mattegen.filters.KeyFillBlur;
import tessaly.mattegen.gpgpu.ATIStreamException;

/**
 * A whole shot in one run: every frame read, filled and written to the output directory under
 * its own name, several frames at once with one filter shared by all and one workspace per
 * worker thread. A frame that fails is reported by name and the others still finish.
 */
final class BatchRun {
    private final KeyFillBlur settings;
    private final boolean raw;
    private final Progress progress;
    private final ThreadLocal<BlurWorkspace> workspaces = ThreadLocal.withInitial(BlurWorkspace::new);

    private BatchRun(KeyFillBlur settings, boolean raw, Progress progress) {
        this.settings = settings;
        this.raw = raw;
        this.progress = progress;
    }

    /** The output of each input: the same name in the output directory. */
    static List<Path> outputs(List<Path> inputs, Path outputDir) {
        List<Path> outputs = new ArrayList<>(inputs.size());
        for (Path input : inputs) {
            outputs.add(outputDir.resolve(input.getFileName()));
        }
        return outputs;
    }

    /**
     * Runs the frames and prints the summary (unless quiet).
     *
     * @return the names and reasons of the frames that failed, in the order of the frames
     */
    static List<String> run(List<Path> inputs, List<Path> outputs, KeyFillBlur settings, boolean raw, int jobs,
            Progress.Mode mode, PrintStream out, PrintStream err) {
        long start = System.nanoTime();
        List<String> failures = new ArrayList<>();
        int threads = Math.max(1, Math.min(jobs, inputs.size()));
        ExecutorService pool = Executors.newFixedThreadPool(threads, workerThreads());
        try (Progress progress = new Progress(err, mode, inputs.size())) {
            BatchRun batch = new BatchRun(settings, raw, progress);
            List<Future<String>> results = new ArrayList<>(inputs.size());
            for (int i = 0; i < inputs.size(); i++) {
                Path input = inputs.get(i);
                Path output = outputs.get(i);
                results.add(pool.submit(() -> batch.frame(input, output)));
            }
            for (Future<String> result : results) {
                String failure = waitFor(result);
                if (failure != null) {
                    failures.add(failure);
                }
            }
        } finally {
            pool.shutdownNow();
        }
        if (mode != Progress.Mode.QUIET) {
            double seconds = (System.nanoTime() - start) / 1e9;
            int written = inputs.size() - failures.size();
            out.println(String.format(Locale.ROOT, "wrote %d of %d frames in %.1f s (%.1f frames/s, %d at once)",
                    written, inputs.size(), seconds, written / Math.max(seconds, 1e-9), threads)
                    + (failures.isEmpty() ? "" : "; " + failures.size() + " failed"));
        }
        return failures;
    }

    /** One frame; returns null when it was written, else "name: reason", which it has printed. */
    private String frame(Path input, Path output) {
        String failure;
        try {
            FrameFill filled = FrameFill.run(PngFiles.read(input), settings, raw, workspaces.get());
            PngFiles.write(filled.result, output);
            failure = null;
        } catch (UsageError | IllegalArgumentException e) {
            failure = BlurDemo.oneLine(e.getMessage());
        } catch (ATIStreamException e) {
            failure = "the native blur failed with code " + e.getCode() + " at check " + e.getLine() + " ("
                    + e.getFile() + "): " + BlurDemo.oneLine(e.getMessage());
        } catch (OutOfMemoryError e) {
            failure = "out of memory (fewer frames at once, with --jobs, need less)";
        } catch (RuntimeException e) {
            failure = "failed: " + BlurDemo.oneLine(String.valueOf(e));
        }
        progress.frameDone();
        if (failure != null) {
            // Every failure names its frame, once.
            if (!failure.contains(input.toString())) {
                failure = input + ": " + failure;
            }
            progress.message(BlurDemo.PROGRAM + ": " + failure);
        }
        return failure;
    }

    private static String waitFor(Future<String> result) {
        boolean interrupted = false;
        try {
            while (true) {
                try {
                    return result.get();
                } catch (InterruptedException e) {
                    interrupted = true;
                } catch (java.util.concurrent.ExecutionException e) {
                    // frame() catches what a frame can throw; an Error is all that is left.
                    return "failed: " + BlurDemo.oneLine(String.valueOf(e.getCause()));
                }
            }
        } finally {
            if (interrupted) {
                Thread.currentThread().interrupt();
            }
        }
    }

    private static ThreadFactory workerThreads() {
        AtomicInteger count = new AtomicInteger();
        return task -> {
            Thread thread = new Thread(task, "mattegen-frame-" + count.incrementAndGet());
            thread.setDaemon(true);
            return thread;
        };
    }
}
