package com.velnor.app;

/** Java's way to the game: a message for a named scene object, delivered between frames. */
public final class NativeBridge {
    private NativeBridge() {}

    /** Null texts arrive as empty ones. Callable from any thread. */
    public static native void sendMessage(String object, String method, String message);
}
