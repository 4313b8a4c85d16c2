package com.velnor.isolated;

import com.velnor.app.RecordingActivity;

/** Reachable only through a class loader of its own, like an app's classes on Android. */
public class IsolatedPlayer {
    public static RecordingActivity currentActivity = new RecordingActivity();
}
