package com.velnor.app;

/** The engine's player class: the game finds the activity in its static field. */
public class VelnorPlayer {
    // Declared with the activity's own type, so a reader must not assume Object.
    public static RecordingActivity currentActivity = new RecordingActivity();
}
