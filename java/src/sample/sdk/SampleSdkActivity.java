package sample.sdk;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import platform.player.Player;
import platform.player.PlayerActivity;
import platform.standin.CallJournal;

/**
 * A sample publisher SDK, built into the app's launch activity as such SDKs are.
 *
 * <p>Each of its twelve methods records its call in the {@link CallJournal} and returns at once; the methods
 * that have an answer send it later from the SDK's own thread, as a message to the scene object
 * "PlixSdkBridgeCallback". The answers are plain samples of the records the game parses. Which answers were
 * sent, and from which thread, is kept apart from the journal (the SDK thread runs alongside the caller):
 * see {@link #answers}. {@link #awaitIdle} waits until every answer asked for so far has been sent.
 *
 * <p>{@link #setLoginFails} makes logins fail, so the failure callback can be tried.
 */
public class SampleSdkActivity extends PlayerActivity {
    private static final String CallbackObject = "PlixSdkBridgeCallback";
    private static final Pattern OrderNumber = Pattern.compile("\"cpOrderSn\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");

    private static final ExecutorService sdkThread = Executors.newSingleThreadExecutor(task -> {
        Thread thread = new Thread(task, "sample-sdk");
        thread.setDaemon(true);
        return thread;
    });
    private static final List<String> answers = new ArrayList<>();
    private static volatile boolean loginFails;

    public void init(String gameVersion) {
        CallJournal.record("SampleSdk.init(" + gameVersion + ")");
        answer("InitCallback", "");
    }

    public void login() {
        CallJournal.record("SampleSdk.login()");
        if (loginFails) {
            answer("LoginFailCallback", "login cancelled by the player");
        } else {
            answer("LoginSuccessCallback", "{\"code\":0,\"msg\":\"login ok\",\"uid\":\"10001\",\"gender\":\"0\","
                    + "\"sdk_token\":\"sample-token-10001\",\"custom\":\"\",\"user_name\":\"player10001\","
                    + "\"game\":\"sample\",\"channel\":\"desktop\",\"source_id\":\"0\",\"real_name_stat\":1,"
                    + "\"loginResultString\":\"ok\"}");
        }
    }

    public void submitRoleInfo(String json) {
        CallJournal.record("SampleSdk.submitRoleInfo(" + json + ")");
    }

    public void pay(String json) {
        CallJournal.record("SampleSdk.pay(" + json + ")");
        Matcher order = OrderNumber.matcher(json == null ? "" : json);
        String orderNumber = order.find() ? order.group(1) : "";
        answer("PayCallback", "{\"code\":0,\"msg\":\"paid\",\"order\":{\"cpOrderSn\":\"" + orderNumber
                + "\",\"checkPay\":true}}");
    }

    public void logout() {
        CallJournal.record("SampleSdk.logout()");
        answer("LogoutCallback", "");
    }

    public void checkChat(String msg) {
        CallJournal.record("SampleSdk.checkChat(" + msg + ")");
        answer("CheckChatCallback", "{\"code\":0,\"msg\":\"checked\",\"d\":{\"suggest\":\"pass\",\"label\":0,"
                + "\"risky_word\":\"\"}}");
    }

    public void checkIdAuth() {
        CallJournal.record("SampleSdk.checkIdAuth()");
    }

    public void initAd() {
        CallJournal.record("SampleSdk.initAd()");
    }

    public void loadAd() {
        CallJournal.record("SampleSdk.loadAd()");
        answer("LoadAdCallback", "{\"code\":0,\"msg\":\"loaded\"}");
    }

    public void showAd(String buttonKey) {
        CallJournal.record("SampleSdk.showAd(" + buttonKey + ")");
        answer("ShowAdCallback", "{\"code\":0,\"canReward\":1}");
    }

    public void exit() {
        CallJournal.record("SampleSdk.exit()");
    }

    public void install(String path) {
        CallJournal.record("SampleSdk.install(" + path + ")");
    }

    /** The answers sent so far, one a line: "<callback> from <thread>", or "<callback> failed: <error>". */
    public static String answers() {
        synchronized (answers) {
            return String.join("\n", answers);
        }
    }

    public static void clearAnswers() {
        synchronized (answers) {
            answers.clear();
        }
    }

    /** Returns when every answer asked for before this call has been sent. */
    public static void awaitIdle() throws InterruptedException, ExecutionException {
        sdkThread.submit(() -> {}).get();
    }

    public static void setLoginFails(int fails) {
        loginFails = fails != 0;
    }

    private static void answer(String callback, String text) {
        sdkThread.execute(() -> {
            String sent = callback + " from " + Thread.currentThread().getName();
            try {
                Player.sendMessage(CallbackObject, callback, text);
            } catch (RuntimeException e) {
                sent = callback + " failed: " + e;
            }
            synchronized (answers) {
                answers.add(sent);
            }
        });
    }
}
