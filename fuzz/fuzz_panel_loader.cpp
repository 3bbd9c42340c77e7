// Panel files through the loader the program uses (GetPanelCountInFile, LoadPanel, LoadMenuBar)
// and a dry run of binding on what loads. Input: the whole file. A file is refused with a
// UiError and leaves nothing in the model, or it loads into a panel whose controls are numbered
// 1.. in order, have valid and distinct constant names that find them again, and give their
// values; binding keeps its tables within their sizes; discarding the panel empties the model.
#include "engine/binding.h"
#include "fuzz/fuzz_check.h"
#include "runtime/model_view.h"
#include "runtime/userint.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gFolder;
const char* const kFile = "fuzz.uir";

bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_') return false;
    return true;
}

bool IsUiError(int status) {
    return status == UIE_BadFileFormat || status == UIE_FileNotFound || status == UIE_PanelNotFound;
}

void CheckPanel(int panel) {
    int id = 0, expected = 1;
    std::set<std::string> names;
    FUZZ_CHECK(GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &id) == 0, "no first control");
    while (id > 0) {
        FUZZ_CHECK(id == expected, "control %d where %d was expected", id, expected);
        std::string name;
        FUZZ_CHECK(GetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, &name) == 0, "no name");
        FUZZ_CHECK(ValidName(name), "control %d has the constant name '%s'", id, name.c_str());
        FUZZ_CHECK(names.insert(name).second, "constant name '%s' twice", name.c_str());
        FUZZ_CHECK(GetCtrlIdFromConstantName(panel, name) == id, "'%s' is not found again",
                   name.c_str());
        int dataType = 0;
        FUZZ_CHECK(GetCtrlAttribute(panel, id, ATTR_DATA_TYPE, &dataType) == 0, "no data type");
        std::string text;
        double number = 0.0;
        const int st =
            dataType == VAL_STRING ? GetCtrlVal(panel, id, &text) : GetCtrlVal(panel, id, &number);
        // Buttons, decorations and graphs have no value, nor has an empty ring; every other
        // control gives its value.
        const CtrlKind kind = GetCtrlKind(panel, id, nullptr);
        const bool valueless =
            kind == KIND_COMMAND_BUTTON || kind == KIND_DECORATION || kind == KIND_GRAPH;
        FUZZ_CHECK(valueless ? st == UIE_WrongControlKind : st == 0 || kind == KIND_RING,
                   "control '%s' gives %d for its value", name.c_str(), st);
        int next = 0;
        FUZZ_CHECK(GetCtrlAttribute(panel, id, ATTR_NEXT_CTRL, &next) == 0, "no next control");
        id = next;
        ++expected;
    }
    BindingReport report;
    const auto table = MainWorking_PlanBinding(panel, &report);
    FUZZ_CHECK(table && table->groupCount <= kMaxGroups && table->replyCount <= kMaxReplies &&
                   table->timedCount <= kMaxTimed,
               "binding tables overrun: %d groups, %d replies, %d timed", table->groupCount,
               table->replyCount, table->timedCount);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "corvane-fuzz-panels-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern;
    std::atexit([] { std::filesystem::remove_all(gFolder); });
    SetPanelFileFolder(gFolder);
    MainWorking_INIT_POINTERS(&TheAppRecord());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(gFolder + "/" + kFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const int count = GetPanelCountInFile(kFile);
    FUZZ_CHECK(count > 0 || IsUiError(count), "panel count %d", count);
    // The first panel and the last one of a panel set (each load reads the whole file again).
    std::vector<int> numbers{1};
    if (count > 1) numbers.push_back(count);
    for (const int n : numbers) {
        const int panel = LoadPanel(0, kFile, n);
        FUZZ_CHECK(panel > 0 || IsUiError(panel), "LoadPanel gave %d", panel);
        if (panel <= 0) {
            FUZZ_CHECK(GetTopLevelPanels().empty(), "a refused panel stayed in the model");
            continue;
        }
        CheckPanel(panel);
        if (n == 1) {
            const int bar = LoadMenuBar(panel, kFile, 1);
            FUZZ_CHECK(bar != 0, "LoadMenuBar gave 0");
        }
        FUZZ_CHECK(DiscardPanel(panel) == 0, "the panel cannot be discarded");
        FUZZ_CHECK(GetTopLevelPanels().empty(), "discarding left panels in the model");
    }
    return 0;
}
