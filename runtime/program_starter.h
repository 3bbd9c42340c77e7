// Where LaunchExecutable and OpenDocumentInDefaultViewer (runtime/system.h) go. The system's own
// starter is used unless another is put in front (tests record what the program asked for).
#pragma once

#include <string>

class ProgramStarter {
  public:
    virtual ~ProgramStarter() = default;
    virtual int launch(const std::string& path) = 0;
    virtual int open(const std::string& documentOrAddress, int windowMode) = 0;
};

// nullptr restores the system's starter.
void SetProgramStarter(ProgramStarter* starter);
