package com.brenlow.apps.etk.viewer;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Optional;

/**
 * Entry of the demo catalogue's web application. Started hidden by the launcher:
 * options, then "-args" and "embeddedWebAppPort=P embeddedWebAppContext=C openconfig=F ...".
 *
 * Exit codes: N for a request "/C/exit?code=N"; 1 when the launcher that started it is gone;
 * 2 for a missing or invalid port; 3 when the port cannot be bound.
 *
 * With the environment variable BL_DEMO_RECORD naming a file, the process appends to it what it
 * received, one "kind<TAB>value" line each: "arg" for every argument of its own command line
 * (virtual-machine options included, the Java executable left out), "cwd" for its working folder and
 * "request" for the raw path and query of every request, "accept-language" for the same followed by
 * a TAB and the request's Accept-Language header (empty without one), and "started" for its start time
 * (milliseconds since 1970). Tests compare these with what they expect.
 */
public final class FrameworkMain {
    static final int EXIT_PARENT_GONE = 1;
    static final int EXIT_BAD_ARGUMENTS = 2;
    static final int EXIT_PORT_IN_USE = 3;

    private FrameworkMain() {
    }

    public static void main(String[] argv) {
        ProcessHandle.current().info().arguments().ifPresent(all -> {
            for (String a : all)
                record("arg", a);
        });
        record("cwd", System.getProperty("user.dir"));
        ProcessHandle.current().info().startInstant().ifPresent(t -> record("started", Long.toString(t.toEpochMilli())));
        LaunchArguments args = LaunchArguments.parse(argv);
        int port = args.intValue(LaunchArguments.PORT, -1);
        if (port < 1 || port > 65535) {
            System.err.println("FrameworkMain: missing or invalid " + LaunchArguments.PORT + "=");
            System.exit(EXIT_BAD_ARGUMENTS);
        }
        String context = args.value(LaunchArguments.CONTEXT);
        if (context == null || context.isEmpty())
            context = "catalogOffline" + port;
        context = context.replaceAll("^/+|/+$", "");
        long delay = args.intValue(LaunchArguments.START_DELAY, 0);

        CatalogueServer server = new CatalogueServer(args, context, delay, Runtime.getRuntime()::exit);
        try {
            server.start(port);
        } catch (IOException e) {
            System.err.println("FrameworkMain: cannot listen on 127.0.0.1:" + port + ": " + e.getMessage());
            System.exit(EXIT_PORT_IN_USE);
        }
        System.out.println("FrameworkMain: " + CatalogueServer.TITLE + " started, port " + port
            + ", context /" + context + ", browser mode "
            + String.valueOf(args.value(LaunchArguments.BROWSER_MODE)));
        System.out.flush();
        watchParent();
    }

    /** Appends one line to the file BL_DEMO_RECORD names; does nothing without it. */
    static synchronized void record(String kind, String value) {
        String file = System.getenv("BL_DEMO_RECORD");
        if (file == null || file.isEmpty())
            return;
        try {
            Files.writeString(Path.of(file), kind + "\t" + value + "\n", StandardCharsets.UTF_8,
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        } catch (IOException e) {
            System.err.println("FrameworkMain: cannot record into " + file + ": " + e.getMessage());
        }
    }

    /**
     * Ends the process when the launcher that started it ends, also when the launcher could not
     * arrange that itself (killed before it could, or another platform). The parent counts as
     * gone when its handle is dead or when this process has been handed to another parent.
     */
    private static void watchParent() {
        // Tests of the launcher's own guarantee (the kernel ends us with it) switch this net off.
        if (System.getenv("BL_DEMO_NO_PARENT_WATCH") != null)
            return;
        Optional<ProcessHandle> parent = ProcessHandle.current().parent();
        if (parent.isEmpty())
            return;
        final ProcessHandle original = parent.get();
        Thread watcher = new Thread(() -> {
            while (true) {
                try {
                    Thread.sleep(500);
                } catch (InterruptedException e) {
                    return;
                }
                Optional<ProcessHandle> now = ProcessHandle.current().parent();
                boolean reparented = now.isEmpty() || now.get().pid() != original.pid();
                if (reparented || !original.isAlive()) {
                    System.out.println("FrameworkMain: launcher " + original.pid() + " is gone, exiting");
                    System.out.flush();
                    Runtime.getRuntime().exit(EXIT_PARENT_GONE);
                }
            }
        }, "parent-watch");
        watcher.setDaemon(true);
        watcher.start();
    }
}
