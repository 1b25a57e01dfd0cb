package android.content;

/** Stand-in for Android's intent: only the explicit component a launch intent names. */
public class Intent {
    private ComponentName component;

    public Intent setClassName(String packageName, String className) {
        component = new ComponentName(packageName, className);
        return this;
    }

    public ComponentName getComponent() {
        return component;
    }

    public String getPackage() {
        return component == null ? null : component.getPackageName();
    }

    @Override
    public String toString() {
        return component == null ? "Intent { }" : "Intent { cmp=" + component.flattenToShortString() + " }";
    }
}
