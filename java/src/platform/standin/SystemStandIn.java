package platform.standin;

import android.app.Activity;
import android.content.Intent;
import android.content.pm.PackageManager;
import java.lang.reflect.Method;

/**
 * The part of the Android system that the stand-ins need on a desktop: the one installed app and the launch of
 * its launch activity.
 *
 * <p>The installed app is named by the system properties {@code standin.package} (its application id) and
 * {@code standin.launchActivity} (the class of its launch activity). {@link #launch} does what Android does when
 * the user opens the app: it creates the launch activity, whose creation makes it the player's current activity.
 *
 * <p>{@code android.os.Process.killProcess} of the own process really ends the process, the way Android kills
 * it; with {@link #observeKill} set (or the system property {@code standin.observeKill=true}) it only records
 * the request, so a test in the same process can look at it.
 */
public final class SystemStandIn {
    /** The exit status of a process killed through {@code android.os.Process.killProcess}: a shell's 128 + SIGKILL. */
    public static final int KilledStatus = 137;

    public static volatile boolean observeKill = Boolean.getBoolean("standin.observeKill");

    private SystemStandIn() {}

    public static String installedPackage() {
        return System.getProperty("standin.package", "");
    }

    public static String launchActivity() {
        return System.getProperty("standin.launchActivity", "");
    }

    /** Creates the installed app's launch activity and returns it. */
    public static Activity launch() throws ReflectiveOperationException {
        Intent intent = new PackageManager().resolveLaunchIntent(installedPackage());
        if (intent == null) {
            throw new IllegalStateException("no launch activity is installed for '" + installedPackage() + "'");
        }
        Activity activity = (Activity) Class.forName(intent.getComponent().getClassName())
                .getDeclaredConstructor().newInstance();
        Method onCreate = Activity.class.getDeclaredMethod("onCreate");
        onCreate.setAccessible(true);
        onCreate.invoke(activity);
        return activity;
    }

    public static void setObserveKill(int observe) {
        observeKill = observe != 0;
    }
}
