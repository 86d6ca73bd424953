// Start-up sequence of the program, in steps that the test suites run as the program does.
#pragma once

#include <QString>
#include <exception>

// Steps 1-4: the runtime (false in one of its sub-processes, whose work is then done), the
// application object, the main form on the task bar, the "Silver" style. Raises what they raise.
bool StartRuntimeAndApplication();
// Step 5: the four windows, in their fixed order.
void CreateClientForms();
// The windows destroyed, the last created first; their variables cleared.
void DestroyClientForms();
// The windows, then the shared texts, then the runtime.
void ShutdownClient();
// The whole sequence; the process exit code.
int RunClient(int argc, char **argv);

// "Exception %s in module %s at %p.\r\n%s%s\r\n" for an error escaping the start-up.
QString ApplicationErrorText(const std::exception_ptr &E);
// The "Application Error" box, without owner; constructs a QApplication when none exists yet.
void ShowApplicationError(const std::exception_ptr &E);
