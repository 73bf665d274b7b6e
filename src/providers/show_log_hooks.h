#pragma once

// What the show log records from the line itself: every link error the wireless system reports. The program and
// rfdesk-cli call it once after starting the log; a second call adds nothing.
void recordLinkErrorsInShowLog();

// Every alert the alert rules raise, clear or see acknowledged, as the console shows it and `rfdesk-cli watch` prints
// it. Called where alerts are watched (the program, the watch command); a second call adds nothing.
void recordAlertsInShowLog();
