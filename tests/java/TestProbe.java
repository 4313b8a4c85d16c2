package com.velnor.app;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/** Fields of every kind for reading, and views into the VM, for the interop's tests. */
public class TestProbe {
    /** Says which field it was read from. */
    public static class Labelled {
        private final String label;

        Labelled(String label) {
            this.label = label;
        }

        public void report() {
            RecordingActivity.record("report", label);
        }
    }

    public static Object asObject = new Labelled("asObject");
    private static Labelled hidden = new Labelled("hidden");
    public static Labelled[] array = {new Labelled("element")};
    public static Labelled nothing = null;
    public static int number = 7;
    public Labelled instanceField = new Labelled("instance");

    /** Its static initialiser throws, so reading any of its fields fails inside Java. */
    public static class Failing {
        public static Object value = fail();

        private static Object fail() {
            throw new IllegalStateException("no value");
        }
    }

    public static boolean threadAlive(String name) {
        for (Thread t : Thread.getAllStackTraces().keySet())
            if (t.getName().equals(name) && t.isAlive()) return true;
        return false;
    }

    private static ClassLoader saved;

    /** Makes a loader over `jar` (not on the class path) the calling thread's context loader. */
    public static void useContextLoader(String jar) throws Exception {
        saved = Thread.currentThread().getContextClassLoader();
        URL url = new File(jar).toURI().toURL();
        Thread.currentThread().setContextClassLoader(new URLClassLoader(new URL[] {url}, saved));
    }

    public static void restoreContextLoader() {
        if (saved != null) Thread.currentThread().setContextClassLoader(saved);
        saved = null;
    }
}
