package tessaly.mattegen.gpgpu;

/**
 * The native stream runtime's settings as Java system properties. Each property, when set,
 * wins over the environment variable of the same setting ({@code BROOK_BACKEND},
 * {@code BROOK_MAX_ROW_LENGTH}, {@code BROOK_CAL_JIT}, {@code BROOK_CAL_DEVICE},
 * {@code BROOK_CAL_KERNEL_FORM}). The
 * runtime reads them once, on the first native call of the process; properties set later
 * change nothing.
 */
public final class StreamSettings {
    /** Which backend runs kernels: {@code cpu} (default) or {@code cal}. */
    public static final String BACKEND = "brook.backend";
    /** Longest buffer row of the {@code cal} backend, in elements (default 8192). */
    public static final String MAX_ROW_LENGTH = "brook.maxRowLength";
    /**
     * {@code 0} turns off compiling the {@code cal} backend's pass programs to native code,
     * {@code 1} (default) leaves it on; any other value fails runs with code 7.
     */
    public static final String COMPILER = "brook.cal.jit";
    /**
     * Where the {@code cal} backend runs its pass programs: {@code auto} (default: an OpenCL
     * GPU when there is one, else compiled native code), {@code opencl}, {@code compiled} or
     * {@code interpreter}.
     */
    public static final String DEVICE = "brook.cal.device";
    /**
     * The form of the kernels made for an OpenCL device: {@code auto} (default: one element
     * per work-item on a GPU, a group of lanes in lock step on a CPU device), {@code element}
     * or {@code lanes}. A forced form is kept to: where it does not build, runs fail.
     */
    public static final String KERNEL_FORM = "brook.cal.kernelForm";

    private StreamSettings() {}

    /**
     * Settles the settings, if no native call has yet, and describes what they chose, for
     * example {@code "backend cal, OpenCL device cpu (Portable Computing Language), lane-group
     * form"} or {@code "backend cpu"}, followed by each of the {@link #problems()} in
     * brackets, for example
     * {@code backend gpu [error: unknown backend "gpu" in brook.backend; use "cpu" or "cal"]}.
     * What then ran is {@link #whatRan()}. Loads the native library first.
     *
     * @return the backend, for {@code cal} what runs its pass programs, and what is wrong
     */
    public static String describe() {
        NativeLibrary.load();
        StringBuilder text = new StringBuilder(describeRuntime());
        for (String problem : problems()) {
            text.append(" [").append(problem).append(']');
        }
        return text.toString();
    }

    /**
     * What is wrong with the settings, one line each, naming each setting as it was given (the
     * property, or the environment variable when no property was set): {@code "error: ..."}
     * for a value that makes runs fail with code 7, {@code "warning: ..."} for one that has no
     * effect, such as {@code brook.cal.device} or a bad {@code brook.cal.jit} while the backend
     * is {@code cpu}. Settles the settings as {@link #describe()} does; loads the native
     * library first.
     *
     * @return the problems, none when every setting is good
     */
    public static java.util.List<String> problems() {
        NativeLibrary.load();
        String lines = settingProblems();
        return lines.isEmpty() ? java.util.List.of() : java.util.List.of(lines.split("\n"));
    }

    /**
     * What the {@code cal} backend's pass programs have really run on so far in this process,
     * pass by pass: the engine (the OpenCL device and its kernel form, compiled native code or
     * the IL interpreter), how many runs, and each fallback from the engine the settings chose
     * with the first line of its reason. For example {@code
     * "atiGaussianBlur_kernel1_cal_desc_tech0_pass0 on the IL interpreter (1 run), fell back
     * from compiled native code in 1 run: it does not compile: ..."}; passes are joined by
     * {@code "; "}. Empty when no pass program has run (always so on the {@code cpu} backend).
     * Loads the native library first.
     *
     * @return what ran, or an empty string
     */
    public static String whatRan() {
        NativeLibrary.load();
        return describeWhatRan();
    }

    private static native String describeRuntime();

    private static native String settingProblems();

    private static native String describeWhatRan();
}
