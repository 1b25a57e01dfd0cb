package android.content.pm;

import android.content.Intent;
import platform.standin.CallJournal;
import platform.standin.SystemStandIn;

/** Stand-in for Android's package manager, which knows the one installed app (see {@link SystemStandIn}). */
public class PackageManager {
    /** The intent that starts the package's launch activity, or null when no such package is installed. */
    public Intent getLaunchIntentForPackage(String packageName) {
        CallJournal.record("PackageManager.getLaunchIntentForPackage(" + packageName + ")");
        return resolveLaunchIntent(packageName);
    }

    /** The same lookup without a journal entry, for the system's own launch. */
    public Intent resolveLaunchIntent(String packageName) {
        String activity = SystemStandIn.launchActivity();
        if (packageName == null || !packageName.equals(SystemStandIn.installedPackage()) || activity.isEmpty()) {
            return null;
        }
        return new Intent().setClassName(packageName, activity);
    }
}
