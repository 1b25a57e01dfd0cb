package android.content;

/** Stand-in for Android's component name: an app's package and one of its classes. */
public final class ComponentName {
    private final String packageName;
    private final String className;

    public ComponentName(String packageName, String className) {
        this.packageName = packageName;
        this.className = className;
    }

    public String getPackageName() {
        return packageName;
    }

    public String getClassName() {
        return className;
    }

    /** Android's short form: "com.example.game/sample.sdk.SampleSdkActivity". */
    public String flattenToShortString() {
        return packageName + "/" + className;
    }
}
