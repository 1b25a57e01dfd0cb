package android.os;

import platform.standin.CallJournal;
import platform.standin.SystemStandIn;

/** Stand-in for Android's process tools: the own process id, and killing the own process. */
public class Process {
    public static int myPid() {
        CallJournal.record("Process.myPid()");
        return ownPid();
    }

    /**
     * Kills the process {@code pid}. For the own process this ends it at once, without shutdown hooks, with the
     * status {@link SystemStandIn#KilledStatus}, unless {@link SystemStandIn#observeKill} is set. Other processes
     * are left alone: an app may not kill them.
     */
    public static void killProcess(int pid) {
        CallJournal.record("Process.killProcess(" + pid + ")");
        if (pid == ownPid() && !SystemStandIn.observeKill) {
            Runtime.getRuntime().halt(SystemStandIn.KilledStatus);
        }
    }

    private static int ownPid() {
        return (int) ProcessHandle.current().pid();
    }
}
