// Loading the spectrometer library: the program folder first, then the standard search; a
// missing library or entry point leaves spectrum mode off and says why, on stderr, on the start
// buttons and when one is pressed.
#include "tests/spectrum/spectrum_fixture.h"

#include "runtime/popups.h"

namespace {

using namespace spectest;

class SpectrumLibrary : public SpectrumRun {};

TEST_F(SpectrumLibrary, WithoutTheLibraryTheStartButtonsSayWhy) {
    start();
    EXPECT_EQ(Spectrum_Record()->state.load(), SPECTRUM_OFF);
    const std::string reason = Spectrum_NoLibraryText();
    EXPECT_NE(reason.find("No spectrometer library"), std::string::npos) << reason;
    EXPECT_NE(reason.find(folder.path()), std::string::npos) << "names the program folder";
    for (const char* button : {"SPC_1", "SPC_2", "SPC_1SAVE_FILE"}) {
        EXPECT_EQ(portsel::Tooltip(panel, ctrl(button)), reason) << button;
        TakeShownPopups();
        FireCtrlEvent(panel, ctrl(button), EVENT_COMMIT);
        const auto shown = TakeShownPopups();
        ASSERT_EQ(shown.size(), 1u) << button;
        EXPECT_EQ(shown[0].title, "Spectrum");
        EXPECT_EQ(shown[0].text, reason);
    }
    pumpFor(0.3);
    EXPECT_TRUE(filesIn("DATA").empty());
    EXPECT_TRUE(ledCommands().empty());
}

TEST_F(SpectrumLibrary, ALibraryWithoutTheEntryPointsIsNotUsed) {
    // A real shared library that is no spectrometer library.
    std::error_code ec;
    std::filesystem::create_symlink("/lib/x86_64-linux-gnu/libm.so.6",
                                    folder.file("libSpecLink.so"), ec);
    ASSERT_FALSE(ec);
    start();
    EXPECT_EQ(Spectrum_Record()->state.load(), SPECTRUM_OFF);
    const std::string reason = Spectrum_NoLibraryText();
    for (const char* entry : {"SpectrumWork_INIT", "SpectrumWork_Open", "SpectrumWork_SpectrumInit",
                              "SpectrumWork_GetSpectrum", "SpectrumWork_GetScannedGraph",
                              "SpectrumWork_FreeGraph", "SpectrumWork_Close"})
        EXPECT_NE(reason.find(entry), std::string::npos) << entry;
    EXPECT_EQ(portsel::Tooltip(panel, ctrl("SPC_2")), reason);
}

TEST_F(SpectrumLibrary, TheLibraryInTheProgramFolderIsOpenedAtEachBinding) {
    installLibrary();
    start();
    EXPECT_EQ(Spectrum_Record()->state.load(), SPECTRUM_READY);
    EXPECT_EQ(portsel::Tooltip(panel, ctrl("SPC_1")), "");
    EXPECT_GE(speclinkCalls("Open"), 2);
    EXPECT_EQ(Spectrum_Record()->threadStarted.load(), 1);
    StartUp_End(&state);
    begun = false;
    EXPECT_EQ(speclinkCalls("Close"), 1);
}

} // namespace
