import java.net.HttpURLConnection;
import java.net.URL;

/**
 * Exits 0 when this JVM can fetch from Maven Central over HTTPS, as Maven itself would
 * (the same Java, the same trust store); else prints why and exits 1.
 */
public class MavenCentralReachable {
    public static void main(String[] args) {
        String address = args.length > 0 ? args[0] : "https://repo.maven.apache.org/maven2/org/apache/maven/plugins/maven-metadata.xml";
        try {
            HttpURLConnection c = (HttpURLConnection) new URL(address).openConnection();
            c.setConnectTimeout(15_000);
            c.setReadTimeout(15_000);
            int status = c.getResponseCode();
            if (status != 200) {
                System.out.println(address + " answered HTTP " + status);
                System.exit(1);
            }
        } catch (Exception e) {
            System.out.println(address + ": " + e);
            System.exit(1);
        }
    }
}
