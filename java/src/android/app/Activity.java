package android.app;

import android.content.Intent;
import android.content.pm.PackageManager;
import java.util.Objects;
import platform.standin.CallJournal;
import platform.standin.SystemStandIn;

/** Stand-in for Android's activity: the methods the app calls, each recorded in the {@link CallJournal}. */
public class Activity {
    private volatile boolean finished;

    /** Called once when the system creates the activity. */
    protected void onCreate() {}

    public String getPackageName() {
        return SystemStandIn.installedPackage();
    }

    public PackageManager getPackageManager() {
        CallJournal.record("Activity.getPackageManager()");
        return new PackageManager();
    }

    /** Finishes this activity and those below it of the same task. */
    public void finishAffinity() {
        CallJournal.record("Activity.finishAffinity()");
        finished = true;
    }

    /**
     * Asks the system to start an activity. The stand-in records the request; starting it again after the
     * process ends is up to whoever runs the player (a test, the demo), as Android would.
     */
    public void startActivity(Intent intent) {
        CallJournal.record("Activity.startActivity(" + intent + ")");
        Objects.requireNonNull(intent, "startActivity needs an intent");
    }

    public boolean isFinishing() {
        return finished;
    }
}
