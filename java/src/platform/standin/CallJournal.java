package platform.standin;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.UncheckedIOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/**
 * What the stand-ins for the Android system and the sample SDK were asked to do, in order.
 *
 * <p>Each entry reads like the call it stands for, e.g. {@code Activity.finishAffinity()} or
 * {@code PackageManager.getLaunchIntentForPackage(com.example.game)}. Entries are kept in memory for a test in
 * the same process; when the system property {@code standin.journal} names a file, each entry is also appended
 * to it as one line, written out before the call goes on, so a test that outlives the process (a restart) can
 * read it.
 *
 * <p>A test can make one call fail: after {@link #failOn}{@code ("Activity.startActivity")} every later call of
 * it is recorded and then answered with an {@link IllegalStateException}.
 *
 * <p>Thread safe.
 */
public final class CallJournal {
    private static final List<String> entries = new ArrayList<>();
    private static String failingCall = "";

    private CallJournal() {}

    /** Records a call; throws the injected failure when the call is the one chosen by {@link #failOn}. */
    public static synchronized void record(String entry) {
        entries.add(entry);
        String file = System.getProperty("standin.journal");
        if (file != null && !file.isEmpty()) append(file, entry);
        String call = entry.contains("(") ? entry.substring(0, entry.indexOf('(')) : entry;
        if (!failingCall.isEmpty() && call.equals(failingCall)) {
            throw new IllegalStateException("injected failure in " + call);
        }
    }

    /** The entries so far, one a line. */
    public static synchronized String dump() {
        return String.join("\n", entries);
    }

    public static synchronized void clear() {
        entries.clear();
    }

    /** Makes every later call of {@code call} (e.g. "Process.myPid") fail; the empty text ends that. */
    public static synchronized void failOn(String call) {
        failingCall = call == null ? "" : call;
    }

    private static void append(String file, String entry) {
        try (Writer writer = new OutputStreamWriter(new FileOutputStream(file, true), StandardCharsets.UTF_8)) {
            writer.write(entry);
            writer.write('\n');
        } catch (IOException e) {
            throw new UncheckedIOException("cannot write the call journal " + file, e);
        }
    }
}
