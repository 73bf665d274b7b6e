#pragma once

// What the show log records from the line itself: every link error the wireless system reports. The program and
// rfdesk-cli call it once after starting the log; a second call adds nothing.
void recordLinkErrorsInShowLog();
