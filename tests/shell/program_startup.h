// Test helper: the program's own start-up up to its user-interface loop, and its end, for
// fixtures that run the real program in a test process.
#pragma once

#include "shell/startup.h"

class ProgramStartup {
  protected:
    // Runs start-up as "corvane-control" without options; the result of StartUp_Begin.
    int BeginProgram() {
        static char name[] = "corvane-control";
        argv_[0] = name;
        argc_ = 1;
        begun = true;
        return StartUp_Begin(argc_, argv_, &state);
    }
    // Ends the program when it was begun.
    void EndProgram() {
        if (begun) StartUp_End(&state);
        begun = false;
    }

    StartupState state;
    bool begun = false;

  private:
    char* argv_[2] = {};
    int argc_ = 0;
};
