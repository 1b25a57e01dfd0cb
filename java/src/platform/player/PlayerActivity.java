package platform.player;

import android.app.Activity;

/** The activity the engine runs in; an app's launch activity extends it. */
public class PlayerActivity extends Activity {
    @Override
    protected void onCreate() {
        super.onCreate();
        Player.currentActivity = this;
    }
}
