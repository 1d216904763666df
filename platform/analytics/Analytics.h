// The usage-analytics reporter. It is started once at launch and sends nothing: no data leaves the machine.
#pragma once

class Analytics {
public:
    static void start();
    static bool started();
};
