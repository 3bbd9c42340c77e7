// Property readers and problem reports shared by the panel and menu-bar loaders.
#include "runtime/ui_build.h"

#include "runtime/panel_files.h"
#include "runtime/value_text.h"

#include <cctype>

namespace corvane::model {

namespace {
// A linear search that returns the first property with the name, so a later duplicate is never
// seen; null when absent.
const UiProperty* Find(const std::vector<UiProperty>& properties, const std::string& name) {
    for (const auto& p : properties)
        if (p.name == name) return &p;
    return nullptr;
}
} // namespace

std::string ConstantNameOf(const std::vector<UiProperty>& properties,
                           const std::string& objectName) {
    std::string name;
    // TextProperty accepts only string or cstring types, so a constantName property of any other
    // type falls back to the object name.
    return TextProperty(properties, "constantName", &name) ? name : objectName;
}

bool IsValidConstantName(const std::string& name) {
    if (name.empty()) return false;
    // Going through unsigned char keeps bytes above 127 valid for isalnum; such bytes fail unless
    // the current locale classes them as letters or digits.
    for (unsigned char ch : name)
        if (!(std::isalnum(ch) || ch == '_')) return false;
    return true;
}

bool TextProperty(const std::vector<UiProperty>& properties, const std::string& name,
                  std::string* out) {
    const UiProperty* p = Find(properties, name);
    // An absent property and one of another type both give false without touching *out, and
    // nothing is reported.
    if (!p || !(p->type == "string" || p->type == "cstring")) return false;
    *out = p->text;
    return true;
}

bool NumberProperty(const std::vector<UiProperty>& properties, const std::string& name, double* out,
                    LoadProblem* problem) {
    const UiProperty* p = Find(properties, name);
    // Absence returns false with problem untouched; only a present but unusable property fills it.
    if (!p) return false;
    // Text types are accepted as long as ParseNumber takes their text, so a string property "12.5"
    // reads as 12.5.
    bool ok = (p->type == "number" || p->type == "double" || p->type == "string" ||
               p->type == "cstring" || p->type == "float") &&
              ParseNumber(p->text, out);
    if (!ok) {
        problem->line = p->line;
        problem->reason = "property '" + name + "' must be a number, not '" + p->text + "'";
    }
    return ok;
}

bool BoolProperty(const std::vector<UiProperty>& properties, const std::string& name, bool* out,
                  LoadProblem* problem) {
    const UiProperty* p = Find(properties, name);
    if (!p) return false;
    // Only the exact lowercase words count: a bool property with text "True" or "1" is reported as
    // a problem.
    if (p->type == "bool" && (p->text == "true" || p->text == "false")) {
        *out = p->text == "true";
        return true;
    }
    problem->line = p->line;
    problem->reason = "property '" + name + "' must be true or false, not '" + p->text + "'";
    return false;
}

int OpenUiDocument(const std::string& file, UiDocument* doc, std::string* path) {
    std::string where;
    // Each failure is printed here before returning, so callers only pass the code on; a missing
    // file and an unreadable one both give UIE_FileNotFound.
    if (!ResolvePanelFile(file, path, &where)) {
        ReportProblem(file, "panel file not found in " + where);
        return UIE_FileNotFound;
    }
    std::string bytes, reason;
    if (!ReadPanelFile(*path, &bytes, &reason)) {
        ReportProblem(*path, reason);
        return UIE_FileNotFound;
    }
    LoadProblem problem;
    if (!ReadUiDocument(bytes, doc, &problem.line, &problem.reason)) {
        ReportLoadProblem(*path, problem);
        return UIE_BadFileFormat;
    }
    return 0;
}

const UiWidget* NumberedPart(const UiDocument& doc, const std::string& path,
                             const std::vector<const UiWidget*>& parts, int number,
                             const std::string& what) {
    // Example: with what "panel" and two panels, number 3 prints "panel 3 requested; the file has
    // 2" at the root widget's line and gives null; number 1 gives parts[0].
    if (number < 1 || number > static_cast<int>(parts.size())) {
        ReportLoadProblem(path, {doc.root.line, what + " " + std::to_string(number) +
                                                    " requested; the file has " +
                                                    std::to_string(parts.size())});
        return nullptr;
    }
    return parts[static_cast<size_t>(number - 1)];
}

void ReportLoadProblem(const std::string& file, const LoadProblem& problem) {
    // A line of 0 means no position is known, so only the file name is printed.
    if (problem.line > 0)
        ReportProblem(file + ":" + std::to_string(problem.line), problem.reason);
    else
        ReportProblem(file, problem.reason);
}

} // namespace corvane::model
