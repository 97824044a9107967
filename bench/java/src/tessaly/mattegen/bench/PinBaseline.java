package tessaly.mattegen.bench;

/** A native call that only pins three arrays and releases them: the floor of any blur call. */
final class PinBaseline {
    static {
        System.loadLibrary("mattegen_bench_jni");
    }

    private PinBaseline() {}

    static native int pinThree(int[] a, int[] b, int[] c);
}
