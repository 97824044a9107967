/** Prints the JVM options that Spark's launcher gives every Spark JVM on this Java. */
public class SparkModuleOptions {
    public static void main(String[] args) {
        System.out.println(org.apache.spark.launcher.JavaModuleOptions.defaultModuleOptions());
    }
}
