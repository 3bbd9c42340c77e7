// Classification of constant names: one table over the grammar's edge cases and every control
// name of the shipped panels, with both walks of the binding.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "engine/control_name.h"
#include "runtime/userint.h"

// Shown by GoogleTest when a descriptor differs.
void PrintTo(const CommandDescriptor& d, std::ostream* os);

namespace {

using K = ControlKind;
using W = Keyword;

// Shows a zero character as the two characters "\0", so unset letters, types and modes stay
// visible in a failure message.
std::string Show(char c) {
    return c ? std::string(1, c) : std::string("\\0");
}

// Builders of the expected descriptors.
CommandDescriptor None() {
    return {};
}
// Expected result for a name recognised only by its keywords, with no letter, type, mode or index.
CommandDescriptor Kw(KeywordSet k) {
    CommandDescriptor d;
    d.kind = K::Keyword;
    d.keywords = k;
    return d;
}
// A command name "L_T_INm_i" gives letter L at position 0, value type T at 2, send mode m at 6 and
// index i read from 8. For example, "G_D_INQ_1" gives G, D, Q, 1.
CommandDescriptor Cmd(char letter, char type, char mode, int index, KeywordSet k = {}) {
    CommandDescriptor d;
    d.kind = K::Command;
    d.letter = letter;
    d.valueType = type;
    d.sendMode = mode;
    d.index = index;
    d.keywords = k;
    return d;
}
// A timed name such as "W_D_AL0_0" keeps only its letter and type; mode and index stay at their
// defaults.
CommandDescriptor Timed(char letter, char type) {
    CommandDescriptor d;
    d.kind = K::Timed;
    d.letter = letter;
    d.valueType = type;
    return d;
}
// A reply name carries its index twice, as index and as replyIndex. byDigit is set for the "OUO"
// form, as in "V_D_OUO_2".
CommandDescriptor Rep(char letter, char type, int index, bool byDigit = false) {
    CommandDescriptor d;
    d.kind = K::Reply;
    d.letter = letter;
    d.valueType = type;
    d.index = index;
    d.byDigit = byDigit;
    d.reply = true;
    d.replyIndex = index;
    return d;
}
// A command name that also declares a reply.
CommandDescriptor AndReply(CommandDescriptor d, int replyIndex, bool byDigit = false) {
    // Keeps the command part as given and adds only the reply fields, so "X_D_IN0_OUT" is a
    // command with index 0 and reply index 0.
    d.reply = true;
    d.replyIndex = replyIndex;
    d.byDigit = byDigit;
    return d;
}
// Shared by the digit-prefixed kinds. target holds the control name that senders and mirrors act
// on, and stays empty for the other kinds.
CommandDescriptor Prefixed(K kind, char letter, char type, int index, const char* target = "") {
    CommandDescriptor d;
    d.kind = kind;
    d.letter = letter;
    d.valueType = type;
    d.index = index;
    d.target = target;
    return d;
}
// Enable switches take letter, type and index from the base name after "1_"; for example,
// "1_G_D_INQ_-3" gives G, D, -3.
CommandDescriptor Enable(char letter, char type, int index) {
    return Prefixed(K::EnableSwitch, letter, type, index);
}
CommandDescriptor Sender(const char* target) {
    return Prefixed(K::TextSender, 0, 0, 0, target);
}
// Only the letter after "4_" is kept; "4_" alone gives '\0'.
CommandDescriptor Queue(char letter, char type = 0) {
    return Prefixed(K::QueueButton, letter, type, 0);
}
// "5_O_F_IN0_25" gives O, F, 25, while "5_O_F_IN0", whose base name is shorter than 9 characters,
// gives index 0.
CommandDescriptor GroupMap(char letter, char type, int index) {
    return Prefixed(K::GroupMapping, letter, type, index);
}
// Letter and type are read from after "5O_", so "5O_3_ALL_OUT" gives 3 and A.
CommandDescriptor ReplyMap(char letter, char type) {
    return Prefixed(K::ReplyMapping, letter, type, 0);
}
CommandDescriptor Mirror(const char* target) {
    return Prefixed(K::Mirror, 0, 0, 0, target);
}

// One expectation per name and graph flag: first is what the first walk must give, and prefix is
// what the prefix walk must give. A name such as "1_I_D_INR_0_OUT" matches both walks.
struct Row {
    std::string name;
    bool graphBound;
    CommandDescriptor first;
    CommandDescriptor prefix;
};

const std::vector<Row>& Table() {
    // "_IN" counts only at position 3, so "ID_INR_0" and "I_DD_INR_0" give nothing. The index is
    // read as a decimal number and clamped, so "G_D_INQ_99999999999" gives INT_MAX. A reply name
    // shorter than 9 characters has index -1 ("D_S_OUT"), while 9 or more gives the number or 0.
    // With graphBound set, graph keyword names give nothing and "G_D_INQ_GRAPH" becomes a plain
    // command.
    static const std::vector<Row> rows = {
        // --- shipped product panels ---
        {"TIME", false, Kw({W::Time}), None()},
        {"LED_LEFTPIX", false, Kw({W::LedLeftPix}), None()},
        {"RESIZE_V_920", false, Kw({W::Resize}), None()},
        {"D_S_OUT_0", false, Rep('D', 'S', 0), None()},
        {"D_S_OUT_1", false, Rep('D', 'S', 1), None()},
        {"D_S_OUT", false, Rep('D', 'S', -1), None()},
        {"D_D_OUT_1", false, Rep('D', 'D', 1), None()},
        {"Y_D_OUT_0", false, Rep('Y', 'D', 0), None()},
        {"Z_D_INQ", false, Cmd('Z', 'D', 'Q', 0), None()},
        {"PORTCOMBOUI", false, None(), None()},
        {"PORTCOMBO", false, None(), None()},
        {"G_D_INQ_0", false, Cmd('G', 'D', 'Q', 0), None()},
        {"G_D_INQ_1", false, Cmd('G', 'D', 'Q', 1), None()},
        {"LGFILD_1_2_0", false, Kw({W::LgFil}), None()},
        {"Y_S_INL", false, Cmd('Y', 'S', 'L', 0), None()},
        {"Y_S_INR", false, Cmd('Y', 'S', 'R', 0), None()},
        {"DECORATION", false, None(), None()},
        {"GRAPHUI_0_1", false, Kw({W::Graph, W::GraphUi}), None()},
        {"GRAPHUI_0_1", true, None(), None()},
        {"I_D_INR_0", false, Cmd('I', 'D', 'R', 0), None()},
        {"I_D_INR_1", false, Cmd('I', 'D', 'R', 1), None()},
        {"I_D_INR_2", false, Cmd('I', 'D', 'R', 2), None()},
        {"LG_FILD_1_2_0", false, None(), None()},
        {"1_I_D_INR_0", false, None(), Enable('I', 'D', 0)},
        {"1_I_D_INR_1", false, None(), Enable('I', 'D', 1)},
        {"1_I_D_INR_2", false, None(), Enable('I', 'D', 2)},
        {"2_ALL", false, Kw({W::TwoAll}), None()},
        {"COMMANDBUTTON", false, None(), None()},
        {"COMMANDBUTTON_2", false, None(), None()},
        {"TOGGLEBUTTON", false, None(), None()},
        {"NUMERICSLIDE", false, None(), None()},
        {"O_F_IN0_0", false, Cmd('O', 'F', '0', 0), None()},
        {"O_F_IN0_5", false, Cmd('O', 'F', '0', 5), None()},
        {"O_D_IN0_1", false, Cmd('O', 'D', '0', 1), None()},
        {"O_D_IN0_2", false, Cmd('O', 'D', '0', 2), None()},
        {"O_D_IN0_3", false, Cmd('O', 'D', '0', 3), None()},
        {"O_D_IN0_4", false, Cmd('O', 'D', '0', 4), None()},
        {"O_D_IN0_6", false, Cmd('O', 'D', '0', 6), None()},
        {"9_STOPCOMAND", false, None(), Sender("STOPCOMAND")},
        {"4_O", false, None(), Queue('O')},
        {"5_O_F_IN0_0", false, None(), GroupMap('O', 'F', 0)},
        {"5_O_F_IN0_1", false, None(), GroupMap('O', 'F', 1)},
        {"5_O_F_IN0_5", false, None(), GroupMap('O', 'F', 5)},
        {"STOPCOMAND", false, None(), None()},
        {"B_OUD_0", false, Kw({W::BOud}), None()},
        {"J_D_ONE", false, Kw({W::One}), None()},
        {"TEXTMSG", false, None(), None()},
        {"GRAPH_SPC", false, Kw({W::Graph, W::GraphSpc}), None()},
        {"GRAPH_SPC", true, None(), None()},
        {"SPC_1", false, Kw({W::Spc}), None()},
        {"SPC_2", false, Kw({W::Spc}), None()},
        {"SPC_DRK0", false, Kw({W::Spc}), None()},
        {"SPC_DRK1", false, Kw({W::Spc}), None()},
        {"SPC_DTCT0", false, Kw({W::Spc}), None()},
        {"SPC_DTCT1", false, Kw({W::Spc}), None()},
        {"SPC_INT_TIM0", false, Kw({W::Spc}), None()}, // "_IN" at 3, but "SPC_" stops first
        {"SPC_INT_TIM1", false, Kw({W::Spc}), None()},
        {"SPC_BXWDITH0", false, Kw({W::Spc}), None()},
        {"SPC_BXWDITH1", false, Kw({W::Spc}), None()},
        {"SPC_SCN_AVRG0", false, Kw({W::Spc}), None()},
        {"SPC_SCN_AVRG1", false, Kw({W::Spc}), None()},
        {"SPC_SYCL", false, Kw({W::Spc}), None()},
        {"SPC_PREF", false, Kw({W::Spc}), None()},
        {"SPC_1SAVE_FILE", false, Kw({W::Spc}), None()},
        {"SPC_TIMEBT", false, Kw({W::Spc}), None()},
        {"SPC_WORKON_0", false, Kw({W::Spc}), None()},
        {"SPC_WORKON_1", false, Kw({W::Spc}), None()},
        {"SPC_WAVELENGTH_0", false, Kw({W::Spc}), None()},
        {"SPC_WAVELENGTH_1", false, Kw({W::Spc}), None()},
        {"SPC_WIDTHW_0", false, Kw({W::Spc}), None()},
        {"SPC_WIDTHW_1", false, Kw({W::Spc}), None()},
        {"SPC_CALCULATE_0", false, Kw({W::Spc}), None()},
        {"SPC_CALCULATE_1", false, Kw({W::Spc}), None()},
        {"6_P_D_INQ_0", false, None(), Mirror("P_D_INQ_0")},
        {"6_P_D_INQ_1", false, None(), Mirror("P_D_INQ_1")},
        {"DECORATION_2", false, None(), None()},
        {"DECORATION_3", false, None(), None()},
        {"DECORATION_4", false, None(), None()},
        {"DECORATION_5", false, None(), None()},
        {"TEXTMSG_2", false, None(), None()},
        {"TEXTMSG_3", false, None(), None()},
        {"TEXTMSG_4", false, None(), None()},
        {"TEXTMSG_5", false, None(), None()},
        {"TEXTMSG_6", false, None(), None()},
        {"P_D_INQ_0", false, Cmd('P', 'D', 'Q', 0), None()},
        {"P_D_INQ_1", false, Cmd('P', 'D', 'Q', 1), None()},
        {"W_D_AL0_0", false, Timed('W', 'D'), None()},
        {"1_W_D_AL0_0", false, None(), Enable('W', 'D', 0)},
        {"SAVE_LOAD", false, Kw({W::SaveLoad}), None()},
        {"SAVE2_LOAD", false, Kw({W::Save2Load}), None()},
        {"V_D_OUO_2", false, Rep('V', 'D', 2, true), None()},
        {"V_S_IN2", false, Cmd('V', 'S', '2', 0), None()},
        // --- dialogs and fixed panels ---
        {"COM_POWER", false, Kw({W::ComPower}), None()},
        {"EXIT_PAGE", false, Kw({W::ExitPage}), None()},
        {"SET_SOFTNAME", false, Kw({W::SetSoftName}), None()},
        {"V_S_IN0", false, Cmd('V', 'S', '0', 0), None()},
        {"V_S_IN1", false, Cmd('V', 'S', '1', 0), None()},
        {"V_S_OUO_0", false, Rep('V', 'S', 0, true), None()},
        {"V_S_OUO_1", false, Rep('V', 'S', 1, true), None()},
        {"QQQQ", false, None(), None()},
        // 9 characters with a letter at position 8: index 0, not -1.
        {"3_ALL_OUT", false, Rep('3', 'A', 0), None()},
        {"DEBUG_OPT", false, Kw({W::DebugOpt}), None()},
        {"DEBUG_SAVE", false, None(), None()}, // served by the debug module, not the grammar
        {"COMMANDSEND", false, None(), None()},
        {"9_COMMANDSEND", false, None(), Sender("COMMANDSEND")},
        // Also a reply control with the letter at position 0.
        {"5O_3_ALL_OUT", false, Rep('5', '_', 0), ReplyMap('3', 'A')},
        {"EXIT_BUTTON", false, None(), None()},
        {"CONNECT_STATUS", false, None(), None()},
        {"GRAPH1", false, Kw({W::Graph}), None()},
        {"GRAPH1", true, None(), None()},
        {"TIME_GRAPH", false, Kw({W::Graph}), None()},
        {"CLEAR_GRAPH", false, Kw({W::Graph}), None()},
        {"RUN_STOP_GRAPH", false, Kw({W::Graph}), None()},
        {"AUTO_SCAL", false, None(), None()},
        {"GRAPH_ADD_FILE", false, Kw({W::Graph}), None()},
        {"4_P", false, None(), Queue('P')},

        // --- grammar edge cases ---
        {"Z_D_IN", false, Cmd('Z', 'D', '\0', 0), None()},     // 6 characters: the terminator
        {"ID_INR_0", false, None(), None()},                   // "_IN" first at 2
        {"I_DD_INR_0", false, None(), None()},                 // "_IN" first at 4
        {"A_D_XIN_IN", false, None(), None()},                 // only at 7
        {"I_D_INR_INQ", false, Cmd('I', 'D', 'R', 0), None()}, // at 3 and again later
        {"D_S_OUT_X", false, Rep('D', 'S', 0), None()},
        {"G_D_INQ_20", false, Cmd('G', 'D', 'Q', 20), None()},
        {"G_D_INQ_-1", false, Cmd('G', 'D', 'Q', -1), None()},
        {"G_D_INQ_ 7", false, Cmd('G', 'D', 'Q', 7), None()},
        {"G_D_INQ_99999999999", false, Cmd('G', 'D', 'Q', INT_MAX), None()},
        {"G_D_INQ_-99999999999", false, Cmd('G', 'D', 'Q', INT_MIN), None()},
        {"X_D_IN0_OUT", false, AndReply(Cmd('X', 'D', '0', 0), 0), None()},
        {"X_D_IN0_OUO_3", false, AndReply(Cmd('X', 'D', '0', 0), 0, true), None()},
        {"W_D_AL0_4_OUT", false, AndReply(Timed('W', 'D'), 4), None()},
        {"W_D_AL1_0", false, None(), None()},
        {"N_Q_XYZ", false, None(), None()},
        {"N_Q_OUT", false, Rep('N', 'Q', -1), None()}, // any value type is accepted
        {"TIMEX", false, None(), None()},
        {"LGFILE_1_2", false, Kw({W::LgFil, W::LgFile}), None()},
        {"X_D_IN0_LGFIL", false, Kw({W::LgFil}), None()},        // no further test
        {"X_D_INQ_DEBUG_OPT", false, Kw({W::DebugOpt}), None()}, // no other test
        {"EXIT_PAGE_2", false, Kw({W::ExitPage}), None()},
        {"MY_EXIT_PAGE", false, None(), None()},
        {"COM_POWER_2", false, Kw({W::ComPower}), None()},
        {"XCOM_POWER", false, None(), None()},
        {"RESIZE_H_300", false, Kw({W::Resize}), None()},
        {"SAVE_LOAD_ONE", false, Kw({W::SaveLoad, W::One}), None()},
        {"G_D_INQ_GRAPH", false, Kw({W::Graph}), None()},
        {"G_D_INQ_GRAPH", true, Cmd('G', 'D', 'Q', 0), None()},
        {"P_D_INQ_GRAPH_SPC", false, Cmd('P', 'D', 'Q', 0, {W::Graph, W::GraphSpc}), None()},
        {"X_D_IN0_2_ALL", false, Cmd('X', 'D', '0', 2, {W::TwoAll}), None()},
        {"J_D_IN0_ONE", false, Cmd('J', 'D', '0', 0, {W::One}), None()},
        {"SPC_X_D_INQ_0", false, Kw({W::Spc}), None()},
        {"B_OUD_5", false, Kw({W::BOud}), None()},
        {"", false, None(), None()},
        {"1_", false, None(), Enable('\0', '\0', 0)},
        {"4_", false, None(), Queue('\0')},
        {"5_", false, None(), GroupMap('\0', '\0', 0)},
        {"5O_", false, None(), ReplyMap('\0', '\0')},
        {"9_", false, None(), Sender("")},
        {"5_O_F_IN0_25", false, None(), GroupMap('O', 'F', 25)},
        {"5_O_F_IN0", false, None(), GroupMap('O', 'F', 0)}, // base name shorter than 9
        {"1_G_D_INQ_-3", false, None(), Enable('G', 'D', -3)},
        {"1_I_D_INR_0_OUT", false, Rep('1', 'I', 0), Enable('I', 'D', 0)},
    };
    // Built once and returned by reference. The coverage test takes its name set from the same
    // rows, so adding a row both tests the name and marks it as known.
    return rows;
}

// Classify must agree with each walk run on its own, and any difference is reported against the
// row's name and flag.
TEST(ControlName, ClassifiesEveryTableName) {
    for (const Row& row : Table()) {
        SCOPED_TRACE("name \"" + row.name + "\" graphBound " + std::to_string(row.graphBound));
        const ControlClassification c = Classify(row.name, row.graphBound);
        EXPECT_EQ(c.first, row.first);
        EXPECT_EQ(c.prefix, row.prefix);
        // Only the first walk takes the graph flag, so the prefix rows are the same for both
        // flags.
        EXPECT_EQ(ClassifyFirstWalk(row.name, row.graphBound), row.first);
        EXPECT_EQ(ClassifyPrefix(row.name), row.prefix);
    }
}

// Every control name of every shipped panel file has a row, so a new or renamed control is
// noticed here.
TEST(ControlName, TableCoversEveryShippedControlName) {
    // Collects names from every row, with or without the graph flag; only the name matters for
    // coverage.
    std::set<std::string> known;
    for (const Row& row : Table())
        known.insert(row.name);
    // Panel files are read from the folder named by CORVANE_BIN_DIR.
    const std::filesystem::path folder = CORVANE_BIN_DIR;
    // Points panel loading at that folder, so LoadPanel below can take a bare file name.
    SetPanelFileFolder(folder.string());
    int files = 0, names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        // Uses a lower-cased copy so both ".UIR" and ".uir" files are counted; the original name
        // is still used for loading.
        std::string lower = file;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (!lower.ends_with(".uir")) continue;
        ++files;
        // Panels in a file are numbered from 1, and the first number for which LoadPanel returns a
        // negative handle ends that file.
        for (int n = 1;; ++n) {
            const int panel = LoadPanel(0, file, n);
            if (panel < 0) break;
            int id = 0;
            GetPanelAttribute(panel, ATTR_PANEL_FIRST_CTRL, &id);
            // Walks the control chain from ATTR_PANEL_FIRST_CTRL through ATTR_NEXT_CTRL until the
            // id is 0 or below.
            while (id > 0) {
                std::string name;
                GetCtrlAttribute(panel, id, ATTR_CONSTANT_NAME, &name);
                // The message names the file, the panel number and the control, so a new or
                // renamed control is easy to find and add as a row.
                EXPECT_TRUE(known.count(name)) << file << " panel " << n << ": " << name;
                ++names;
                GetCtrlAttribute(panel, id, ATTR_NEXT_CTRL, &id);
            }
            // Each panel is discarded before the next is loaded, so only one is open at a time.
            DiscardPanel(panel);
        }
    }
    // The lower bounds keep the test from passing with no checks at all, as it would if the folder
    // held no panel files.
    EXPECT_GE(files, 8);
    EXPECT_GE(names, 100); // the shipped panels hold well over a hundred controls
}

// NumberAt reads a decimal number starting at pos. Leading whitespace is skipped ("\t-4" gives
// -4), one sign is accepted ("+4" gives 4), and reading stops at the first non-digit ("12ab" gives
// 12). No digits, a position past the end, or a sign followed by a space all give 0.
TEST(ControlName, NumberAtFollowsTheDecimalConversion) {
    using control_name::NumberAt;
    const struct {
        const char* text;
        std::size_t pos;
        int value;
    } cases[] = {
        {"RESIZE_V_920", 9, 920}, {"X_D_INQ_12ab", 8, 12}, {"X_D_INQ_ab", 8, 0},
        {"X_D_INQ_+4", 8, 4},     {"X_D_INQ_\t-4", 8, -4}, {"short", 9, 0},
        {"X_D_INQ_- 4", 8, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberAt(c.text, c.pos), c.value) << c.text;
}

// QueuedLetter skips a leading digit and its underscore, so "4_O" and "1_I_D_INR_0" give O and I.
// A name without the prefix gives its first character, and "4" or an empty name gives '\0'.
TEST(ControlName, QueuedLetterSkipsADigitPrefix) {
    EXPECT_EQ(control_name::QueuedLetter("4_O"), 'O');
    EXPECT_EQ(control_name::QueuedLetter("1_I_D_INR_0"), 'I');
    EXPECT_EQ(control_name::QueuedLetter("4_P_SPC"), 'P');
    EXPECT_EQ(control_name::QueuedLetter("G_D_INQ_0"), 'G');
    EXPECT_EQ(control_name::QueuedLetter("4"), '\0');
    EXPECT_EQ(control_name::QueuedLetter(""), '\0');
}

} // namespace

// Prints every field, with keywords as text, so a failing EXPECT_EQ on two descriptors shows which
// field differs.
void PrintTo(const CommandDescriptor& d, std::ostream* os) {
    *os << "{" << ControlKindText(d.kind) << " letter=" << Show(d.letter)
        << " type=" << Show(d.valueType) << " mode=" << Show(d.sendMode) << " index=" << d.index
        << " byDigit=" << d.byDigit << " reply=" << d.reply << " replyIndex=" << d.replyIndex
        << " target=\"" << d.target << "\" keywords=[" << d.keywords.toString() << "]}";
}
