package platform.player;

import android.app.Activity;

/**
 * The engine's player class: what native code reaches on the Java side.
 *
 * <p>{@link #currentActivity} is the app's activity in the foreground, set by {@link PlayerActivity} when it is
 * created. {@link #sendMessage} hands a message to a component method of a named scene object; the engine
 * queues it and delivers it on its main thread in the next frame, so any thread may call it.
 */
public final class Player {
    /** The current activity, or null before the first activity was created. */
    public static volatile Activity currentActivity;

    private Player() {}

    /**
     * Sends {@code text} to the method {@code method} of the scene object named {@code object}.
     *
     * @throws IllegalStateException when no engine takes messages
     * @throws NullPointerException when {@code object} or {@code method} is null
     */
    public static native void sendMessage(String object, String method, String text);
}
