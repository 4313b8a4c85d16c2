package com.velnor.app;

import java.util.ArrayList;
import java.util.List;

/**
 * Stands in for the activity with the channel SDK in it: records every call as one line,
 * method(arguments), and answers some requests through NativeBridge the way the SDK does,
 * some on the calling thread and some later from a thread of its own.
 */
public class RecordingActivity {
    private static final List<String> calls = new ArrayList<>();
    private static final List<Thread> workers = new ArrayList<>();
    private static volatile String listener;

    /** The calls recorded since the last take, one line each, in call order. */
    public static synchronized String takeCalls() {
        String out = String.join("\n", calls);
        calls.clear();
        return out;
    }

    /** Waits until every answer sent from a thread of its own has been sent. */
    public static void awaitAnswers() throws InterruptedException {
        List<Thread> pending;
        synchronized (RecordingActivity.class) {
            pending = new ArrayList<>(workers);
            workers.clear();
        }
        for (Thread t : pending) t.join();
    }

    /** Forgets the calls and the listener, as in a fresh process. */
    public static void reset() throws InterruptedException {
        awaitAnswers();
        takeCalls();
        listener = null;
    }

    public void SDK_SetListener(String objectName) {
        record("SDK_SetListener", objectName);
        listener = objectName;
    }

    public void SDK_Login(String type) {
        record("SDK_Login", type);
        answer("loginCb", "{\"code\":0,\"data\":{\"dvOpenId\":\"u\u65e0\ud83d\ude00\"}}");
    }

    public void SDK_Logout(String gameUserInfoJson) {
        record("SDK_Logout", gameUserInfoJson);
    }

    public void SDK_Exit(String gameUserInfoJson) {
        record("SDK_Exit", gameUserInfoJson);
        answer("exitCb", "{\"code\":0}");
    }

    public void SDK_Pay(String payType, int payMoney, String productName, String productId, String extra,
                        String gameUserInfoJson) {
        record("SDK_Pay", payType, payMoney, productName, productId, extra, gameUserInfoJson);
    }

    public void getGameServerList() {
        record("getGameServerList");
    }

    public void checkSingleOrder() {
        record("checkSingleOrder");
    }

    public void SDK_GameRoleLogin(String gameUserInfoJson) {
        record("SDK_GameRoleLogin", gameUserInfoJson);
    }

    public void SDK_SubmitExtendData(String type, String gameUserInfoJson) {
        record("SDK_SubmitExtendData", type, gameUserInfoJson);
    }

    /** An advert's events come later, from the SDK's own thread. */
    public void showAd(String type, String gamepositionsId) {
        record("showAd", type, gamepositionsId);
        answerLater("showAdCb", "{\"code\":0}", "{\"code\":3}");
    }

    public void jumpLeisureSubject() {
        record("jumpLeisureSubject");
    }

    public void getChannelId() {
        record("getChannelId");
        answer("getChannelIdCb", "{\"code\":0,\"data\":{\"channelId\":\"test\"}}");
    }

    /** For tests of failures inside Java. */
    public void failWith(String message) {
        record("failWith", message);
        throw new IllegalStateException(message);
    }

    /** For tests of ordering: `count` messages "0", "1", ... from a thread of its own. */
    public void sendBurst(int count) {
        record("sendBurst", count);
        String[] texts = new String[count];
        for (int i = 0; i < count; i++) texts[i] = Integer.toString(i);
        answerLater("burst", texts);
    }

    private static void answer(String method, String message) {
        String to = listener;
        if (to != null) NativeBridge.sendMessage(to, method, message);
    }

    private static void answerLater(String method, String... messages) {
        Thread t = new Thread(() -> {
            for (String m : messages) answer(method, m);
        }, "sdk-answers");
        synchronized (RecordingActivity.class) {
            workers.add(t);
        }
        t.start();
    }

    static synchronized void record(String method, Object... args) {
        StringBuilder line = new StringBuilder(method).append('(');
        for (int i = 0; i < args.length; i++) {
            if (i > 0) line.append(", ");
            Object a = args[i];
            if (a instanceof String) quote(line, (String) a);
            else line.append(a);  // null and Integer
        }
        calls.add(line.append(')').toString());
    }

    // Quoted, with everything outside printable ASCII as \\uXXXX UTF-16 units, so the
    // exact characters Java received can be read back without decoding them.
    private static void quote(StringBuilder out, String s) {
        out.append('"');
        for (char c : s.toCharArray()) {
            if (c == '"' || c == '\\') out.append('\\').append(c);
            else if (c < 0x20 || c > 0x7E) out.append(String.format("\\u%04X", (int) c));
            else out.append(c);
        }
        out.append('"');
    }
}
